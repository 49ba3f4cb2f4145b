#include "CurlErrors.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "Request.h"
#include "TextCodec.h"
#include "platform/SystemError.h"

namespace orvplatform::wininet {

namespace {

// OpenSSL's verification results that have a code of their own on the
// platform (x509_vfy.h numbering).
constexpr long kVerified = 0;
// What libcurl reports before the chain's result is known (OpenSSL's
// "unspecified").
constexpr long kNotYetVerified = 1;
constexpr long kCertNotYetValid = 9;
constexpr long kCertHasExpired = 10;
constexpr long kHostnameMismatch = 62;

// text must be a NUL-terminated string and not null, since its length is measured here.
std::wstring Widen(const char* text) {
  std::wstring wide;
  detail::AppendUtf8AsWide(text, wide);
  return wide;
}

std::wstring Number(std::uint64_t value) {
  return std::to_wstring(value);
}

std::wstring Milliseconds(std::uint64_t milliseconds) {
  return Number(milliseconds) + L" ms";
}

// url without the user information of its authority, if it has one.
std::string WithoutUserInfo(const std::string& url) {
  const std::size_t separator = url.find("://");
  const std::size_t start = separator == std::string::npos ? 0 : separator + 3;
  const std::size_t end = url.find_first_of("/?#", start);
  const std::size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at == std::string::npos || at < start) {
    return url;
  }
  return url.substr(0, start) + url.substr(at + 1);
}

// libcurl's words for the failed transfer of request.
std::wstring TransportText(const Request& request) {
  // The request's own error text comes first. When it is empty, libcurl's general words for the
  // result code take its place.
  return Widen(request.ErrorText()[0] != '\0' ? request.ErrorText()
                                              : curl_easy_strerror(request.Result()));
}

// EMFILE or ENFILE when a connection that could not be made failed for want
// of a file descriptor, else 0. A socket that cannot be made is no server
// that refused, but libcurl says "could not connect" for both, and does not
// always keep the system's error: then a socket made here tells whether one
// is free now. This runs only once a connection has failed.
int DescriptorShortage(const Request& request) {
  long systemError = 0;
  if (request.Easy() != nullptr &&
      curl_easy_getinfo(request.Easy(), CURLINFO_OS_ERRNO, &systemError) == CURLE_OK &&
      (systemError == EMFILE || systemError == ENFILE)) {
    return static_cast<int>(systemError);
  }
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    close(probe);
    return 0;
  }
  return errno == EMFILE || errno == ENFILE ? errno : 0;
}

