// XMLRPCClient's exchange observer: one request and its response described
// as the HTTP client sends and receives them, its secrets masked.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/TextConversion.h"
#include "http/HTTPMessages.h"
#include "platform/HeaderText.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"

namespace Orv_Net_XMLRPC {

namespace {

using namespace Orv_Net_HTTP;

// What the observer is shown in place of a credential.
constexpr std::string_view kMask = "********";

std::string UTF8(std::wstring_view text) {
  return orvan::ToNarrow(text, orvplatform::CP_UTF8);
}

// A credential's scheme, then the mask: "Bearer ********". A value without
// a scheme is masked whole.
std::string MaskedCredential(std::wstring_view value) {
  const std::size_t space = value.find(L' ');
  std::string masked =
      space == std::wstring_view::npos ? std::string() : UTF8(value.substr(0, space + 1));
  masked += kMask;
  return masked;
}

bool IsCredentialHeader(std::wstring_view name) {
  return orvplatform::SameHeaderName(name, L"Authorization") ||
         orvplatform::SameHeaderName(name, L"Proxy-Authorization");
}

// A cookie that the server sets is as secret as a credential: its name,
// then the mask ("session=********"); its attributes go with the value.
std::string MaskedCookie(std::string_view value) {
  const std::size_t equals = value.find('=');
  std::string masked(equals == std::string_view::npos ? std::string_view()
                                                      : value.substr(0, equals + 1));
  masked += kMask;
  return masked;
}

}  // namespace

XMLRPCExchange XMLRPCClientImpl::DescribeExchange(const HTTPRequestMessage& request,
                                                  HTTPResponseMessage& response, bool authorizes,
                                                  bool sessionToken) {
  XMLRPCExchange exchange;
  // The transport puts a "/" before a URI that lacks one.
  const std::wstring& uri = request.GetRequestURI();
  exchange.requestLine = UTF8(request.GetMethod()) + " ";
  if (uri.empty() || uri[0] != L'/') {
    exchange.requestLine += '/';
  }
  exchange.requestLine += UTF8(uri) + " HTTP/1.1";

  // In the order that the HTTP client composes them: Accept first, then the
  // header map's lines, Authorization, Content-Type and Content-Length.
  auto& lines = exchange.requestHeaders;
  const HTTPHeaderMap& headers = request.GetHeaders();
  const auto accept = headers.find(HeaderName::Accept);
  if (accept != headers.end()) {
    lines.emplace_back("Accept", UTF8(accept->second));
  }
  for (const auto& [name, value] : headers) {
    if (name == HeaderName::Accept) {
      continue;
    }
    lines.emplace_back(UTF8(name),
                       IsCredentialHeader(name) ? MaskedCredential(value) : UTF8(value));
  }
  if (authorizes) {
    lines.emplace_back("Authorization", MaskedCredential(sessionToken ? L"Session " : L"Basic "));
  }
  const HTTPContent& content = request.GetContent();
  if (content.Length() > 0) {
    lines.emplace_back("Content-Type", UTF8(content.GetContentType()));
    lines.emplace_back("Content-Length", std::to_string(content.Length()));
  }
  exchange.requestBody.assign(content.GetContent().begin(), content.GetContent().end());

  exchange.statusCode = static_cast<int>(response.StatusCode());
  for (const auto& [name, value] : response.GetHeaders()) {
    exchange.responseHeaders.emplace_back(
        name, orvplatform::EqualsNoCase(name, "Set-Cookie") ? MaskedCookie(value) : value);
  }
  const std::vector<char>& body = response.GetContent().GetContent();
  // The HTTP client ends a body with one zero byte of its own.
  const std::size_t length = !body.empty() && body.back() == '\0' ? body.size() - 1 : body.size();
  exchange.responseBody.assign(body.data(), length);
  return exchange;
}

}  // namespace Orv_Net_XMLRPC
