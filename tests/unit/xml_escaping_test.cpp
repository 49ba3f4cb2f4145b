// Escaping element text: the characters that a text cannot hold as it
// stands are written as references, everything else byte for byte, and the
// text reads back as it was.
#include <gtest/gtest.h>

#include <string>

#include "xmlrpc/encoding/XMLEscaping.h"
#include "xmlrpc/encoding/XMLText.h"

namespace {

using Orv_Net_XMLRPC::EscapeXMLText;
using Orv_Net_XMLRPC::ParseXMLText;

std::string Escaped(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\r':
      return "&#13;";
    default:
      return std::string(1, c);
  }
}

TEST(EscapeXMLText, ReplacesTheMarkupCharactersAndCarriageReturnsOnly) {
  EXPECT_EQ(EscapeXMLText("a&b<c>d\"e'f\tg\nh\ri"), "a&amp;b&lt;c&gt;d\"e'f\tg\nh&#13;i");
  EXPECT_EQ(EscapeXMLText(""), "");
  const std::string original = "x &amp; <y> & z\r\n";
  const std::string element = "<string>" + EscapeXMLText(original) + "</string>";
  EXPECT_EQ(ParseXMLText(element.c_str()).get_child("string").data(), original);
}

// Plain runs are skipped a block of bytes at a time: an escaped character at
// any offset of the first or a later block, next to another, or in the last
// bytes must still be found, and bytes that differ from one in one bit must
// not be.
TEST(EscapeXMLText, FindsEscapedCharactersAtEveryOffset) {
  for (const char markup : {'&', '<', '>', '\r'}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, static_cast<char>(markup ^ 1));
        text[at] = markup;
        std::string expected;
        for (const char c : text) {
          expected += Escaped(c);
        }
        ASSERT_EQ(EscapeXMLText(text), expected) << "length " << length << ", at " << at;
      }
    }
  }
  EXPECT_EQ(EscapeXMLText("\x80\xff&&<<>>\x26\r\x0d"),
            "\x80\xff&amp;&amp;&lt;&lt;&gt;&gt;&amp;&#13;&#13;");
}

}  // namespace
