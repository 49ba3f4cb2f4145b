/*
 * Composes the text of a request's header lines and the credential among them. Caller text is
 * checked just before it is appended, so that a line break in it cannot start a header line of its
 * own; a refusal records the last error and throws. The Authorization object holds the credentials
 * between requests and computes its header value afresh for each block.
 */
#include "http/RequestHeaders.h"

#include <memory>
#include <string_view>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "platform/CodePage.h"
#include "platform/HeaderText.h"
#include "platform/SystemError.h"
#include "utility/Base64Util.h"

namespace Orv_Net_HTTP {

namespace {

// SetCredentials' mode that sends an Authorization line.
constexpr int kAuthModeAuthorize = 1;

// The characters of a request head of a few lines, reserved up front.
constexpr std::size_t kUsualHeadLength = 256;

// The decimal digits of count. std::to_wstring writes through vswprintf,
// which costs more than the rest of a small request's head.
std::wstring DecimalText(unsigned int count) {
  // Filled from the back, as division yields the last digit first. A 32-bit count has at most 10
  // digits, so 16 places suffice.
  wchar_t digits[16];
  wchar_t* const end = digits + sizeof digits / sizeof digits[0];
  wchar_t* first = end;
  // The test comes after the first digit so that 0 gives "0" and not an empty text; 120 stores 0,
  // 2, 1 backwards and reads "120".
  do {
    *--first = static_cast<wchar_t>(L'0' + count % 10);
    count /= 10;
  } while (count != 0);
  return std::wstring(first, end);
}

// The name is tested first, so the second message quotes only a name that is already a valid
// token.
void CheckHeader(const std::wstring& name, const std::wstring& value) {
  if (!orvplatform::IsHeaderToken(name)) {
    RefuseRequestText(
        L"a header name is empty or contains a colon, white space, a line break or another "
        L"character that a header name cannot have");
  }
  if (orvplatform::HasLineBreakOrNul(value)) {
    RefuseRequestText(L"the value of the header " + name + L" contains a line break or NUL");
  }
}

std::wstring CopyOrEmpty(const wchar_t* text) {
  return text != nullptr ? std::wstring(text) : std::wstring();
}

}  // namespace

// The error must be recorded before the throw, which takes its content from the last error.
void RefuseRequestText(const std::wstring& detail) {
  orvplatform::SetLastError(orvplatform::ERROR_INVALID_PARAMETER, detail);
  orvan::ThrowLastSystemError();
}

// Both copies, which can run out of memory, are made before the first member changes; the swaps
// cannot fail.
void Authorization::SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) {
  std::wstring user = CopyOrEmpty(userName);
  std::wstring secret = CopyOrEmpty(password);
  m_userName.swap(user);
  m_password.swap(secret);
  m_authMode = authMode;
}

// A null or empty token clears the stored one, which brings HeaderValue back to user name and
// password.
void Authorization::SetSessionToken(const wchar_t* token) {
  m_sessionToken = CopyOrEmpty(token);
}

// The mode decides first: a stored token or password has no effect unless it is 1. A session token
// then takes precedence over the user name and password.
std::wstring Authorization::HeaderValue() const {
  if (m_authMode != kAuthModeAuthorize) {
    return std::wstring();
  }
  if (!m_sessionToken.empty()) {
    if (orvplatform::HasLineBreakOrNul(m_sessionToken)) {
      RefuseRequestText(L"the session token contains a line break or NUL");
    }
    return L"Session " + m_sessionToken;
  }
  // "user" and "pass" become "user:pass", then "Basic dXNlcjpwYXNz". Two empty texts still leave
  // ":", so the line is sent even then.
  const std::string pair = orvan::ToNarrow(m_userName + L":" + m_password, orvplatform::CP_UTF8);
  unsigned int count = 0;
  const std::unique_ptr<char[]> encoded(
      orvan::utility::Base64Util::Encode(reinterpret_cast<const unsigned char*>(pair.data()),
                                         static_cast<unsigned int>(pair.size()), &count));
  return L"Basic " + orvan::ToWide(std::string_view(encoded.get(), count));
}

std::wstring BuildRequestHeaders(const HTTPRequestMessage& request,
                                 const Authorization& authorization) {
  std::wstring block;
  // Room for the usual head at once: the lines are appended one by one.
  block.reserve(kUsualHeadLength);
  BuildRequestHeaders(request, authorization, block);
  return block;
}

void BuildRequestHeaders(const HTTPRequestMessage& request, const Authorization& authorization,
                         std::wstring& block) {
  // Lines are appended as they pass their checks, so after an exception block holds only part of a
  // head and must not be sent.
  block.clear();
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

  const std::wstring credential = authorization.HeaderValue();
  if (!credential.empty()) {
    appendLine(HeaderName::Authorization, credential);
  }

  const HTTPContent& content = request.GetContent();
  // Empty content gets neither line, and its media type is not checked.
  if (content.Length() > 0) {
    if (orvplatform::HasLineBreakOrNul(content.GetContentType())) {
      RefuseRequestText(L"the media type of the content contains a line break or NUL");
    }
    appendLine(HeaderName::ContentType, content.GetContentType());
    appendLine(HeaderName::ContentLength, DecimalText(content.Length()));
  }
}

}  // namespace Orv_Net_HTTP
