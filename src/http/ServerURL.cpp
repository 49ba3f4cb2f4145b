#include "http/ServerURL.h"

#include <arpa/inet.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "http/ClientSettings.h"
#include "http/QuotedText.h"
#include "http/URLQuote.h"
#include "platform/CException.h"

namespace Orv_Net_HTTP {

namespace {

namespace msg = orvan::msg;

constexpr int kHTTPPort = 80;
constexpr int kHTTPSPort = 443;
constexpr int kLargestPort = 65535;

// What a message shows in place of a password.
constexpr std::string_view kMaskedPassword = "********";

bool IsAsciiLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

int HexValue(unsigned char c) {
  if (IsDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool IsControlOrSpace(unsigned char c) {
  return c <= 0x20 || c == 0x7F;
}

}  // namespace

// A URL that failed to parse may be cut anywhere, so the mask errs on the
// side of hiding: it covers everything from the first ":" after the scheme
// to the last "@".
std::string QuoteURL(std::string_view url) {
  const std::size_t separator = url.find("://");
  const std::size_t start = separator == std::string_view::npos ? 0 : separator + 3;
  const std::size_t at = url.rfind('@');
  std::size_t maskFrom = std::string_view::npos;
  if (at != std::string_view::npos && at >= start) {
    const std::size_t colon = url.find(':', start);
    if (colon != std::string_view::npos && colon + 1 < at) {  // an empty one hides nothing
      maskFrom = colon + 1;
    }
  }
  std::string quote;
  quote.reserve(url.size() + 2);
  quote += '"';
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (i == maskFrom) {
      quote += kMaskedPassword;
      i = at - 1;
      continue;
    }
    AppendQuotedByte(quote, static_cast<unsigned char>(url[i]));
  }
  quote += '"';
  return quote;
}

namespace {

// Raises message id, which quotes url, as a GenericException.
[[noreturn]] void Refuse(unsigned int id, std::string_view url) {
  orvan::ThrowGenericException(id, orvan::FormatMessageById(id, {QuoteURL(url)}));
}

// Whether every "%" in text has two hexadecimal digits after it.
bool PercentEscapesAreWhole(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size()) {
        return false;
      }
      if (HexValue(static_cast<unsigned char>(text[i + 1])) < 0 ||
          HexValue(static_cast<unsigned char>(text[i + 2])) < 0) {
        return false;
      }
      i += 2;
    }
  }
  return true;
}

// text with its percent-escapes decoded; they are known to be whole.
std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      decoded += static_cast<char>(HexValue(static_cast<unsigned char>(text[i + 1])) * 16 +
                                   HexValue(static_cast<unsigned char>(text[i + 2])));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// RFC 3986 userinfo, percent-escapes and UTF-8 beyond ASCII aside: the
// unreserved characters, the sub-delimiters and ":".
bool IsUserInfoCharacter(unsigned char c) {
  return IsAsciiLetter(c) || IsDigit(c) || c >= 0x80 ||
         std::string_view("-._~!$&'()*+,;=:%").find(static_cast<char>(c)) != std::string_view::npos;
}

// The characters of host names: letters, digits, "-", "." and "_" (which
// some networks' names have), and UTF-8 beyond ASCII for international names.
bool IsHostNameCharacter(unsigned char c) {
  return IsAsciiLetter(c) || IsDigit(c) || c >= 0x80 || c == '-' || c == '.' || c == '_';
}

// RFC 3986 scheme: a letter, then letters, digits, "+", "-" and ".".
bool IsScheme(std::string_view text) {
  if (text.empty() || !IsAsciiLetter(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!IsAsciiLetter(u) && !IsDigit(u) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != lower[i]) {
      return false;
    }
  }
  return true;
}

// The port's digits as a number; -1 unless it is 1 to 65535.
int PortNumber(std::string_view digits) {
  if (digits.empty()) {
    return -1;
  }
  long value = 0;
  for (const char c : digits) {
    if (!IsDigit(static_cast<unsigned char>(c))) {
      return -1;
    }
    value = value * 10 + (c - '0');
    if (value > kLargestPort) {
      return -1;
    }
  }
  return value == 0 ? -1 : static_cast<int>(value);
}

void ParseUserInfo(std::string_view userInfo, std::string_view url, ServerURL& result) {
  for (const char c : userInfo) {
    if (!IsUserInfoCharacter(static_cast<unsigned char>(c))) {
      Refuse(msg::kURLUserInfoCharacter, url);
    }
  }
  if (!PercentEscapesAreWhole(userInfo)) {
    Refuse(msg::kURLBadPercent, url);
  }
  const std::size_t colon = userInfo.find(':');
  result.hasUserInfo = true;
  result.userName = PercentDecoded(userInfo.substr(0, colon));
  if (colon != std::string_view::npos) {
    result.password = PercentDecoded(userInfo.substr(colon + 1));
  }
  if (result.userName.empty()) {
    Refuse(msg::kURLNoUserName, url);
  }
  // The credentials travel as wide texts that end at their first NUL.
  for (const std::string* text : {&result.userName, &result.password}) {
    if (text->find('\0') != std::string::npos || !orvan::IsUTF8(*text)) {
      Refuse(msg::kURLUserInfoText, url);
    }
  }
}

