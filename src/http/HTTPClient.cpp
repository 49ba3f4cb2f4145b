#include "http/HTTPClient.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame/ErrorReporting.h"
#include "platform/CException.h"
#include "platform/CodePage.h"
#include "platform/SystemError.h"
#include "utility/Base64Util.h"

namespace Orv_Net_HTTP {

using orvplatform::DWORD;
using orvplatform::HINTERNET;

namespace {

// Authorization modes of SetCredentials.
constexpr int kAuthModeAuthorize = 1;

// The characters of a request head of a few lines, reserved up front.
constexpr std::size_t kUsualHeadLength = 256;

// Refuses caller text that would break the request with the transport's
// invalid-parameter error, as a failed transport call raises it.
[[noreturn]] void RefuseRequestText(const std::wstring& detail) {
  orvplatform::SetLastError(orvplatform::ERROR_INVALID_PARAMETER, detail);
  orvan::ThrowLastSystemError();
}

// The decimal digits of count. std::to_wstring writes through vswprintf,
// which costs more than the rest of a small request's head.
std::wstring DecimalText(unsigned int count) {
  wchar_t digits[16];
  wchar_t* const end = digits + sizeof digits / sizeof digits[0];
  wchar_t* first = end;
  do {
    *--first = static_cast<wchar_t>(L'0' + count % 10);
    count /= 10;
  } while (count != 0);
  return std::wstring(first, end);
}

bool HasLineBreakOrNul(std::wstring_view text) {
  return text.find_first_of(std::wstring_view(L"\r\n\0", 3)) != std::wstring_view::npos;
}

// RFC 9110 token: the characters a header name may have.
bool IsToken(std::wstring_view text) {
  if (text.empty()) {
    return false;
  }
  for (wchar_t c : text) {
    const bool alphanumeric =
        (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    if (!alphanumeric && std::wstring_view(L"!#$%&'*+-.^_`|~").find(c) == std::wstring_view::npos) {
      return false;
    }
  }
  return true;
}

void CheckHeader(const std::wstring& name, const std::wstring& value) {
  if (!IsToken(name)) {
    RefuseRequestText(
        L"a header name is empty or contains a colon, white space, a line break or another "
        L"character that a header name cannot have");
  }
  if (HasLineBreakOrNul(value)) {
    RefuseRequestText(L"the value of the header " + name + L" contains a line break or NUL");
  }
}

// Closes the request handle on every path out of SendRequest, exactly once.
class RequestHandle {
 public:
  explicit RequestHandle(HINTERNET handle) : m_handle(handle) {}
  ~RequestHandle() {
    if (m_handle != nullptr) {
      orvplatform::InternetCloseHandle(m_handle);
    }
  }
  RequestHandle(const RequestHandle&) = delete;
  RequestHandle& operator=(const RequestHandle&) = delete;

  HINTERNET Get() const { return m_handle; }

 private:
  HINTERNET m_handle;
};

std::wstring CopyOrEmpty(const wchar_t* text) {
  return text != nullptr ? std::wstring(text) : std::wstring();
}

}  // namespace

IHTTPClient::IHTTPClient() = default;
IHTTPClient::IHTTPClient(const IHTTPClient&) = default;
IHTTPClient::IHTTPClient(IHTTPClient&&) noexcept = default;
IHTTPClient& IHTTPClient::operator=(const IHTTPClient&) = default;
IHTTPClient& IHTTPClient::operator=(IHTTPClient&&) noexcept = default;
IHTTPClient::~IHTTPClient() = default;

HTTPClient::HTTPClient(const wchar_t* serverName, int port, bool secure)
    : m_serverName(CopyOrEmpty(serverName)), m_port(port), m_secure(secure) {}

HTTPClient::~HTTPClient() {
  if (m_hConnect != nullptr) {
    orvplatform::InternetCloseHandle(m_hConnect);
  }
  if (m_hInternet != nullptr) {
    orvplatform::InternetCloseHandle(m_hInternet);
  }
}

void HTTPClient::SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) {
  orvplatform::WithMemoryException([&] {
    std::wstring user = CopyOrEmpty(userName);
    std::wstring secret = CopyOrEmpty(password);
    m_userName.swap(user);
    m_password.swap(secret);
    m_authMode = authMode;
  });
}

void HTTPClient::SetSessionToken(const wchar_t* token) {
  orvplatform::WithMemoryException([&] { m_sessionToken = CopyOrEmpty(token); });
}

DWORD HTTPClient::RequestFlags() const {
  DWORD flags = orvplatform::INTERNET_FLAG_RELOAD | orvplatform::INTERNET_FLAG_NO_CACHE_WRITE |
                orvplatform::INTERNET_FLAG_KEEP_CONNECTION | orvplatform::INTERNET_FLAG_NO_AUTH;
  if (m_secure) {
    flags |= orvplatform::INTERNET_FLAG_SECURE;
  }
  return flags;
}

void HTTPClient::EnsureConnected() {
  if (m_hConnect != nullptr) {
    return;
  }
  if (m_hInternet != nullptr) {
    // Left from an attempt whose connection failed: start again.
    orvplatform::InternetCloseHandle(m_hInternet);
    m_hInternet = nullptr;
  }
  m_hInternet = orvplatform::InternetOpenW(kAgent, orvplatform::INTERNET_OPEN_TYPE_PRECONFIG,
                                           nullptr, nullptr, 0);
  if (m_hInternet == nullptr) {
    orvan::ThrowLastSystemError();
  }
  m_hConnect = orvplatform::InternetConnectW(
      m_hInternet, m_serverName.c_str(), static_cast<orvplatform::INTERNET_PORT>(m_port),
      nullptr, nullptr, orvplatform::INTERNET_SERVICE_HTTP, 0, 0);
  if (m_hConnect == nullptr) {
    orvan::ThrowLastSystemError();
  }
}

std::wstring HTTPClient::BuildRequestHeaders(const HTTPRequestMessage& request) const {
  std::wstring block;
  // Room for the usual head at once: the lines are appended one by one.
  block.reserve(kUsualHeadLength);
  const auto appendLine = [&block](std::wstring_view name, std::wstring_view value) {
    block.append(name).append(L": ").append(value).append(L"\r\n");
  };
  for (const auto& [name, value] : request.GetHeaders()) {
    if (name == HeaderName::Accept) {
      continue;  // travels as the accepted media type
    }
    CheckHeader(name, value);
    appendLine(name, value);
  }

  if (m_authMode == kAuthModeAuthorize) {
    std::wstring credential;
    if (!m_sessionToken.empty()) {
      if (HasLineBreakOrNul(m_sessionToken)) {
        RefuseRequestText(L"the session token contains a line break or NUL");
      }
      credential = L"Session " + m_sessionToken;
    } else {
      const std::string pair = orvan::ToNarrow(m_userName + L":" + m_password,
                                               orvplatform::CP_UTF8);
      unsigned int count = 0;
      const std::unique_ptr<char[]> encoded(orvan::utility::Base64Util::Encode(
          reinterpret_cast<const unsigned char*>(pair.data()),
          static_cast<unsigned int>(pair.size()), &count));
      credential = L"Basic " + orvan::ToWide(std::string_view(encoded.get(), count));
    }
    appendLine(HeaderName::Authorization, credential);
  }

  const HTTPContent& content = request.GetContent();
  if (content.Length() > 0) {
    if (HasLineBreakOrNul(content.GetContentType())) {
      RefuseRequestText(L"the media type of the content contains a line break or NUL");
    }
    appendLine(HeaderName::ContentType, content.GetContentType());
    appendLine(HeaderName::ContentLength, DecimalText(content.Length()));
  }
  return block;
}

void HTTPClient::ReadResponseBody(HTTPContent& content, HINTERNET hRequest) {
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

void HTTPClient::ReserveAnnouncedBody(std::vector<char>& bytes, std::size_t position,
                                      HINTERNET hRequest) {
  std::uint64_t announced = 0;
  DWORD size = sizeof(announced);
  if (!orvplatform::HttpQueryInfoW(
          hRequest,
          orvplatform::HTTP_QUERY_CONTENT_LENGTH | orvplatform::HTTP_QUERY_FLAG_NUMBER64,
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
    const RequestHandle hRequest(orvplatform::HttpOpenRequestW(
        m_hConnect, method.c_str(), uri.c_str(), nullptr, nullptr,
        accept != headers.end() ? acceptTypes : nullptr, RequestFlags(), 0));
    if (hRequest.Get() == nullptr) {
      orvan::ThrowLastSystemError();
    }

    const std::wstring block = BuildRequestHeaders(request);
    const HTTPContent& content = request.GetContent();
    const bool hasBody = content.Length() > 0;
    if (!orvplatform::HttpSendRequestW(hRequest.Get(), block.c_str(),
                                       static_cast<DWORD>(block.size()),
                                       hasBody ? content.GetContent().data() : nullptr,
                                       hasBody ? content.Length() : 0)) {
      orvan::ThrowLastSystemError();
    }

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!orvplatform::HttpQueryInfoW(
            hRequest.Get(), orvplatform::HTTP_QUERY_STATUS_CODE | orvplatform::HTTP_QUERY_FLAG_NUMBER,
            &status, &size, nullptr)) {
      orvan::ThrowLastSystemError();
    }
    response.SetStatusCode(static_cast<HTTPStatusCode>(static_cast<std::int32_t>(status)));

    ReadResponseBody(response.Content(), hRequest.Get());
  });
}

}  // namespace Orv_Net_HTTP