// The code of the failed transfer of request; detail receives what failed.
DWORD DescribeFailure(const Request& request, std::wstring& detail) {
  const RequestFailureInfo info = DescribeCause(request);
  switch (request.FailureCause()) {
    case Request::Failure::BodyNotStored:
      detail = L"the response body could not be stored";
      return ERROR_NOT_ENOUGH_MEMORY;
    case Request::Failure::HeadNotStored:
      detail = L"the response head could not be stored";
      return ERROR_NOT_ENOUGH_MEMORY;
    case Request::Failure::ConnectTimeout:
      detail = L"no connection within the connect time-out of " + Milliseconds(info.limit) + L" (" +
               info.text + L")";
      return ERROR_INTERNET_TIMEOUT;
    case Request::Failure::Silence:
      detail = L"no data from the server for " + Milliseconds(info.limit) + L", the idle time-out";
      return ERROR_INTERNET_TIMEOUT;
    case Request::Failure::TooSlow:
      detail = L"the transfer fell below the least rate: fewer than " + Number(info.limit) +
               L" bytes moved in " + Milliseconds(info.window) + L" of waiting for the server";
      return ERROR_INTERNET_TIMEOUT;
    case Request::Failure::TotalTimeout:
      detail = L"the request took longer than the total time-out of " + Milliseconds(info.limit);
      return ERROR_INTERNET_TIMEOUT;
    case Request::Failure::NotDecodable:
      detail = L"the compressed body could not be decoded (" + info.text + L")";
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case Request::Failure::TooManyCookies:
      detail = L"the server set cookies past the store's bound of " + Number(info.limit) +
               L" cookies; the store is emptied";
      return ERROR_HTTP_HEADER_SIZE_OVERFLOW;
    case Request::Failure::HeadLineTooLong:
      detail = L"a header line is longer than " + Number(CURL_MAX_HTTP_HEADER) + L" bytes";
      return ERROR_HTTP_HEADER_SIZE_OVERFLOW;
    case Request::Failure::HeadTooLarge:
      detail =
          L"the response head is longer than " + Number(request.Settings().headLimit) + L" bytes";
      return ERROR_HTTP_HEADER_SIZE_OVERFLOW;
    case Request::Failure::ResponseTooLarge:
      if (info.cause == RequestFailureCause::AnnouncedTooLarge) {
        detail = L"the head announces a body of " + Number(info.announced) +
                 L" bytes, more than the limit of " + Number(info.limit) + L" bytes";
      } else if (info.decoded) {
        detail = L"the decoded body goes on past the limit of " + Number(info.limit) + L" bytes";
      } else {
        detail = L"the body goes on past the limit of " + Number(info.limit) + L" bytes";
      }
      return ERROR_HTTP_RESPONSE_TOO_LARGE;
    case Request::Failure::BadLength:
      detail = L"a Content-Length that is no number or disagrees with another: " +
               Widen(request.Framing().Refused().c_str());
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case Request::Failure::NoCloseNotify:
      detail =
          L"the connection closed without TLS close_notify, so the body that its close "
          L"ends may have been cut short";
      return ERROR_INTERNET_CONNECTION_RESET;
    case Request::Failure::ClosedAfterSent:
      detail =
          L"the kept connection closed after the request was sent and before any answer came, "
          L"so the server may have run it; it was not sent again";
      return ERROR_INTERNET_CONNECTION_RESET;
    case Request::Failure::Deadline:
      detail = L"the deadline of the call passed before the response ended";
      return ERROR_INTERNET_TIMEOUT;
    case Request::Failure::Cancelled:
      detail = L"the calls were cancelled before the response ended";
      return ERROR_INTERNET_OPERATION_CANCELLED;
    case Request::Failure::None:
    case Request::Failure::Transfer:
      break;
  }
  const CURLcode result = request.Result();
  long verifyResult = 0;
  if (result == CURLE_PEER_FAILED_VERIFICATION && request.Easy() != nullptr) {
    curl_easy_getinfo(request.Easy(), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
  }
  if (result == CURLE_COULDNT_CONNECT) {
    const int descriptorError = DescriptorShortage(request);
    if (descriptorError != 0) {
      detail = L"no file descriptor was free for the connection (" +
               Widen(std::strerror(descriptorError)) + L")";
      return ERROR_TOO_MANY_OPEN_FILES;
    }
  }
  detail = TransportText(request);
  // libcurl's words name the host of the URL, which a Unix socket is not.
  if (!request.Settings().unixSocketPath.empty()) {
    detail += L" (" + DescribeTarget(request) + L")";
  }
  return SystemErrorFromCurl(result, verifyResult);
}

}  // namespace

