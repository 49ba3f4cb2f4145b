/*
 * Turns one request and its response into the text of a trace, the sent part first and the
 * received part after it, with Headers writing the header lines of both. Text is masked before
 * Shown escapes it, because a secret that holds a control character would no longer match once it
 * was escaped.
 */
#include "ExchangePrinter.h"

#include <strings.h>

#include "TextEscapes.h"

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCExchange;

namespace {

constexpr char kMask[] = "********";

bool IsCredentials(const std::string& name) {
  // HTTP header names are case-insensitive, so "authorization" has to match as well.
  return strcasecmp(name.c_str(), "Authorization") == 0 ||
         strcasecmp(name.c_str(), "Proxy-Authorization") == 0;
}

// The scheme of a credentials value and the mask: "Basic ********".
std::string Masked(const std::string& value) {
  // A value without a space has no scheme to set apart, so all of it is replaced.
  const std::size_t space = value.find(' ');
  return space == std::string::npos ? kMask : value.substr(0, space + 1) + kMask;
}

// text with its control characters escaped, and a line feed at the end
// when the text has none.
std::string Shown(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  AppendEscaped(out, text, EscapeStyle::kDocument);
  // Empty text still yields a line feed, so an empty request body shows as a blank line.
  if (out.empty() || out.back() != '\n') {
    out += '\n';
  }
  return out;
}

void Headers(const std::vector<std::pair<std::string, std::string>>& headers, const char* prefix,
             const SecretMask& mask, std::string& out) {
  for (const auto& [name, value] : headers) {
    const std::string shown = IsCredentials(name) ? Masked(value) : mask.Apply(value);
    out += prefix + Shown(mask.Apply(name) + ": " + shown);
  }
}

}  // namespace

std::string FormatExchange(const XMLRPCExchange& exchange, const SecretMask& mask) {
  std::string out = "> " + Shown(mask.Apply(exchange.requestLine));
  Headers(exchange.requestHeaders, "> ", mask, out);
  out += ">\n" + Shown(mask.Apply(exchange.requestBody));
  // Status 0 stands for no response, yet the lines below still run and write the lone "<".
  if (exchange.statusCode == 0) {
    out += "< no response\n";
  } else {
    out += "< status " + std::to_string(exchange.statusCode) + "\n";
  }
  Headers(exchange.responseHeaders, "< ", mask, out);
  out += "<\n";
  if (!exchange.responseBody.empty()) {
    out += Shown(mask.Apply(exchange.responseBody));
  }
  return out;
}

}  // namespace orvcall
