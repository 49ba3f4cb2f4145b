// XMLRPCClient's custom request headers: what a caller may add to every
// call, and what the client refuses because it writes it itself or because
// it would break the request.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "platform/CException.h"
#include "platform/HeaderText.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;

// The headers that the client, the HTTP client or the transport write
// themselves: a second line of one would contradict the first (the body's
// length and type, the host), take the place of a setting (the user agent,
// compression) or change how the connection is framed and kept.
constexpr std::array<std::wstring_view, 14> kComposedHeaders = {
    L"Accept",
    L"Accept-Encoding",
    L"Connection",
    L"Content-Length",
    L"Content-Type",
    L"Expect",
    L"Host",
    L"Keep-Alive",
    L"Proxy-Connection",
    L"TE",
    L"Trailer",
    L"Transfer-Encoding",
    L"Upgrade",
    L"User-Agent",
};

}  // namespace

void XMLRPCClient::SetHeader(const std::string& name, const std::string& value) {
  // A name beyond ASCII converts to characters that no token has, and bytes
  // that are no UTF-8 to U+FFFD: both fail the token test.
  std::wstring wideName = orvan::ToWide(name, orvplatform::CP_UTF8);
  if (!orvplatform::IsHeaderToken(wideName)) {
    orvan::ThrowMessage(msg::kHeaderNameInvalid);
  }
  std::wstring wideValue = orvan::ToWide(value, orvplatform::CP_UTF8);
  if (orvplatform::HasLineBreakOrNul(wideValue) || !orvan::IsUTF8(value)) {
    orvan::ThrowMessage(msg::kHeaderValueInvalid, {name});
  }
  for (const std::wstring_view composed : kComposedHeaders) {
    if (orvplatform::SameHeaderName(wideName, composed)) {
      orvan::ThrowMessage(msg::kHeaderComposed, {name});
    }
  }
  if (orvplatform::SameHeaderName(wideName, L"Authorization") && m_pImpl->m_authMode == 1) {
    orvan::ThrowMessage(msg::kHeaderAuthorizationWithCredentials);
  }
  auto& headers = m_pImpl->m_headers;
  m_pImpl->m_request.reset();
  const auto known = std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
    return orvplatform::SameHeaderName(header.first, wideName);
  });
  if (known != headers.end()) {
    known->first.swap(wideName);
    known->second.swap(wideValue);
  } else {
    orvplatform::WithMemoryException(
        [&] { headers.emplace_back(std::move(wideName), std::move(wideValue)); });
  }
}

void XMLRPCClient::RemoveHeader(const std::string& name) {
  const std::wstring wideName = orvan::ToWide(name, orvplatform::CP_UTF8);
  auto& headers = m_pImpl->m_headers;
  m_pImpl->m_request.reset();
  headers.erase(std::remove_if(headers.begin(), headers.end(),
                               [&](const auto& header) {
                                 return orvplatform::SameHeaderName(header.first, wideName);
                               }),
                headers.end());
}

}  // namespace Orv_Net_XMLRPC