// hostPort: the host, then ":" and the port if any.
void ParseHostAndPort(std::string_view hostPort, std::string_view url, ServerURL& result) {
  std::string_view host;
  std::string_view afterHost;
  if (!hostPort.empty() && hostPort[0] == '[') {
    const std::size_t close = hostPort.find(']');
    if (close == std::string_view::npos) {
      Refuse(msg::kURLBadIPv6, url);
    }
    host = hostPort.substr(1, close - 1);
    afterHost = hostPort.substr(close + 1);
    if (host.find('%') != std::string_view::npos) {
      Refuse(msg::kURLZone, url);
    }
    in6_addr address;
    if (inet_pton(AF_INET6, std::string(host).c_str(), &address) != 1) {
      Refuse(msg::kURLBadIPv6, url);
    }
    if (!afterHost.empty() && afterHost[0] != ':') {
      Refuse(msg::kURLBadHost, url);
    }
  } else {
    // A host name has no colon: the last one starts the port.
    const std::size_t colon = hostPort.rfind(':');
    host = hostPort.substr(0, colon);
    afterHost = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
    if (host.empty()) {
      Refuse(msg::kURLNoHost, url);
    }
    bool digitsAndDots = true;
    for (const char c : host) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (!IsHostNameCharacter(u)) {
        Refuse(msg::kURLBadHost, url);
      }
      digitsAndDots = digitsAndDots && (IsDigit(u) || c == '.');
    }
    in_addr address;
    if (digitsAndDots && inet_pton(AF_INET, std::string(host).c_str(), &address) != 1) {
      Refuse(msg::kURLBadIPv4, url);
    }
  }
  result.host.assign(host);
  if (afterHost.empty()) {
    result.port = 0;  // none given: the scheme's, if it has one
  } else {
    result.port = PortNumber(afterHost.substr(1));
    if (result.port < 0) {
      Refuse(msg::kURLBadPort, url);
    }
  }
}

// The Unix socket forms, rest following "://": either the whole path names
// the socket, or the host does, percent-encoded, and the path after it is
// the request path.
void ParseSocketForm(std::string_view rest, std::string_view url, ServerURL& result) {
  const std::size_t authorityEnd = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view target =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  if (!PercentEscapesAreWhole(rest)) {
    Refuse(msg::kURLBadPercent, url);
  }
  if (authority.empty()) {
    result.socketPath = PercentDecoded(target);
  } else {
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      ParseUserInfo(authority.substr(0, at), url, result);
    }
    result.socketPath =
        PercentDecoded(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!target.empty() && target[0] == '?') {
      result.path = "/";
    }
    result.path.append(target);
  }
  if (!IsSocketPath(result.socketPath)) {
    Refuse(msg::kURLSocketPath, url);
  }
  // The server's name in the Host header: a socket has none.
  result.host = "localhost";
  result.port = kHTTPPort;
}

ServerURL ParseURL(const std::string& url) {
  // Text that cannot travel safely is refused before the URL is looked at.
  for (const char c : url) {
    if (IsControlOrSpace(static_cast<unsigned char>(c))) {
      Refuse(msg::kURLControlCharacter, url);
    }
  }
  if (!orvan::IsUTF8(url)) {
    Refuse(msg::kURLNotUTF8, url);
  }

  ServerURL result;
  const std::size_t separator = url.find("://");
  const std::string_view scheme =
      std::string_view(url).substr(0, separator == std::string::npos ? 0 : separator);
  if (!IsScheme(scheme)) {
    Refuse(msg::kURLNoScheme, url);
  }
  bool unixSocket = false;
  if (EqualsIgnoringCase(scheme, "https")) {
    result.secure = true;
  } else if (EqualsIgnoringCase(scheme, "unix") || EqualsIgnoringCase(scheme, "http+unix")) {
    unixSocket = true;
  } else if (EqualsIgnoringCase(scheme, "scgi")) {
    result.protocol = ServerURL::Protocol::SCGI;
  } else if (EqualsIgnoringCase(scheme, "scgi+unix")) {
    result.protocol = ServerURL::Protocol::SCGI;
    unixSocket = true;
  } else if (!EqualsIgnoringCase(scheme, "http")) {
    Refuse(msg::kURLUnknownScheme, url);
  }

  std::string_view rest = std::string_view(url).substr(separator + 3);
  rest = rest.substr(0, rest.find('#'));  // the fragment is never sent
  if (unixSocket) {
    ParseSocketForm(rest, url, result);
    return result;
  }
  const std::size_t authorityEnd = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view target =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  // A host has no "@": the last one ends the user information.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    ParseUserInfo(authority.substr(0, at), url, result);
  }
  ParseHostAndPort(at == std::string_view::npos ? authority : authority.substr(at + 1), url,
                   result);
  if (result.port == 0) {
    if (result.protocol == ServerURL::Protocol::SCGI) {
      Refuse(msg::kURLNoSCGIPort, url);
    }
    result.port = result.secure ? kHTTPSPort : kHTTPPort;
  }

  if (!PercentEscapesAreWhole(target)) {
    Refuse(msg::kURLBadPercent, url);
  }
  if (!target.empty() && target[0] == '?') {
    result.path = "/";
  }
  result.path.append(target);
  return result;
}

}  // namespace

ServerURL ServerURL::Parse(const std::string& url) {
  return orvplatform::WithMemoryException([&] { return ParseURL(url); });
}

}  // namespace Orv_Net_HTTP
