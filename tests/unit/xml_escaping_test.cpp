// Escaping element text: the characters that a text cannot hold as it
// stands are written as references, everything else byte for byte, and the
// text reads back as it was; a text that XML cannot carry is refused at its
// first character that XML does not allow or byte that is not UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xmlrpc/encoding/XMLEscaping.h"
#include "xmlrpc/encoding/XMLText.h"

namespace {

using Orv_Net_XMLRPC::AppendEscapedText;
using Orv_Net_XMLRPC::kWholeText;
using Orv_Net_XMLRPC::ParseXMLText;
using Orv_Net_XMLRPC::ShownEscapedText;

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

// The escape of text, which must be written whole.
std::string Escape(const std::string& text) {
  std::string out;
  EXPECT_EQ(AppendEscapedText(out, text), kWholeText) << '"' << text << '"';
  return out;
}

TEST(EscapeXMLText, ReplacesTheMarkupCharactersAndCarriageReturnsOnly) {
  EXPECT_EQ(Escape("a&b<c>d\"e'f\tg\nh\ri"), "a&amp;b&lt;c&gt;d\"e'f\tg\nh&#13;i");
  EXPECT_EQ(Escape(""), "");
  const std::string original = "x &amp; <y> & z\r\n";
  const std::string element = "<string>" + Escape(original) + "</string>";
  EXPECT_EQ(ParseXMLText(element.c_str()).get_child("string").data(), original);
  EXPECT_EQ(Escape("\xC3\xBC&&<<>>\x26\r\x0d\xE2\x82\xAC"),
            "\xC3\xBC&amp;&amp;&lt;&lt;&gt;&gt;&amp;&#13;&#13;\xE2\x82\xAC");
}

// Plain runs are skipped a block of bytes at a time: an escaped character at
// any offset of the first or a later block, next to another, or in the last
// bytes must still be found, and a neighbour byte must not be.
TEST(EscapeXMLText, FindsEscapedCharactersAtEveryOffset) {
  const std::vector<std::pair<char, char>> rows = {
      {'&', '\''}, {'<', '='}, {'>', '?'}, {'\r', 'M'}};
  for (const auto& [markup, neighbour] : rows) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, neighbour);
        text[at] = markup;
        std::string expected;
        for (const char c : text) {
          expected += Escaped(c);
        }
        ASSERT_EQ(Escape(text), expected) << "length " << length << ", at " << at;
      }
    }
  }
}

// What XML 1.0 cannot carry, and its neighbours that it can, each put at
// every offset of the first blocks, among ASCII and among text of two-byte
// characters, and at the end of the text (where a sequence is cut short).
TEST(EscapeXMLText, RefusesWhatXMLCannotCarryAtItsFirstByte) {
  std::vector<std::string> refused;
  for (char c = 0; c < 0x20; ++c) {
    if (c != '\t' && c != '\n' && c != '\r') {
      refused.emplace_back(1, c);
    }
  }
  const std::vector<std::string> more = {
      "\xEF\xBF\xBE",
      "\xEF\xBF\xBF",  // U+FFFE, U+FFFF
      "\x80",
      "\xBF",
      "\xFE",
      "\xFF",
      "\xF8\x88\x80\x80\x80",  // no sequence begins
      "\xC0\x80",
      "\xC1\xBF",
      "\xE0\x80\x80",
      "\xE0\x9F\xBF",      // overlong
      "\xF0\x8F\xBF\xBF",  //
      "\xED\xA0\x80",
      "\xED\xBF\xBF",  // surrogates
      "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",  // past U+10FFFF
      "\xC3",
      "\xE2\x82",
      "\xF0\x9F\x98",
      "\xC3"
      "a",
      "\xE2\x82"
      "a",  // cut short
  };
  refused.insert(refused.end(), more.begin(), more.end());
  for (const std::string& bad : refused) {
    for (const std::string& filler : {std::string("a"), std::string("\xC3\xBC")}) {
      for (std::size_t before = 0; before <= 20; ++before) {
        std::string text;
        for (std::size_t i = 0; i < before; ++i) {
          text += filler;
        }
        const std::size_t at = text.size();
        text += bad;
        for (const std::string& after : {std::string(), std::string(20, 'z')}) {
          std::string out;
          ASSERT_EQ(AppendEscapedText(out, text + after), at)
              << ShownEscapedText(text + after) << ", at " << at;
        }
      }
    }
  }
}

TEST(EscapeXMLText, TakesTheNeighboursOfWhatItRefuses) {
  const std::vector<std::string> accepted = {
      "\t",
      "\n",
      " ",
      "\x7F",  // controls that XML allows, DEL
      "\xC2\x80",
      "\xDF\xBF",  // U+0080, U+07FF
      "\xE0\xA0\x80",
      "\xED\x9F\xBF",  // U+0800, U+D7FF
      "\xEE\x80\x80",
      "\xEF\xBF\xBD",  // U+E000, U+FFFD
      "\xF0\x90\x80\x80",
      "\xF0\x9F\x98\x80",  // U+10000, U+1F600
      "\xF3\xBF\xBF\xBE",
      "\xF4\x8F\xBF\xBF",  // U+FFFFE, U+10FFFF
  };
  for (const std::string& good : accepted) {
    for (std::size_t before = 0; before <= 20; ++before) {
      const std::string text = std::string(before, 'a') + good + good + std::string(17, 'z');
      ASSERT_EQ(Escape(text), text) << ShownEscapedText(text);
    }
  }
}

TEST(EscapeXMLText, AMessageShowsTheFirst64CharactersReadably) {
  EXPECT_EQ(ShownEscapedText(""), "");
  EXPECT_EQ(ShownEscapedText(std::string("a\0\t\x1b\x7f\xC3\xBC\xFF\xEF\xBF\xBE", 11)),
            "a\\x00\\x09\\x1B\\x7F\xC3\xBC\\xFF\\xEF\\xBF\\xBE");
  std::string long64;
  for (int i = 0; i < 64; ++i) {
    long64 += "\xC3\xBC";
  }
  EXPECT_EQ(ShownEscapedText(long64), long64);
  EXPECT_EQ(ShownEscapedText(long64 + "x"), long64 + "...");
}

}  // namespace
