// What the tool tells of a response that is no XML-RPC: status, Content-Type
// and first line, quoted, bounded, escaped and with no secret shown.
#include "ResponseSummary.h"

#include <gtest/gtest.h>

#include <string>

#include "SecretMask.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCExchange;
using orvcall::DescribeResponse;
using orvcall::SecretMask;
using orvcall::SummarizeResponse;

XMLRPCExchange Response(int status, const std::string& body) {
  XMLRPCExchange exchange;
  exchange.statusCode = status;
  // The name is in lower case and second in the list, so the lookup has to ignore case and pass
  // over other headers. The description still says "Content-Type".
  exchange.responseHeaders = {{"Server", "x"}, {"content-type", "text/html; charset=utf-8"}};
  exchange.responseBody = body;
  return exchange;
}

// Runs both steps, summary and description, as one. The default mask knows no secret and changes
// nothing.
std::string Described(const XMLRPCExchange& exchange, const SecretMask& mask = SecretMask()) {
  return DescribeResponse(SummarizeResponse(exchange, mask));
}

TEST(ResponseSummary, TellsStatusContentTypeAndFirstLine) {
  // The first line is the first one that is not blank, so a body of white space counts as empty.
  // Control characters and quotes are escaped, which keeps a server's text from steering the
  // terminal or ending the quotation early.
  const struct {
    const char* name;
    std::string body;
    const char* shown;
  } cases[] = {
      {"a page", "<!DOCTYPE html>\n<html>", R"(first line "<!DOCTYPE html>")"},
      {"blank lines before it", "\r\n \t\n<html>\r\n", R"(first line "<html>")"},
      {"controls escaped", "bad\x1b]0;TITLE\x07\x1b[2J",
       R"(first line "bad\x1b]0;TITLE\x07\x1b[2J")"},
      {"quotes escaped", R"(say "hi")", R"(first line "say \"hi\"")"},
      {"nothing", "", "an empty body"},
      {"white space alone", " \r\n\n", "an empty body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Described(Response(200, c.body)),
              std::string(R"(status 200, Content-Type "text/html; charset=utf-8", )") + c.shown);
  }
}

TEST(ResponseSummary, SaysWhenThereIsNoContentType) {
  XMLRPCExchange exchange = Response(502, "Bad gateway");
  exchange.responseHeaders.clear();
  EXPECT_EQ(Described(exchange), R"(status 502, no Content-Type, first line "Bad gateway")");
}

TEST(ResponseSummary, CutsALongLineAfterItsQuotedCharacters) {
  // 63 ASCII characters and then two-byte ones: the cut falls between
  // characters, never inside one.
  const std::string line = std::string(63, 'a') + "\xc3\xb6\xc3\xb6\xc3\xb6";
  // The line has 66 characters, and the cut comes after the 64th, the first two-byte one. That is
  // 65 bytes, so a cut at 64 bytes would have split it.
  EXPECT_EQ(Described(Response(200, line)),
            R"(status 200, Content-Type "text/html; charset=utf-8", first line ")" +
                std::string(63, 'a') + "\xc3\xb6...\"");
  // A line of exactly the allowed length is shown whole and without "...", even though the body
  // goes on after it.
  const std::string exact(orvcall::kQuotedCharacters, 'b');
  EXPECT_EQ(Described(Response(200, exact + "\nmore")),
            R"(status 200, Content-Type "text/html; charset=utf-8", first line ")" + exact + "\"");
}

TEST(ResponseSummary, MasksSecretsBeforeCutting) {
  SecretMask mask;
  mask.AddText("t0ken-x9");
  // The blanks and "x " put the token at characters 63 to 70 of the raw line, across the bound of
  // 64. Cutting that line before masking would leave "t0", a piece that the mask no longer
  // recognises.
  const std::string text =
      Described(Response(200, std::string(60, ' ') + "x t0ken-x9 and more text"), mask);
  EXPECT_EQ(text.find("t0ken"), std::string::npos) << text;
  // Shows that the token was replaced; its absence alone could also mean that the text was cut
  // before it.
  EXPECT_NE(text.find("x ****"), std::string::npos) << text;
}

}  // namespace
