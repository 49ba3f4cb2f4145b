#include "ResponseSummary.h"

#include <strings.h>

#include <algorithm>

#include "TextEscapes.h"
#include "UTF8.h"

namespace orvcall {

namespace {

// The bytes of the first line that are kept and masked before it is cut:
// room for the quoted characters and for a secret that begins among them.
constexpr std::size_t kKeptBytes = 64 * 1024;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// text quoted and escaped, cut after kQuotedCharacters characters.
std::string Quoted(const std::string& text) {
  std::size_t end = 0;
  for (std::size_t count = 0; end < text.size() && count < kQuotedCharacters; ++count) {
    char32_t codePoint = 0;
    ReadCodePoint(text, end, codePoint);
  }
  std::string out;
  AppendEscaped(out, text.substr(0, end), EscapeStyle::kQuoted);
  if (end < text.size()) {
    out.insert(out.size() - 1, "...");
  }
  return out;
}

}  // namespace

ResponseSummary SummarizeResponse(const Orv_Net_XMLRPC::XMLRPCExchange& exchange,
                                  const SecretMask& mask) {
  ResponseSummary summary;
  summary.statusCode = exchange.statusCode;
  for (const auto& [name, value] : exchange.responseHeaders) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      summary.contentType = mask.Apply(value);
      break;
    }
  }
  const std::string& body = exchange.responseBody;
  std::size_t begin = 0;
  while (begin < body.size() && IsBlank(body[begin])) {
    ++begin;
  }
  summary.bodyEmpty = begin == body.size();
  std::size_t end = body.find_first_of("\r\n", begin);
  if (end == std::string::npos) {
    end = body.size();
  }
  summary.firstLine = mask.Apply(body.substr(begin, std::min(end - begin, kKeptBytes)));
  return summary;
}

std::string DescribeResponse(const ResponseSummary& summary) {
  std::string out = "status " + std::to_string(summary.statusCode) + ", ";
  out += summary.contentType ? "Content-Type " + Quoted(*summary.contentType) : "no Content-Type";
  out += summary.bodyEmpty ? ", an empty body" : ", first line " + Quoted(summary.firstLine);
  return out;
}

}  // namespace orvcall
