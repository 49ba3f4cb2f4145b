#include "http/HTTPMessages.h"

#include <utility>

#include "frame/ErrorReporting.h"
#include "frame/MessageIds.h"
#include "platform/CException.h"
#include "platform/HeaderText.h"

namespace Orv_Net_HTTP {

const wchar_t* const HeaderName::Accept = L"Accept";
const wchar_t* const HeaderName::Authorization = L"Authorization";
const wchar_t* const HeaderName::ContentType = L"Content-Type";
const wchar_t* const HeaderName::ContentLength = L"Content-Length";

const wchar_t* const MediaType::TextAll = L"text/*";
const wchar_t* const MediaType::TextXML = L"text/xml";
const wchar_t* const MediaType::ApplicationJSON = L"application/json";

const wchar_t* const HTTPMethod::GET = L"GET";
const wchar_t* const HTTPMethod::POST = L"POST";

using orvplatform::WithMemoryException;

// --- HTTPContent ---

HTTPContent::HTTPContent() = default;

HTTPContent::HTTPContent(const char* data, int length, const wchar_t* contentType) {
  // A negative length would become a byte count near 4 GiB (or far more on a
  // 64-bit system), and copying it would read far beyond data. Refuse it
  // before anything is allocated or read.
  if (length < 0) {
    AfxThrowMemoryException();
  }
  WithMemoryException([&] {
    if (contentType != nullptr) {
      m_contentType = contentType;
    }
    if (length > 0) {
      m_content.assign(data, data + length);
    }
  });
}

HTTPContent::HTTPContent(const HTTPContent& other) {
  WithMemoryException([&] {
    m_content = other.m_content;
    m_contentType = other.m_contentType;
  });
}

HTTPContent& HTTPContent::operator=(const HTTPContent& other) {
  if (this != &other) {
    // Copy both fields before changing either, so that a failed copy leaves
    // this object as it was.
    std::vector<char> content;
    std::wstring contentType;
    WithMemoryException([&] {
      content = other.m_content;
      contentType = other.m_contentType;
    });
    m_content.swap(content);
    m_contentType.swap(contentType);
  }
  return *this;
}

// The media type is copied first: should that copy fail, the source still
// holds its bytes.
HTTPContent::HTTPContent(HTTPContent&& other) {  // NOLINT(performance-noexcept-move-constructor)
  WithMemoryException([&] { m_contentType = other.m_contentType; });
  m_content.swap(other.m_content);
}

// NOLINTNEXTLINE(performance-noexcept-move-constructor)
HTTPContent& HTTPContent::operator=(HTTPContent&& other) {
  if (this != &other) {
    std::wstring contentType;
    WithMemoryException([&] { contentType = other.m_contentType; });
    m_contentType.swap(contentType);
    m_content = std::move(other.m_content);
    other.m_content.clear();
  }
  return *this;
}

HTTPContent::~HTTPContent() = default;

char& HTTPContent::operator[](unsigned int index) {
  // Compared with the vector's own size: a caller may have grown the vector
  // beyond what Length() can count.
  if (index >= m_content.size()) {
    orvan::ThrowMessage(orvan::msg::kIndexOutOfRange);
  }
  return m_content[index];
}

HTTPContent::operator std::vector<char>&() {
  return m_content;
}

const std::vector<char>& HTTPContent::GetContent() const {
  return m_content;
}

unsigned int HTTPContent::Length() const {
  return static_cast<unsigned int>(m_content.size());
}

const std::wstring& HTTPContent::GetContentType() const {
  return m_contentType;
}

void HTTPContent::SetContentType(const std::wstring& contentType) {
  WithMemoryException([&] { m_contentType = contentType; });
}

// --- HTTPRequestMessage ---

HTTPRequestMessage::HTTPRequestMessage(const std::wstring& method, const std::wstring& requestURI) {
  WithMemoryException([&] {
    m_method = method;
    m_requestURI = requestURI;
  });
}

HTTPRequestMessage::HTTPRequestMessage(const HTTPRequestMessage& other)
    : m_content(other.m_content) {
  WithMemoryException([&] {
    m_method = other.m_method;
    m_requestURI = other.m_requestURI;
    m_headers = other.m_headers;
  });
}

HTTPRequestMessage& HTTPRequestMessage::operator=(const HTTPRequestMessage& other) {
  if (this != &other) {
    // Everything is copied aside first and then swapped in: the target's
    // header map is replaced as a whole, never left half-copied.
    // The content goes first: its move is the only step that can still fail,
    // and it changes nothing when it does.
    HTTPRequestMessage copy(other);
    m_content = std::move(copy.m_content);
    m_method.swap(copy.m_method);
    m_requestURI.swap(copy.m_requestURI);
    m_headers.swap(copy.m_headers);
  }
  return *this;
}

HTTPRequestMessage::~HTTPRequestMessage() = default;

const std::wstring& HTTPRequestMessage::GetMethod() const {
  return m_method;
}

const std::wstring& HTTPRequestMessage::GetRequestURI() const {
  return m_requestURI;
}

HTTPHeaderMap& HTTPRequestMessage::Headers() {
  return m_headers;
}

const HTTPHeaderMap& HTTPRequestMessage::GetHeaders() const {
  return m_headers;
}

void HTTPRequestMessage::AddHeader(const wchar_t* name, const wchar_t* value) {
  WithMemoryException([&] {
    std::wstring key = name != nullptr ? name : L"";
    std::wstring text = value != nullptr ? value : L"";
    m_headers.insert_or_assign(std::move(key), std::move(text));
  });
}

bool HTTPRequestMessage::HasContent() const {
  return !m_content.GetContent().empty();
}

const HTTPContent& HTTPRequestMessage::GetContent() const {
  return m_content;
}

void HTTPRequestMessage::SetContent(const char* data, int length, const wchar_t* contentType) {
  // Built completely before the request is touched: a failure leaves the
  // previous content in place. The move then hands the bytes over without
  // copying them again.
  HTTPContent content(data, length, contentType);
  m_content = std::move(content);
}

// --- HTTPResponseMessage ---

HTTPResponseMessage::HTTPResponseMessage() : m_statusCode(static_cast<HTTPStatusCode>(0)) {
}

HTTPResponseMessage::HTTPResponseMessage(const HTTPResponseMessage& other)
    : m_content(other.m_content),
      m_statusCode(other.m_statusCode),
      m_headers(WithMemoryException([&] { return other.m_headers; })) {
}

HTTPResponseMessage& HTTPResponseMessage::operator=(const HTTPResponseMessage& other) {
  if (this != &other) {
    HTTPHeaderLines headers = WithMemoryException([&] { return other.m_headers; });
    m_content = other.m_content;
    m_statusCode = other.m_statusCode;
    m_headers.swap(headers);
  }
  return *this;
}

HTTPResponseMessage::~HTTPResponseMessage() = default;

HTTPStatusCode HTTPResponseMessage::StatusCode() {
  return m_statusCode;
}

void HTTPResponseMessage::SetStatusCode(HTTPStatusCode statusCode) {
  m_statusCode = statusCode;
}

bool HTTPResponseMessage::HasContent() const {
  return !m_content.GetContent().empty();
}

HTTPContent& HTTPResponseMessage::Content() {
  return m_content;
}

const HTTPContent& HTTPResponseMessage::GetContent() const {
  return m_content;
}

const HTTPHeaderLines& HTTPResponseMessage::GetHeaders() const {
  return m_headers;
}

HTTPHeaderLines& HTTPResponseMessage::Headers() {
  return m_headers;
}

const std::string* HTTPResponseMessage::FindHeader(std::string_view name) const {
  for (const auto& [lineName, value] : m_headers) {
    if (orvplatform::EqualsNoCase(lineName, name)) {
      return &value;
    }
  }
  return nullptr;
}

}  // namespace Orv_Net_HTTP
