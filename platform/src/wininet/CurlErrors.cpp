#include "CurlErrors.h"

#include <cstring>
#include <string>

#include "Request.h"
#include "TextCodec.h"
#include "platform/SystemError.h"

namespace orvplatform::wininet {

namespace {

// OpenSSL's verification results that have a code of their own on the
// platform (x509_vfy.h numbering).
constexpr long kCertNotYetValid = 9;
constexpr long kCertHasExpired = 10;
constexpr long kHostnameMismatch = 62;

std::wstring Widen(const char* text) {
  std::wstring wide;
  detail::AppendUtf8AsWide(text, wide);
  return wide;
}

// The code of the failed transfer of request; detail receives what failed.
DWORD DescribeFailure(const Request& request, std::wstring& detail) {
  switch (request.FailureCause()) {
    case Request::Failure::BodyNotStored:
      detail = L"the response body could not be stored";
      return ERROR_NOT_ENOUGH_MEMORY;
    case Request::Failure::Silence:
      detail = L"no data from the server for " +
               std::to_wstring(IdleTimeout(request.Settings()).count()) + L" ms";
      return ERROR_INTERNET_TIMEOUT;
    case Request::Failure::None:
    case Request::Failure::Transfer:
      break;
  }
  const CURLcode result = request.Result();
  long verifyResult = 0;
  if (result == CURLE_PEER_FAILED_VERIFICATION && request.Easy() != nullptr) {
    curl_easy_getinfo(request.Easy(), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
  }
  detail = Widen(request.ErrorText()[0] != '\0' ? request.ErrorText() : curl_easy_strerror(result));
  return SystemErrorFromCurl(result, verifyResult);
}

}  // namespace

DWORD SystemErrorFromCurl(CURLcode code, long verifyResult) {
  switch (code) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_PEER_FAILED_VERIFICATION:
      switch (verifyResult) {
        case kCertNotYetValid:
        case kCertHasExpired:
          return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        case kHostnameMismatch:
          return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        default:
          return ERROR_INTERNET_INVALID_CA;
      }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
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
  std::wstring text =
      L"host " + request.m_serverName + L", port " + std::to_wstring(request.m_port);
  if (request.m_secure) {
    text += L", TLS";
  }
  return text;
}

void SetTransferError(const Request& request) {
  std::wstring detail;
  const DWORD code = DescribeFailure(request, detail);
  detail += L" (" + DescribeTarget(request) + L")";
  SetLastError(code, std::move(detail));
}

void SetMultiError(CURLMcode code) {
  SetLastError(
      code == CURLM_OUT_OF_MEMORY ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INTERNET_INTERNAL_ERROR,
      Widen(curl_multi_strerror(code)));
}

}  // namespace orvplatform::wininet
