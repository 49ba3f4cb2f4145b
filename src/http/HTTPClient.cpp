#include "http/HTTPClient.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/ErrorReporting.h"
#include "http/RequestFlags.h"
#include "platform/CException.h"
#include "platform/Types.h"
#include "platform/WinInet.h"

namespace Orv_Net_HTTP {

using orvplatform::DWORD;
using orvplatform::HINTERNET;

namespace {

// The agent text, sent as User-Agent.
constexpr const wchar_t* kAgent = L"Orvan HTTP";

// The most that an announced body length reserves at once.
constexpr std::size_t kReserveLimit = std::size_t{1} << 30;

// Makes room for the body length that the response head announces (up to
// kReserveLimit) behind position, so that reading it never reallocates.
// Does nothing when no length is announced or the room cannot be had.
void ReserveAnnouncedBody(std::vector<char>& bytes, std::size_t position, HINTERNET hRequest) {
  std::uint64_t announced = 0;
  DWORD size = sizeof(announced);
  if (!orvplatform::HttpQueryInfoW(
          hRequest, orvplatform::HTTP_QUERY_CONTENT_LENGTH | orvplatform::HTTP_QUERY_FLAG_NUMBER64,
          &announced, &size, nullptr)) {
    return;  // no length announced: the vector grows as the pieces come
  }
  // The head is the server's word only: beyond kReserveLimit the vector
  // grows with what actually arrives.
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(announced, kReserveLimit)) + 1;
  try {
    bytes.reserve(position + wanted);
  } catch (const std::bad_alloc&) {
    // Not at once, then; the pieces may still fit one by one.
  } catch (const std::length_error&) {
  }
}

// Reads the body of the request handle into content, ending it with one
// zero byte when it is not empty; raises 12811 when a read fails.
void ReadResponseBody(HTTPContent& content, HINTERNET hRequest) {
  std::vector<char>& bytes = content;
  std::size_t position = 0;
  bool reserved = false;
  for (;;) {
    DWORD available = 0;
    if (!orvplatform::InternetQueryDataAvailable(hRequest, &available, 0, 0)) {
      orvan::ThrowLastSystemError();
    }
    if (available == 0) {
      if (!bytes.empty()) {
        bytes[position] = '\0';
      }
      return;
    }
    if (!reserved) {
      // Once the first bytes are there: room for the whole body at once, so
      // that the pieces never move the bytes already read.
      ReserveAnnouncedBody(bytes, position, hRequest);
      reserved = true;
    }
    bytes.resize(position + available + 1);
    DWORD read = 0;
    if (!orvplatform::InternetReadFile(hRequest, bytes.data() + position, available, &read)) {
      orvan::ThrowLastSystemError();
    }
    position += read;
  }
}

}  // namespace

IHTTPClient::IHTTPClient() = default;
IHTTPClient::IHTTPClient(const IHTTPClient&) = default;
IHTTPClient::IHTTPClient(IHTTPClient&&) noexcept = default;
IHTTPClient& IHTTPClient::operator=(const IHTTPClient&) = default;
IHTTPClient& IHTTPClient::operator=(IHTTPClient&&) noexcept = default;
IHTTPClient::~IHTTPClient() = default;

HTTPClient::HTTPClient(const wchar_t* serverName, int port, bool secure)
    : m_serverName(serverName != nullptr ? serverName : L""), m_port(port), m_secure(secure) {
}

HTTPClient::~HTTPClient() = default;

void HTTPClient::SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) {
  orvplatform::WithMemoryException(
      [&] { m_authorization.SetCredentials(userName, password, authMode); });
}

void HTTPClient::SetSessionToken(const wchar_t* token) {
  orvplatform::WithMemoryException([&] { m_authorization.SetSessionToken(token); });
}

void HTTPClient::EnsureConnected() {
  if (m_connection) {
    return;
  }
  // An internet handle left from an attempt whose connection failed goes
  // first: the attempt starts again.
  m_internet.reset();
  m_internet.reset(orvplatform::InternetOpenW(kAgent, orvplatform::INTERNET_OPEN_TYPE_PRECONFIG,
                                              nullptr, nullptr, 0));
  if (!m_internet) {
    orvan::ThrowLastSystemError();
  }
  m_connection.reset(orvplatform::InternetConnectW(
      m_internet.get(), m_serverName.c_str(), static_cast<orvplatform::INTERNET_PORT>(m_port),
      nullptr, nullptr, orvplatform::INTERNET_SERVICE_HTTP, 0, 0));
  if (!m_connection) {
    orvan::ThrowLastSystemError();
  }
}

void HTTPClient::SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) {
  orvplatform::WithMemoryException([&] {
    EnsureConnected();

    const std::wstring& method = request.GetMethod();
    const std::wstring& uri = request.GetRequestURI();
    const HTTPHeaderMap& headers = request.GetHeaders();
    const auto accept = headers.find(HeaderName::Accept);
    // The platform takes these as zero-terminated texts; an embedded NUL
    // would cut them short silently.
    if (method.find(L'\0') != std::wstring::npos || uri.find(L'\0') != std::wstring::npos ||
        (accept != headers.end() && accept->second.find(L'\0') != std::wstring::npos)) {
      RefuseRequestText(L"the method, the request URI or the Accept header contains NUL");
    }

    const wchar_t* acceptTypes[] = {nullptr, nullptr};
    if (accept != headers.end()) {
      acceptTypes[0] = accept->second.c_str();
    }
    const UniqueInternetHandle hRequest(orvplatform::HttpOpenRequestW(
        m_connection.get(), method.c_str(), uri.c_str(), nullptr, nullptr,
        accept != headers.end() ? acceptTypes : nullptr, RequestFlags(m_secure), 0));
    if (!hRequest) {
      orvan::ThrowLastSystemError();
    }

    const std::wstring block = BuildRequestHeaders(request, m_authorization);
    const HTTPContent& content = request.GetContent();
    const bool hasBody = content.Length() > 0;
    if (!orvplatform::HttpSendRequestW(
            hRequest.get(), block.c_str(), static_cast<DWORD>(block.size()),
            hasBody ? content.GetContent().data() : nullptr, hasBody ? content.Length() : 0)) {
      orvan::ThrowLastSystemError();
    }

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!orvplatform::HttpQueryInfoW(
            hRequest.get(),
            orvplatform::HTTP_QUERY_STATUS_CODE | orvplatform::HTTP_QUERY_FLAG_NUMBER, &status,
            &size, nullptr)) {
      orvan::ThrowLastSystemError();
    }
    response.SetStatusCode(static_cast<HTTPStatusCode>(static_cast<std::int32_t>(status)));

    ReadResponseBody(response.Content(), hRequest.get());
  });
}

}  // namespace Orv_Net_HTTP