RequestFailureInfo DescribeCause(const Request& request) {
  RequestFailureInfo info;
  info.target = DescribeTarget(request);
  switch (request.FailureCause()) {
    case Request::Failure::ConnectTimeout:
      info.cause = RequestFailureCause::ConnectTimeout;
      info.limit = static_cast<std::uint64_t>(ConnectTimeout(request.Settings()).count());
      info.text = TransportText(request);
      break;
    case Request::Failure::Silence:
      info.cause = RequestFailureCause::IdleTimeout;
      info.limit = static_cast<std::uint64_t>(IdleTimeout(request.Settings()).count());
      break;
    case Request::Failure::TooSlow:
      info.cause = RequestFailureCause::LeastRate;
      info.limit = request.LeastRate().bytes;
      info.window = static_cast<std::uint64_t>(request.LeastRate().window.count());
      break;
    case Request::Failure::TotalTimeout:
      info.cause = RequestFailureCause::TotalTimeout;
      info.limit = static_cast<std::uint64_t>(request.Settings().totalTimeout.count());
      break;
    case Request::Failure::ResponseTooLarge:
      info.limit = request.ResponseLimit();
      info.decoded = request.Decoded();
      if (request.BodyBytes() == 0 && request.Framing().HasLength() && !info.decoded) {
        info.cause = RequestFailureCause::AnnouncedTooLarge;
        info.announced = request.Framing().Length();
      } else {
        info.cause = RequestFailureCause::ResponseTooLarge;
      }
      break;
    case Request::Failure::NotDecodable:
      info.cause = RequestFailureCause::NotDecodable;
      info.text = TransportText(request);
      break;
    case Request::Failure::ClosedAfterSent:
      info.cause = RequestFailureCause::ClosedAfterSent;
      break;
    case Request::Failure::TooManyCookies:
      info.cause = RequestFailureCause::TooManyCookies;
      info.limit = request.Settings().cookieLimit;
      break;
    case Request::Failure::Deadline:
      info.cause = RequestFailureCause::Deadline;
      break;
    case Request::Failure::Cancelled:
      info.cause = RequestFailureCause::Cancelled;
      break;
    default:
      break;
  }
  return info;
}

DWORD SystemErrorFromCurl(CURLcode code, long verifyResult) {
  switch (code) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return ERROR_INTERNET_SEC_INVALID_CERT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_PEER_FAILED_VERIFICATION:
      switch (verifyResult) {
        // libcurl checks the host name against the certificate's names
        // before it takes the chain's result, so a failure with no result
        // of the chain's is that check's.
        case kVerified:
        case kNotYetVerified:
        case kHostnameMismatch:
          return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        case kCertNotYetValid:
        case kCertHasExpired:
          return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        default:
          return ERROR_INTERNET_INVALID_CA;
      }
    // The handshake itself failed: no common protocol version or cipher,
    // an alert from the server, an answer that is no TLS.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
      return ERROR_INTERNET_SECURE_FAILURE;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_WEIRD_SERVER_REPLY:
    // Our URLs name only http and https; this is what an answer that is no
    // HTTP at all (HTTP/0.9) gives.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    default:
      // Everything else is a fault of the transport, not of the server or
      // the network; the detail carries libcurl's own words.
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

std::wstring DescribeTarget(const Request& request) {
  const std::string& socketPath = request.Settings().unixSocketPath;
  std::wstring text = socketPath.empty() ? L"host " + request.m_serverName + L", port " +
                                               std::to_wstring(request.m_port)
                                         : L"Unix socket " + Widen(socketPath.c_str());
  if (request.m_secure) {
    text += L", TLS";
  }
  // Never with credentials: the client's go to libcurl on their own.
  const std::string& proxy = ProxyOf(request.Settings(), request.m_secure);
  if (!proxy.empty()) {
    text += L", proxy " + Widen(WithoutUserInfo(proxy).c_str());
  }
  return text;
}

// Must run on the thread that will read the error, while the request still holds its outcome. A
// total time-out of 30000 ms gives the detail "the request took longer than the total time-out of
// 30000 ms (host h, port 443, TLS)".
void SetTransferError(const Request& request) {
  std::wstring detail;
  const DWORD code = DescribeFailure(request, detail);
  detail += L" (" + DescribeTarget(request) + L")";
  SetLastError(code, std::move(detail));
}

// For failures of the multi handle, which belong to no single request, so the detail names no
// target. Apart from lack of memory they all count as internal errors, and libcurl's words tell
// them apart.
void SetMultiError(CURLMcode code) {
  SetLastError(
      code == CURLM_OUT_OF_MEMORY ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INTERNET_INTERNAL_ERROR,
      Widen(curl_multi_strerror(code)));
}

}  // namespace orvplatform::wininet
