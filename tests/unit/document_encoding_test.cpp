// The character set of an XML text, from its byte-order mark, its
// declaration or the charset that came with it, and its conversion to
// UTF-8; the charset parameter of a Content-Type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/DocumentEncoding.h"

namespace {

using namespace Orv_Net_XMLRPC;
using namespace std::string_literals;
namespace msg = orvan::msg;

// The escape \xBC ends at the h, which is no hexadecimal digit; a letter from a to f in its place
// would be swallowed into the escape.
const std::string kUmlaut = "Windm\xC3\xBChle";  // in UTF-8

// Adds no line break after the declaration, and a row that expects a byte offset counts on its
// length: with us-ascii it is 41 bytes, the opening tags of Value add 15 and ab 2, so the byte
// 0xFC stands at offset 58, counted from 0.
std::string Declared(const std::string& encoding) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
}

std::string Value(const std::string& text) {
  return "<value><string>" + text + "</string></value>";
}

// Every other byte zero: ASCII text in UTF-16, low byte first.
std::string LowFirst(const std::string& ascii) {
  // Bytes up to 0xFF work as well, since Latin-1 matches the first 256 code points: 0xFC becomes
  // 0xFC 0x00, the UTF-16 unit of U+00FC.
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string HighFirst(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

// A row expects either a text or a message: with id 0 the call must return and expected is
// compared, with another id it must throw and inserts go into the message.
struct Row {
  const char* what;
  std::string text;
  std::string charset;  // as a Content-Type would give it
  // The text in UTF-8; with as-it-stands, the text itself.
  std::string expected;
  unsigned int id = 0;  // the message raised instead, with its inserts
  std::vector<std::string> inserts = {};
};

// Inserts come as one or as three. With another count at() throws std::out_of_range, so a row with
// a mistaken list fails instead of comparing against a half-filled message.
std::wstring Message(unsigned int id, const std::vector<std::string>& inserts) {
  return inserts.size() == 1
             ? orvan::FormatMessageById(id, {inserts[0]})
             : orvan::FormatMessageById(id, {inserts.at(0), inserts.at(1), inserts.at(2)});
}

// A marker, not a text: it asks that DocumentInUTF8 return a null pointer, meaning that the
// caller's own bytes stand unconverted.
const std::string kAsItStands = "(as it stands)";

// The rows fix the precedence: a byte-order mark beats a declaration, a declared encoding beats
// the charset, and with none of them the bytes pass unchecked, UTF-8 or not. Offsets in messages
// count the byte-order mark: after FF FE and the two bytes of the first character, the lone high
// surrogate stands at 4.
TEST(DocumentEncoding, TextsAreReadInTheSetTheyDeclare) {
  const std::string latin1 = Value("Windm\xFChle");
  // Literals with a zero byte inside need the s suffix, since a conversion from a plain literal
  // would stop there. The surrogate pair 3D D8 00 DE, low byte first, is D83D DE00, thus 0x10000 +
  // 0x3D * 0x400 + 0x200 = U+1F600, in UTF-8 F0 9F 98 80.
  const std::vector<Row> rows = {
      // Neither a declaration nor a charset: the bytes as they came.
      {"nothing declared", Value(kUmlaut), "", kAsItStands},
      {"nothing declared, not UTF-8", latin1, "", kAsItStands},
      {"a declaration without encoding", "<?xml version=\"1.0\"?>" + latin1, "", kAsItStands},
      {"UTF-8 declared", Declared("UTF-8") + latin1, "", kAsItStands},
      {"utf8 declared", Declared("utf8") + Value(kUmlaut), "", kAsItStands},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + Value(kUmlaut), "", kAsItStands},
      // The declaration.
      {"ISO-8859-1 declared", Declared("ISO-8859-1") + latin1, "",
       Declared("ISO-8859-1") + Value(kUmlaut)},
      {"latin1, single quotes, space around =, standalone",
       "<?xml version='1.0'  encoding = 'latin1' standalone='yes' ?>" + latin1, "",
       "<?xml version='1.0'  encoding = 'latin1' standalone='yes' ?>" + Value(kUmlaut)},
      {"a line break before the declaration", "\r\n" + Declared("iso-8859-1") + latin1, "",
       "\r\n" + Declared("iso-8859-1") + Value(kUmlaut)},
      {"a UTF-8 byte-order mark before a declaration", "\xEF\xBB\xBF" + Declared("latin1") + latin1,
       "latin1", kAsItStands},
      {"windows-1252", Declared("Windows-1252") + Value("\x80 \x93q\x94 \x81\xFC"), "",
       Declared("Windows-1252") + Value("\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC2\x81\xC3\xBC")},
      {"US-ASCII", Declared("US-ASCII") + Value("plain"), "",
       Declared("US-ASCII") + Value("plain")},
      // The charset alone, and both: the declaration wins.
      {"the charset alone", latin1, "ISO-8859-1", Value(kUmlaut)},
      {"the charset, a declaration without encoding", "<?xml version=\"1.0\"?>" + latin1, "cp1252",
       "<?xml version=\"1.0\"?>" + Value(kUmlaut)},
      {"UTF-8 declared, ISO-8859-1 in the charset", Declared("UTF-8") + Value(kUmlaut),
       "iso-8859-1", kAsItStands},
      {"ISO-8859-1 declared, UTF-8 in the charset", Declared("ISO-8859-1") + latin1, "utf-8",
       Declared("ISO-8859-1") + Value(kUmlaut)},
      {"a declaration that does not parse leaves the charset",
       "<?xml version=\"1.0\" encoding=latin1?>" + latin1, "utf-8", kAsItStands},
      // UTF-16: the byte-order mark decides, else the "<" it begins with.
      {"UTF-16 with the low byte first", "\xFF\xFE" + LowFirst("<a>W\xFCm</a>") + "=\xD8\x00\xDE"s,
       "", "<a>W\xC3\xBCm</a>\xF0\x9F\x98\x80"},
      {"UTF-16 with the high byte first", "\xFE\xFF" + HighFirst("<a>W\xFCm</a>"), "iso-8859-1",
       "<a>W\xC3\xBCm</a>"},
      {"UTF-16 and the HTTP client's zero byte", "\xFF\xFE" + LowFirst("<a/>") + '\0', "", "<a/>"},
      {"utf-16 in the charset, no byte-order mark", LowFirst("<a/>"), "UTF-16", "<a/>"},
      {"utf-16be in the charset, no byte-order mark", HighFirst("<a/>"), "utf-16be", "<a/>"},
      // Refused.
      {"a set the library does not read",
       Declared("Shift_JIS") + latin1,
       "",
       "",
       msg::kUnknownCharset,
       {"Shift_JIS"}},
      {"an unknown charset", latin1, "ISO-8859-15", "", msg::kUnknownCharset, {"ISO-8859-15"}},
      {"a long name, quoted bounded",
       Declared(std::string(100, 'x')) + latin1,
       "",
       "",
       msg::kUnknownCharset,
       {std::string(64, 'x') + "..."}},
      {"a byte beyond US-ASCII",
       Declared("us-ascii") + Value("ab\xFC"),
       "",
       "",
       msg::kNotInCharset,
       {"US-ASCII", "0xFC", "58"}},
      {"a lone high surrogate",
       "\xFF\xFE" + LowFirst("<") + "=\xD8" + LowFirst(">"),
       "",
       "",
       msg::kNotInCharset,
       {"UTF-16LE", "0x3D 0xD8 0x3E 0x00", "4"}},
      {"a lone low surrogate",
       "\xFE\xFF\xDC\x00"s,
       "",
       "",
       msg::kNotInCharset,
       {"UTF-16BE", "0xDC 0x00", "2"}},
      {"a surrogate at the end",
       "\xFE\xFF\xD8\x00"s,
       "",
       "",
       msg::kNotInCharset,
       {"UTF-16BE", "0xD8 0x00", "2"}},
      {"an odd byte at the end",
       "\xFE\xFF\x00<!"s,
       "",
       "",
       msg::kNotInCharset,
       {"UTF-16BE", "0x21", "4"}},
      {"UTF-16 declared in a text of single bytes",
       Declared("UTF-16") + Value("a"),
       "",
       "",
       msg::kNotUTF16,
       {"UTF-16"}},
      {"utf-16le in the charset, the high byte first",
       HighFirst("<a/>"),
       "utf-16le",
       "",
       msg::kNotUTF16,
       {"utf-16le"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Filled beforehand, so that a conversion which appends to the buffer rather than replacing
    // its content fails the comparison below.
    std::string converted = "left over";
    try {
      // The size goes along because UTF-16 texts hold zero bytes, at which a C string would end.
      const char* text = DocumentInUTF8(row.text.data(), row.text.size(), row.charset, converted);
      EXPECT_EQ(row.id, 0u) << "no exception";
      if (row.expected == kAsItStands) {
        EXPECT_EQ(text, nullptr);
      } else {
        ASSERT_NE(text, nullptr);
        // Compares the pointers, not the characters: the returned text must lie in the caller's
        // buffer, so it is valid only as long as converted is left alone.
        EXPECT_EQ(text, converted.c_str());
        EXPECT_EQ(converted, row.expected);
      }
    } catch (const orvan::COrvException& e) {
      // Has to be fatal: a row that expects no message has no inserts, and Message would throw
      // std::out_of_range out of this handler.
      ASSERT_NE(row.id, 0u) << orvan::ToNarrow(e.GetMessage());
      EXPECT_EQ(e.GetMessage(), Message(row.id, row.inserts));
    }
  }
}

TEST(DocumentEncoding, TheCharsetOfAContentType) {
  // The parameter's name matches in either case but only whole, so charsets gives nothing, while
  // the value keeps its case and loses the blanks and quotes around it. What precedes the first
  // semicolon is the media type, so charset=latin1 there yields an empty string.
  const struct {
    const char* contentType;
    const char* charset;
  } rows[] = {
      {"text/xml", ""},
      {"text/xml;charset=UTF-8", "UTF-8"},
      {"text/xml; CharSet = latin1 ", "latin1"},
      {"text/xml; format=flowed; charset=windows-1252; q=1", "windows-1252"},
      {"text/xml; charset=\"iso-8859-1\"; x=y", "iso-8859-1"},
      {"text/xml; charset=\"unclosed", "unclosed"},
      {"text/xml; charsets=utf-8", ""},
      {"text/xml; no-value; charset=us-ascii", "us-ascii"},
      {"charset=latin1", ""},
      {"text/xml; charset=", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.contentType);
    EXPECT_EQ(CharsetOfContentType(row.contentType), row.charset);
  }
}

}  // namespace
