// The tool's JSON reader: what each text reads as, and where and why a text
// that it refuses is refused.
#include "JSONReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Orv_Net_XMLRPC::XMLRPCTextSettings;
using Orv_Net_XMLRPC::XMLRPCValue;
using orvcall::JSONError;
using orvcall::ReadJSON;

// Compares by XML because that shows the type along with the value: 1 as an int, an i8 or a double
// gives three different texts.
std::string XML(const XMLRPCValue& value) {
  XMLRPCTextSettings settings;
  settings.extensions = true;  // i8 is written as <i8>
  return value.ToXML(settings);
}

struct ReadCase {
  const char* name;
  std::string text;
  std::string xml;
};

TEST(JSONReader, ReadsEachKind) {
  const ReadCase cases[] = {
      {"object, members by name", R"({"b": [1, "x"], "a": {}})",
       "<struct><member><name>a</name><value><struct></struct></value></member>"
       "<member><name>b</name><value><array><data><value><int>1</int></value>"
       "<value><string>x</string></value></data></array></value></member></struct>"},
      {"empty array", " [ ] ", "<array><data></data></array>"},
      {"booleans", "[true,false]",
       "<array><data><value><boolean>1</boolean></value><value><boolean>0</boolean></value>"
       "</data></array>"},
      {"int at its bounds", "[-2147483648, 2147483647]",
       "<array><data><value><int>-2147483648</int></value><value><int>2147483647</int></value>"
       "</data></array>"},
      {"i8 beyond 32 bits", "2147483648", "<i8>2147483648</i8>"},
      {"i8 at its bound", "-9223372036854775808", "<i8>-9223372036854775808</i8>"},
      {"minus zero is an int", "-0", "<int>0</int>"},
      {"fraction", "2.5", "<double>2.500000</double>"},
      {"exponent", "1E2", "<double>100.000000</double>"},
      {"negative exponent", "25e-1", "<double>2.500000</double>"},
      {"escapes", R"("\"\\\/\n\r\t")", "<string>\"\\/\n&#13;\t</string>"},
      {"\\u escapes, a pair among them", R"("\u00e9\u20AC\ud83d\ude00")",
       "<string>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</string>"},
      {"UTF-8 as it stands", "\"gr\xc3\xbc\xc3\x9f\"", "<string>gr\xc3\xbc\xc3\x9f</string>"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XML(ReadJSON(c.text)), c.xml);
  }
}

// Control characters, which XML cannot carry, are read all the same: the
// call then refuses them with the library's message.
TEST(JSONReader, KeepsControlCharactersInAString) {
  // The length 3 is given because a string made from the bare literal would end at the NUL. The
  // values are compared directly, as there is no XML to compare.
  EXPECT_TRUE(ReadJSON(R"("a\u0000b")") == XMLRPCValue(std::string("a\0b", 3)));
  EXPECT_TRUE(ReadJSON(R"("\b\f\u001b")") == XMLRPCValue(std::string("\b\f\x1b")));
}

struct ErrorCase {
  const char* name;
  std::string text;
  // Line and column count from 1, so an error at the very start is at 1, 1.
  unsigned long line;
  unsigned long column;
  // Compared as a prefix, so the reader may add detail after it without breaking the test.
  std::string problem;  // the beginning of it
};

