/*
 * Builds a transcript of one HTTP exchange as a single string. FormatExchange walks the request,
 * then the status, then the response, and sends text first through the secret mask and then
 * through Shown. The values of credentials headers go through Masked instead, whether or not the
 * mask knows them.
 */
#include "ExchangePrinter.h"

#include <strings.h>
#include <cstdio>

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCExchange;

namespace {

constexpr char kMask[] = "********";

bool IsCredentials(const std::string& name) {
  return strcasecmp(name.c_str(), "Authorization") == 0 ||
         strcasecmp(name.c_str(), "Proxy-Authorization") == 0;
}

// The scheme of a credentials value and the mask: "Basic ********".
std::string Masked(const std::string& value) {
  // Without a space the scheme cannot be told from the secret, so the whole value is replaced.
  const std::size_t space = value.find(' ');
  return space == std::string::npos ? kMask : value.substr(0, space + 1) + kMask;
}

// Control characters but line feed and tab as \xHH, and a line feed at the
// end when the text has none.
std::string Shown(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  // Read as unsigned, since a signed char would make UTF-8 bytes from 0x80 up negative and have
  // them escaped as controls.
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.empty() || out.back() != '\n') {
    out += '\n';
  }
  return out;
}

void Headers(const std::vector<std::pair<std::string, std::string>>& headers, const char* prefix,
             const SecretMask& mask, std::string& out) {
  for (const auto& [name, value] : headers) {
    const std::string shown = IsCredentials(name) ? Masked(value) : mask.Apply(value);
    // Masking comes before Shown: once a control character in a secret is escaped, the secret no
    // longer matches.
    out += prefix + Shown(mask.Apply(name) + ": " + shown);
  }
}

}  // namespace

std::string FormatExchange(const XMLRPCExchange& exchange, const SecretMask& mask) {
  std::string out = "> " + Shown(mask.Apply(exchange.requestLine));
  Headers(exchange.requestHeaders, "> ", mask, out);
  out += ">\n" + Shown(mask.Apply(exchange.requestBody));
  if (exchange.statusCode == 0) {
    out += "< no response\n";
  } else {
    out += "< status " + std::to_string(exchange.statusCode) + "\n";
  }
  Headers(exchange.responseHeaders, "< ", mask, out);
  out += "<\n";
  // An empty body is skipped, as Shown would add a blank line for it.
  if (!exchange.responseBody.empty()) {
    out += Shown(mask.Apply(exchange.responseBody));
  }
  return out;
}

}  // namespace orvcall
