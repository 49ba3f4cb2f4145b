// What --verbose prints of an exchange: its parts in order, and no secret
// of the SecretMask, no credentials and no control character of a server's
// in any of them.
#include "ExchangePrinter.h"

#include <gtest/gtest.h>

#include <string>

#include "SecretMask.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCExchange;
using Orv_Net_XMLRPC::XMLRPCTextSettings;
using Orv_Net_XMLRPC::XMLRPCValue;
using orvcall::FormatExchange;
using orvcall::SecretMask;

// Exchange builds a POST with two fixed headers and status 200, and leaves the two bodies to the
// caller. Each test adjusts what it needs, such as headers or the status, and passes the exchange
// with a SecretMask to FormatExchange, whose text is then compared whole or searched for pieces.
// The mask has to hold its secrets before that call. Most tests pass an empty one, so what they
// find hidden or escaped does not depend on registered secrets.
XMLRPCExchange Exchange(const std::string& requestBody, const std::string& responseBody) {
  XMLRPCExchange exchange;
  exchange.requestLine = "POST /RPC2 HTTP/1.1";
  exchange.requestHeaders = {{"Accept", "text/xml"}, {"Content-Type", "text/xml"}};
  exchange.requestBody = requestBody;
  exchange.statusCode = 200;
  exchange.responseBody = responseBody;
  return exchange;
}

// Bodies stand without a ">" or "<" prefix, and a bare prefix line separates them from the
// headers. The request body has no line feed at its end and the response body has one, yet both
// are printed with exactly one.
TEST(ExchangePrinter, PrintsEachPartInOrder) {
  XMLRPCExchange exchange = Exchange("<methodCall/>", "<methodResponse/>\n");
  exchange.responseHeaders = {{"Content-Length", "18"}};
  EXPECT_EQ(FormatExchange(exchange, SecretMask()),
            "> POST /RPC2 HTTP/1.1\n"
            "> Accept: text/xml\n"
            "> Content-Type: text/xml\n"
            ">\n"
            "<methodCall/>\n"
            "< status 200\n"
            "< Content-Length: 18\n"
            "<\n"
            "<methodResponse/>\n");
}

TEST(ExchangePrinter, SaysWhenNoResponseCame) {
  XMLRPCExchange exchange = Exchange("<methodCall/>", "");
  // Status 0 stands for an exchange without a response; the empty body then adds no line after the
  // bare "<".
  exchange.statusCode = 0;
  const std::string text = FormatExchange(exchange, SecretMask());
  const std::string end = "<methodCall/>\n< no response\n<\n";
  // Without this check a shorter text would make the unsigned subtraction below wrap round, and
  // substr would throw.
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

// Header names match in any letter case. The word before the space is kept as the scheme, so
// "Bearer abc" shows as "Bearer ********"; a value without a space, such as "opaque", is masked
// whole.
TEST(ExchangePrinter, MasksCredentialsHeadersAfterTheirScheme) {
  XMLRPCExchange exchange = Exchange("", "");
  exchange.requestHeaders = {{"Authorization", "Basic bWU6c2VjcmV0"},
                             {"proxy-authorization", "Bearer abc"},
                             {"AUTHORIZATION", "opaque"}};
  const std::string text = FormatExchange(exchange, SecretMask());
  EXPECT_NE(text.find("> Authorization: Basic ********\n"), std::string::npos) << text;
  EXPECT_NE(text.find("> proxy-authorization: Bearer ********\n"), std::string::npos) << text;
  EXPECT_NE(text.find("> AUTHORIZATION: ********\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("bWU6c2VjcmV0"), std::string::npos) << text;
}

TEST(ExchangePrinter, ShowsControlCharactersEscaped) {
  // The length 8 is given because the text ends in a NUL, which a plain C string would drop. The
  // line feed stays a line break, while the CR before it is shown as \x0d.
  const std::string text =
      FormatExchange(Exchange("a\tb\n", std::string("\x1b[2J\r\n\x7f\0", 8)), SecretMask());
  EXPECT_NE(text.find("<\n\\x1b[2J\\x0d\n\\x7f\\x00\n"), std::string::npos) << text;
}

struct MaskCase {
  const char* name;
  // Decides which way the case fills its mask: AddValue when it holds something, AddText when it
  // is empty.
  XMLRPCValue secret;  // an env: parameter; empty: the text below
  std::string text;    // a password or token
  std::string request;
  std::string response;
  std::string shownRequest;
  std::string shownResponse;
};

// A text is masked both raw and XML-escaped, so "pa<ss" also disappears as "pa&lt;ss". An int is
// masked only as a complete element: 41 goes from <int>41</int>, but 141 keeps its digits. A
// struct is masked as a whole, and its strings also where they occur alone.
TEST(ExchangePrinter, MasksEverySecretWhereverItOccurs) {
  XMLRPCValue structSecret;
  // The "&" makes the written form, t0k&amp;n, differ from the value, so the response below tests
  // the escaped form of a member.
  structSecret["token"] = XMLRPCValue(std::string("t0k&n"));
  structSecret["n"] = XMLRPCValue(7);
  const MaskCase cases[] = {
      {"a password in both documents", XMLRPCValue(), "pa<ss", "<string>pa&lt;ss</string>",
       "echo pa<ss pa&lt;ss", "<string>********</string>", "echo ******** ********"},
      {"a string parameter, echoed back", XMLRPCValue(std::string("s3cret")), "",
       "<param><value><string>s3cret</string></value></param>",
       "<value><string>s3cret</string></value>",
       "<param><value><string>********</string></value></param>",
       "<value><string>********</string></value>"},
      {"an int parameter, as its element", XMLRPCValue(41), "",
       "<value><int>41</int></value><value><int>141</int></value>", "<int>41</int>",
       "<value><int>********</int></value><value><int>141</int></value>", "<int>********</int>"},
      {"a struct parameter, whole and by its strings", structSecret, "",
       "<value>" + structSecret.ToXML() + "</value>",
       "<member><name>token</name>\n<value><string>t0k&amp;n</string></value></member>",
       "<value><struct>********</struct></value>",
       "<member><name>token</name>\n<value><string>********</string></value></member>"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new mask for each case keeps one case's secrets from hiding text in the next.
    SecretMask mask;
    if (c.secret.IsEmpty()) {
      mask.AddText(c.text);
    } else {
      mask.AddValue(c.secret, XMLRPCTextSettings());
    }
    const std::string text = FormatExchange(Exchange(c.request, c.response), mask);
    // The bare ">" line before and the status line after pin the whole request body, so a leftover
    // on either side of a mask fails too.
    EXPECT_NE(text.find(">\n" + c.shownRequest + "\n< status 200\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<\n" + c.shownResponse + "\n"), std::string::npos) << text;
  }
}

}  // namespace