TEST(JSONReader, RefusesWithLineAndColumn) {
  // Opens as many arrays as are allowed; one more bracket is then the first that is refused, at
  // column kMaxJSONDepth + 1.
  const std::string deepest(orvcall::kMaxJSONDepth, '[');
  // The position is where the trouble begins, not where the reader noticed it: a name given twice
  // is reported at the opening quote of the second one, column 8 in {"a":1,"a":2}, and a number
  // out of range at its first character. What is missing at the end is reported one past the last
  // character. Columns count characters and not bytes: after two two-byte letters in quotes and a
  // blank, x is at column 6, though it is the eighth byte.
  const ErrorCase cases[] = {
      {"nothing", "", 1, 1, "expected a value, found the end"},
      {"white space alone", " \n ", 2, 2, "expected a value, found the end"},
      {"a word", "nil", 1, 1, "expected a value"},
      {"null", "[1, null]", 1, 5, "null has no XML-RPC value"},
      {"an open object", "{", 1, 2, "expected a member name"},
      {"a name without quotes", "{a:1}", 1, 2, "expected a member name"},
      {"no colon", R"({"a" 1})", 1, 6, "expected ':'"},
      {"a trailing comma in an object", R"({"a":1,})", 1, 8, "expected a member name"},
      {"a trailing comma in an array", "[1,]", 1, 4, "expected a value"},
      {"a missing comma", "[1 2]", 1, 4, "expected ',' or ']'"},
      {"an unclosed array", "[1", 1, 3, "expected ',' or ']'"},
      {"a name given twice", R"({"a":1,"a":2})", 1, 8, "a member name appears twice"},
      {"a NUL in a name", R"({"a\u0000":1})", 1, 2, "a member name holds a NUL"},
      {"text after the value", "[1] 2", 1, 5, "text after the value"},
      {"a leading zero", "012", 1, 2, "a number with a leading zero"},
      {"a lone minus", "-", 1, 2, "expected a digit"},
      {"no digit after the point", "1.", 1, 3, "expected a digit after the decimal point"},
      {"no digit in the exponent", "1e+", 1, 4, "expected a digit in the exponent"},
      {"a plus sign", "+1", 1, 1, "expected a value"},
      {"beyond 64 bits", "[9223372036854775808]", 1, 2, "a whole number beyond the 64-bit"},
      {"beyond a double", "1e400", 1, 1, "a number that a double cannot hold"},
      {"nearer 0 than a double", "1e-400", 1, 1, "a number that a double cannot hold"},
      {"an unclosed string", R"("abc)", 1, 5, "a string without its closing quote"},
      {"a backslash at the end", R"("abc\)", 1, 5, "a string without its closing quote"},
      {"an unknown escape", R"("a\x")", 1, 3, "an unknown escape"},
      {"a short \\u escape", R"("\u12")", 1, 6, "expected four hex digits"},
      {"a lone high surrogate", R"("\ud83d")", 1, 2, "a \\u escape of a high surrogate"},
      {"a high surrogate before another", R"("\ud83d\u0041")", 1, 2,
       "a \\u escape of a high surrogate"},
      {"a lone low surrogate", R"("\ude00")", 1, 2, "a \\u escape of a low surrogate"},
      {"a raw line feed in a string", "\"a\nb\"", 1, 3, "a control character in a string"},
      {"a byte that is no UTF-8", "\"a\xff\"", 1, 3, "text that is not UTF-8"},
      {"an overlong form", "\"\xc0\xaf\"", 1, 2, "text that is not UTF-8"},
      {"a UTF-8 surrogate", "\"\xed\xa0\x80\"", 1, 2, "text that is not UTF-8"},
      {"a sequence cut short", "\"\xe2\x82\"", 1, 2, "text that is not UTF-8"},
      {"columns count characters", "\"\xc3\xa9\xc3\xa9\" x", 1, 6, "text after the value"},
      {"lines count from the first", "[\n  1,\n  x]", 3, 3, "expected a value"},
      {"too deep", deepest + "[", 1, orvcall::kMaxJSONDepth + 1, "objects and arrays nested"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadJSON(c.text);
      // Reached only when the reader accepted the text. The failure does not end the test, so the
      // other rows still run.
      ADD_FAILURE() << "read without error";
    } catch (const JSONError& e) {
      EXPECT_EQ(e.Line(), c.line);
      EXPECT_EQ(e.Column(), c.column);
      // Looks at just the first characters, as many as the row gives, and prints the full text on
      // a mismatch.
      EXPECT_EQ(e.Problem().compare(0, c.problem.size(), c.problem), 0) << e.Problem();
      // The text of what() must be made of the same line, column and problem that the three
      // accessors give.
      EXPECT_EQ(std::string(e.what()), "line " + std::to_string(c.line) + ", column " +
                                           std::to_string(c.column) + ": " + e.Problem());
    }
  }
}

TEST(JSONReader, ReadsTheDeepestNesting) {
  const unsigned int depth = orvcall::kMaxJSONDepth;
  XMLRPCValue value = ReadJSON(std::string(depth, '[') + std::string(depth, ']'));
  unsigned int levels = 1;
  // Goes down one array at a time, as each holds one element, and stops at the innermost, which is
  // empty. The count starts at 1 for the outermost: "[[]]" would give 2.
  for (XMLRPCValue* at = &value; at->Length() == 1; at = &(*at)[0u]) {
    ++levels;
  }
  EXPECT_EQ(levels, depth);
}

TEST(JSONReader, CountsLinesFromTheGivenOne) {
  try {
    // The second argument is the number given to the first line of the text, for a text that
    // begins further down in its source. It shifts the line but not the column: x is still at 4.
    ReadJSON("{} x", 7);
    ADD_FAILURE() << "read without error";
  } catch (const JSONError& e) {
    EXPECT_EQ(std::string(e.what()), "line 7, column 4: text after the value");
  }
}

}  // namespace
