// The XML-RPC text of values: what each kind writes, how each reader takes
// odd input, dispatch on the type element, structs and arrays with their
// member and element rules, nesting bounds, round trips, and a fuzz-style
// loop of hostile texts.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ExceptionAssertions.h"
#include "ValueTestSupport.h"
#include "errors/COrvException.h"
#include "frame/MessageIds.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/ReparsingReader.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/XMLEscaping.h"
#include "xmlrpc/encoding/XMLText.h"
#include "xmlrpc/value/ValueKinds.h"

namespace {

namespace msg = orvan::msg;
using namespace Orv_Net_XMLRPC;
using Bytes = std::vector<unsigned char>;

using orvtest::MakeTime;

// Reads with the default settings into a fresh value. An exception from FromXML goes on to the
// caller, which the raising tests below rely on.
XMLRPCValue Read(const std::string& text) {
  XMLRPCValue v;
  v.FromXML(text.c_str());
  return v;
}

// The value is built from "" so that it already holds a string when the reference to that string
// is taken. The assignment then replaces the content in place, whatever white space or line ends
// it has.
XMLRPCValue Text(const std::string& text) {
  XMLRPCValue v("");
  static_cast<std::string&>(v) = text;
  return v;
}

// A date-time with a zone and fractional seconds beside its fields.
XMLRPCValue Zoned(const struct tm& fields, const std::string& zone,
                  const std::string& fraction = "") {
  XMLRPCValue v(fields);
  v.SetFractionalSeconds(fraction);
  v.SetTimeZone(zone);
  return v;
}

// Comes from text, since an array built with AddElement holds at least one element.
XMLRPCValue EmptyArray() {
  return Read("<array><data/></array>");
}

XMLRPCValue EmptyStruct() {
  return Read("<struct/>");
}

// levels of arrays around an int, or of structs and arrays in turn.
std::string NestedText(int levels, bool alternate) {
  // Level 0 is the outermost. With alternate set the even levels are structs, so two levels give a
  // struct whose member m holds an array, and the int stands inside that.
  auto isStruct = [alternate](int level) { return alternate && level % 2 == 0; };
  std::string text;
  for (int i = 0; i < levels; ++i) {
    text += isStruct(i) ? "<struct><member><name>m</name><value>" : "<array><data><value>";
  }
  text += "<int>1</int>";
  // Closing runs from the innermost level outwards and asks isStruct the same question as the
  // opening loop, so the end tags match in kind and order.
  for (int i = levels - 1; i >= 0; --i) {
    text += isStruct(i) ? "</value></member></struct>" : "</value></data></array>";
  }
  return text;
}

// Pins the written text character by character. A carriage return goes out as &#13; because an XML
// reader turns a raw \r\n into \n, and the string would come back changed. A quote stays as it is,
// since the text stands in element content and not in an attribute.
TEST(ScalarWriting, TheExactTextOfEachKind) {
  struct tm late = MakeTime(1998, 7, 17, 14, 8, 55);
  // Time fields of -1 mark a date without a time, and the writer then leaves out the T and
  // everything after it.
  struct tm dateOnly = MakeTime(1998, 7, 17, -1, -1, -1);
  struct tm year999 = MakeTime(999, 1, 2, 3, 4, 5);
  struct tm huge = MakeTime(1998, 7, 17, 0, 0, 0);
  // Both fields need more than an int once the writer adds its offsets: 2147483647 + 1900 gives
  // 2147485547 and 2147483647 + 1 gives 2147483648. The expected text is these two numbers
  // followed by day 17.
  huge.tm_year = INT_MAX;
  huge.tm_mon = INT_MAX;
  const struct {
    const char* name;
    XMLRPCValue value;
    const char* text;
  } cases[] = {
      {"negative int", XMLRPCValue(-7), "<int>-7</int>"},
      {"smallest int", XMLRPCValue(INT_MIN), "<int>-2147483648</int>"},
      {"true", XMLRPCValue(true), "<boolean>1</boolean>"},
      {"false", XMLRPCValue(false), "<boolean>0</boolean>"},
      {"markup in a string", XMLRPCValue("a&b<c>d\"e"), "<string>a&amp;b&lt;c&gt;d\"e</string>"},
      {"empty string", XMLRPCValue(""), "<string></string>"},
      {"white space and line ends in a string", Text(" a\tb\r\nc "),
       "<string> a\tb&#13;\nc </string>"},
      {"double", XMLRPCValue(2.5), "<double>2.500000</double>"},
      {"large double", XMLRPCValue(1e20), "<double>100000000000000000000.000000</double>"},
      {"date-time", XMLRPCValue(late), "<dateTime.iso8601>19980717T14:08:55</dateTime.iso8601>"},
      {"date only", XMLRPCValue(dateOnly), "<dateTime.iso8601>19980717</dateTime.iso8601>"},
      {"year 999", XMLRPCValue(year999), "<dateTime.iso8601>09990102T03:04:05</dateTime.iso8601>"},
      {"fields beyond int", XMLRPCValue(huge),
       "<dateTime.iso8601>21474855472147483648"
       "17T00:00:00</dateTime.iso8601>"},
      {"bytes", XMLRPCValue(Bytes{'a', 'b', 'c'}), "<base64>YWJj</base64>"},
      {"no bytes", XMLRPCValue(Bytes{}), "<base64></base64>"},
      {"empty value", XMLRPCValue(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.ToXML(), c.text);
  }
}

// Each zone form and fractional seconds read, are handed out, and are
// written back as they were written; the fields are those of the text
// without them.
TEST(DateTimeText, ZonesAndFractionsComeBackAsWritten) {
  const std::string manyDigits(1000, '7');
  const struct {
    std::string text;
    std::size_t fieldsLength;
    std::string fraction;
    std::string zone;
  } cases[] = {
      {"19980717T14:08:55Z", 17, "", "Z"},
      {"19980717T14:08:55+01:00", 17, "", "+01:00"},
      {"19980717T14:08:55+0100", 17, "", "+0100"},
      {"19980717T14:08:55-05:30", 17, "", "-05:30"},
      {"19980717T14:08:55-0000", 17, "", "-0000"},
      {"19980717T14:08:55.25", 17, "25", ""},
      {"19980717T14:08:55.500", 17, "500", ""},
      {"19980717T14:08:55.123456789-08:00", 17, "123456789", "-08:00"},
      {"19980717T14:08:55." + manyDigits + "Z", 17, manyDigits, "Z"},
      {"19980717Z", 8, "", "Z"},
      {"19980717+0100", 8, "", "+0100"},
      {"00000000T00:00:00Z", 17, "", "Z"},  // WordPress's zero date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::string text = "<dateTime.iso8601>" + c.text + "</dateTime.iso8601>";
    XMLRPCValue v = Read(text);
    EXPECT_EQ(v.GetFractionalSeconds(), c.fraction);
    EXPECT_EQ(v.GetTimeZone(), c.zone);
    EXPECT_EQ(v.ToXML(), text);
    EXPECT_EQ(Read(v.ToXML()), v);
    const XMLRPCValue copy(v);
    EXPECT_EQ(copy.ToXML(), text);
    const XMLRPCValue bare =
        Read("<dateTime.iso8601>" + c.text.substr(0, c.fieldsLength) + "</dateTime.iso8601>");
    EXPECT_TRUE(bare == static_cast<struct tm&>(v));
  }
}

TEST(DateTimeText, SettersCheckTheZoneAndTheFraction) {
  XMLRPCValue v(MakeTime(1998, 7, 17, 14, 8, 55));
  const auto written = [&v] {
    const std::string text = v.ToXML();
    return text.substr(18, text.size() - 18 - 19);
  };
  v.SetFractionalSeconds("25");
  v.SetTimeZone("+0100");
  EXPECT_EQ(written(), "19980717T14:08:55.25+0100");
  v.SetTimeZone("");
  EXPECT_EQ(written(), "19980717T14:08:55.25");
  v.SetTimeZone("-05:00");
  v.SetFractionalSeconds("");
  EXPECT_EQ(written(), "19980717T14:08:55-05:00");
  for (const char* zone :
       {"z", "+01", "+1:00", "01:00", "+01:00 ", "Z+01:00", "+01:000", "UTC", "+01:0", "-"}) {
    SCOPED_TRACE(zone);
    EXPECT_RAISES_MESSAGE(v.SetTimeZone(zone), msg::kTimeZoneInvalid);
  }
  for (const char* fraction : {".5", "5a", " 5", "-5", "5Z"}) {
    SCOPED_TRACE(fraction);
    EXPECT_RAISES_MESSAGE(v.SetFractionalSeconds(fraction), msg::kFractionInvalid);
  }
  EXPECT_EQ(written(), "19980717T14:08:55-05:00");  // left as it was

  // A date alone takes a zone, never a fraction; nor is one written when
  // the time of day is taken away after it was set.
  XMLRPCValue date(MakeTime(1998, 7, 17, -1, -1, -1));
  EXPECT_RAISES_MESSAGE(date.SetFractionalSeconds("5"), msg::kFractionWithoutTime);
  date.SetTimeZone("Z");
  EXPECT_EQ(date.ToXML(), "<dateTime.iso8601>19980717Z</dateTime.iso8601>");
  v.SetFractionalSeconds("5");
  static_cast<struct tm&>(v).tm_hour = -1;
  EXPECT_RAISES_MESSAGE(v.ToXML(), msg::kFractionWithoutTime);

  // A struct tm's own zone fields are not a zone of the value.
  struct tm local = MakeTime(1998, 7, 17, 14, 8, 55);
  local.tm_gmtoff = 3600;
  local.tm_zone = "CET";
  const XMLRPCValue fromLocal(local);
  EXPECT_EQ(fromLocal.GetTimeZone(), "");
  EXPECT_EQ(fromLocal.ToXML(), "<dateTime.iso8601>19980717T14:08:55</dateTime.iso8601>");
}

// One text and the value it must equal. The expected value is compared whole, so its kind counts
// as well as its content.
struct ReadRow {
  const char* text;
  XMLRPCValue expected;
};

// Odd inputs of each kind and what they read as.
std::vector<ReadRow> OddInputsOfEachKind() {
  return {
      {"<int> -3 </int>", XMLRPCValue(-3)},
      {"<Int>4</Int>", XMLRPCValue(4)},
      {"<I4>5</I4>", XMLRPCValue(5)},
      {"<?xml version=\"1.0\"?>\n  <int>6</int>  \n", XMLRPCValue(6)},
      {"<boolean>TRUE</boolean>", XMLRPCValue(true)},
      {"<boolean> 1 </boolean>", XMLRPCValue(true)},
      {"<boolean>false</boolean>", XMLRPCValue(false)},
      {"<boolean>\tFaLsE\n</boolean>", XMLRPCValue(false)},
      {"<boolean>0</boolean>", XMLRPCValue(false)},
      {"<string>  a \n\t b  </string>", Text("  a \n\t b  ")},
      {"<string>a\r\nb\rc</string>", Text("a\nb\nc")},
      {"<string>&#13;&#10;&#9;&#32;</string>", Text("\r\n\t ")},
      {"<string>   </string>", Text("   ")},
      {"<string> a <!--c--> b </string>", Text(" a  b ")},
      {"<int> 42 </int>", XMLRPCValue(42)},
      {"<int>2147483647</int>", XMLRPCValue(2147483647)},
      {"<int>-2147483648</int>", XMLRPCValue(INT_MIN)},
      {"<int>+000000000000000000042</int>", XMLRPCValue(42)},
      {"<string>&lt;&amp;&gt;</string>", Text("<&>")},
      {"<string/>", XMLRPCValue("")},
      {"<double>1e3</double>", XMLRPCValue(1000.0)},
      {"<double>-2.5</double>", XMLRPCValue(-2.5)},
      {"<double> +.5E+1 </double>", XMLRPCValue(5.0)},
      {"<double>5.</double>", XMLRPCValue(5.0)},
      {"<double>1e-400</double>", XMLRPCValue(0.0)},
      {"<dateTime.iso8601>19980717T14:08:55</dateTime.iso8601>",
       XMLRPCValue(MakeTime(1998, 7, 17, 14, 8, 55))},
      {"<DATETIME.ISO8601>19980717T14:08:55+02:00</DATETIME.ISO8601>",
       Zoned(MakeTime(1998, 7, 17, 14, 8, 55), "+02:00")},
      {"<dateTime.iso8601> 19980717T14:08:55.5Z\n</dateTime.iso8601>",
       Zoned(MakeTime(1998, 7, 17, 14, 8, 55), "Z", "5")},
      {"<dateTime.iso8601>19980717</dateTime.iso8601>",
       XMLRPCValue(MakeTime(1998, 7, 17, -1, -1, -1))},
      {"<dateTime.iso8601>1998 7 17T1:2:3-0100</dateTime.iso8601>",
       Zoned(MakeTime(1998, 7, 17, 1, 2, 3), "-0100")},
      {"<base64></base64>", XMLRPCValue(Bytes{})},
      {"<base64>YWJj</base64>", XMLRPCValue(Bytes{'a', 'b', 'c'})},
      {"<base64>YW\nJj\n</base64>", XMLRPCValue(Bytes{'a', 'b', 'c'})},
      {"<base64>not base64!</base64>", XMLRPCValue(Bytes{})},
  };
}

void CheckReadRows(const std::vector<ReadRow>& rows) {
  for (const auto& c : rows) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_EQ(Read(c.text), c.expected);
    } catch (const orvan::COrvException& e) {
      const std::wstring message = e.GetMessage();
      ADD_FAILURE() << std::string(message.begin(), message.end());
    }
  }
}

TEST(ScalarReading, OddInputsOfEachKind) {
  CheckReadRows(OddInputsOfEachKind());
}

// Doubles and the text they are written as; every text reads back as the
// same double, bit for bit.
struct DoubleRow {
  double value;
  std::string text;
};

// Six decimals are kept where they read back to the same bits, as 0.1 does from 0.100000. 1e-7
// would become 0.0000001 only with a seventh decimal, so it gets the shortest fixed text instead.
// 9007199254740993 is 2^53 + 1, which a double cannot hold; the literal itself is already
// 9007199254740992.
const DoubleRow kDoubleRows[] = {
    {2.5, "2.500000"},
    {-2.5, "-2.500000"},
    {0.1, "0.100000"},
    {0.0, "0.000000"},
    {-0.0, "-0.000000"},
    {1e16, "10000000000000000.000000"},
    {1e-7, "0.0000001"},
    {1.5e-7, "0.00000015"},
    {1.0 / 3.0, "0.3333333333333333"},
    {2.0 / 3.0, "0.6666666666666666"},
    {123456.1234567, "123456.1234567"},
    {9007199254740993.0, "9007199254740992.000000"},
    // The least subnormal: 323 zeros after the point, then its digit.
    {4.9406564584124654e-324, "0." + std::string(323, '0') + "5"},
};

// Checks both directions for each row: the exact text written, then the number that this text
// reads back as.
void CheckDoubleRows() {
  for (const DoubleRow& row : kDoubleRows) {
    SCOPED_TRACE(row.text);
    const std::string text = XMLRPCValue(row.value).ToXML();
    EXPECT_EQ(text, "<double>" + row.text + "</double>");
    const double back = static_cast<double>(Read(text));
    // Comparing the bytes tells -0.0 from 0.0, which == would call equal.
    EXPECT_EQ(std::memcmp(&back, &row.value, sizeof back), 0) << back;
  }
  // 1e300 has 301 digits before the point, the point and six decimals add 7, and the two tags
  // <double> and </double> add 8 + 9 = 17, so the whole text is 325 characters long.
  EXPECT_EQ(XMLRPCValue(1e300).ToXML().size(), 301 + 7 + 17u);  // every digit of "%f"
}

TEST(ScalarWriting, DoublesReadBackAsTheSameNumber) {
  CheckDoubleRows();
}

// The writers' digit-by-digit texts against the C library's formatting
// (integers, dates) and against the rule they shortcut (doubles: six
// decimals where they read back, else the shortest fixed text), over the
// edges and a spread of random numbers of every magnitude.
TEST(ScalarWriting, FastWritersMatchTheirReferences) {
  // A fixed seed repeats the same numbers on each run, so a failure can be reproduced.
  std::mt19937_64 random(20261224);
  // Runs one writer into a local buffer. The extent of the string comes from what the writer
  // returns, so no terminating NUL is needed. The buffer must hold kLongestScalarText characters,
  // the bound the writers are used with here.
  auto text = [](auto write, auto value) {
    char buffer[kLongestScalarText];
    return std::string(buffer, write(buffer, value));
  };
  // Edges where the number of digits changes (9 to 10, 99 to 100, 999 to 1000), the ends of both
  // integer ranges, and the first values past 32 bits.
  std::vector<long long> numbers = {
      0,     1,       9,       10,        99,        100,          999,          1000, 9999,
      10000, INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN, 4294967295LL, 4294967296LL, -1};
  for (int i = 0; i < 2000; ++i) {
    // Shifting by a random 0 to 63 bits spreads the numbers over all magnitudes; unshifted 64-bit
    // draws would nearly all have 18 to 20 digits. Odd rounds turn the sign.
    numbers.push_back(static_cast<long long>(random() >> (random() % 64)) * (i % 2 ? -1 : 1));
  }
  for (const long long n : numbers) {
    SCOPED_TRACE(n);
    EXPECT_EQ(text(WriteInt64Text, static_cast<std::int64_t>(n)), std::to_string(n));
    // Keeps the low 32 bits, so a wide number still gives the int writer something to do:
    // 4294967295 becomes -1 and 4294967296 becomes 0.
    const int narrow = static_cast<int>(n);
    EXPECT_EQ(text(WriteIntText, narrow), std::to_string(narrow));
    // Dates: every field anywhere in the int range, widened as the writer
    // widens them.
    struct tm date {};
    date.tm_year = narrow;
    date.tm_mon = static_cast<int>(n >> 3);
    // A remainder takes the sign of n, so negative numbers give negative days, hours and minutes.
    // This is how the loop reaches the date-only form as well as odd day texts.
    date.tm_mday = static_cast<int>(n % 100);
    date.tm_hour = static_cast<int>(n % 30);
    date.tm_min = static_cast<int>(n % 70);
    date.tm_sec = narrow;
    char expected[200];
    // One negative time field is enough to drop the whole time. With n = -1 the hour is -1, and
    // the text ends after the day.
    if (date.tm_hour >= 0 && date.tm_min >= 0 && date.tm_sec >= 0) {
      // The LL constants make the additions 64 bits wide; with plain int arithmetic a year field
      // of INT_MAX would overflow.
      std::snprintf(expected, sizeof expected, "%04lld%02lld%02dT%02d:%02d:%02d",
                    date.tm_year + 1900LL, date.tm_mon + 1LL, date.tm_mday, date.tm_hour,
                    date.tm_min, date.tm_sec);
    } else {
      std::snprintf(expected, sizeof expected, "%04lld%02lld%02d", date.tm_year + 1900LL,
                    date.tm_mon + 1LL, date.tm_mday);
    }
    EXPECT_EQ(text(WriteDateTimeText, date), expected);
  }
  // The rule spelled out with the standard conversions: format with six decimals, parse that, and
  // keep it if the bits agree. Otherwise the text falls back to the shortest fixed form.
  auto reference = [](double value) {
    char digits[kLongestScalarText];
    char* end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6).ptr;
    double back = 0.0;
    std::from_chars(digits, end, back, std::chars_format::fixed);
    if (std::memcmp(&back, &value, sizeof value) != 0) {
      // Without a precision, to_chars gives the shortest text that parses to the same double. For
      // 1e-7 the first try is 0.000000, which reads as zero, so this line replaces it with
      // 0.0000001.
      end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr;
    }
    return std::string(digits, end);
  };
  std::vector<double> doubles = {0.0,
                                 -0.0,
                                 0.5,
                                 1e-7,
                                 8589934591.999999,
                                 8589934592.0,
                                 -8589934592.5,
                                 1e23,
                                 5e-324,
                                 1.7976931348623157e308,
                                 0.1,
                                 123456.789012,
                                 -999999.9999995,
                                 2.675,
                                 1e-6};
  for (int i = 0; i < 20000; ++i) {
    // Exponents run from -40 to 39 and the mantissa from 0 to 99.999999, so these numbers lie on
    // both sides of the point where six decimals stop being enough.
    const int exponent = static_cast<int>(random() % 80) - 40;
    const double mantissa = static_cast<double>(random() % 100000000) / 1e6;
    doubles.push_back(std::ldexp(mantissa, exponent) * (i % 2 ? -1 : 1));
    // Any 64 bits taken as a double cover the whole exponent range, subnormals included.
    // Infinities and NaNs are left out here because the writer refuses them, which
    // InfinitiesAndNaNsRaise13001 checks.
    std::uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) {
      doubles.push_back(any);
    }
  }
  for (const double d : doubles) {
    SCOPED_TRACE(d);
    EXPECT_EQ(text(WriteDoubleText, d), reference(d));
  }
}

// These three have no decimal text, so writing raises instead of sending something a peer cannot
// read.
TEST(ScalarWriting, InfinitiesAndNaNsRaise13001) {
  for (const double value : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    SCOPED_TRACE(value);
    XMLRPCValue array;
    array.AddElement(1);
    // Standing second in an array, the bad number shows that the check also holds for nested
    // values and after an element that wrote well.
    array.AddElement(value);
    EXPECT_RAISES_MESSAGE(XMLRPCValue(value).ToXML(), msg::kDoubleNotFinite);
    EXPECT_RAISES_MESSAGE(array.ToXML(), msg::kDoubleNotFinite);
  }
}

// What XML 1.0 cannot carry, after "ab" and before "c": what the message
// shows of it, and whether it is a character (or bytes that are not UTF-8).
struct RefusedText {
  std::string text;
  const char* shown;
  bool character;
};
const RefusedText kRefusedTexts[] = {
    {std::string(1, '\0'), "U+0000", true},
    {"\x01", "U+0001", true},
    {"\x08", "U+0008", true},
    {"\x0B", "U+000B", true},
    {"\x1B", "U+001B", true},
    {"\x1F", "U+001F", true},
    {"\xEF\xBF\xBE", "U+FFFE", true},
    {"\xEF\xBF\xBF", "U+FFFF", true},
    {"\xC0\x80", "0xC0 0x80", false},                    // overlong
    {"\xE0\x80\xAF", "0xE0 0x80 0xAF", false},           // overlong
    {"\xED\xA0\x80", "0xED 0xA0 0x80", false},           // surrogate
    {"\xF4\x90\x80\x80", "0xF4 0x90 0x80 0x80", false},  // past U+10FFFF
    {"\x80", "0x80", false},                             // a continuation byte alone
    {"\xFF", "0xFF", false},
    {"\xE2\x82", "0xE2 0x82", false},  // cut short
};

// A string or member name that XML cannot carry is refused with the place
// where it stands, however the value is written; the neighbouring bytes
// make no difference.
TEST(ValueWriting, TextThatXMLCannotCarryRaisesWithItsPlace) {
  XMLRPCTextSettings extensions;
  extensions.extensions = true;
  for (const RefusedText& row : kRefusedTexts) {
    SCOPED_TRACE(row.shown);
    const std::string bad = "ab" + row.text + "c";
    XMLRPCValue nested;
    nested["list"].AddElement(1);
    nested["list"].AddElement(bad);
    XMLRPCValue name;
    name["outer"].AddElement(EmptyStruct());
    name["outer"][0]["a"] = 1;
    // (A name with a NUL cannot be given through operator[].)
    ValueAccess::As<StructValue>(name["outer"][0])->m_members.Put(std::string(bad)) =
        XMLRPCValue(2);
    const struct {
      XMLRPCValue value;
      unsigned int character;
      unsigned int bytes;
      std::vector<std::string> inserts;  // but the offset and what is there
    } cases[] = {
        // A string's text may be a secret: it is not quoted.
        {XMLRPCValue(bad), msg::kStringNotXMLCharacter, msg::kStringNotUTF8, {"value"}},
        {nested, msg::kStringNotXMLCharacter, msg::kStringNotUTF8, {"value[\"list\"][1]"}},
        {name,
         msg::kMemberNameNotXMLCharacter,
         msg::kMemberNameNotUTF8,
         {ShownEscapedText(bad), "value[\"outer\"][0]"}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.inserts.back());
      const unsigned int id = row.character ? c.character : c.bytes;
      const std::wstring expected =
          c.inserts.size() == 1
              ? orvan::FormatMessageById(id, {c.inserts[0], "2", row.shown})
              : orvan::FormatMessageById(id, {c.inserts[0], "2", row.shown, c.inserts[1]});
      for (const XMLRPCTextSettings& settings : {XMLRPCTextSettings(), extensions}) {
        try {
          c.value.ToXML(settings);
          ADD_FAILURE() << "written";
        } catch (const orvan::COrvException& e) {
          EXPECT_EQ(e.GetMessage(), expected);
        }
      }
      try {
        c.value.ToXML();
        ADD_FAILURE() << "written";
      } catch (const orvan::COrvException& e) {
        EXPECT_EQ(e.GetMessage(), expected);
      }
    }
  }
}

// The characters next to those refused, in strings and member names at
// every level, read back as they were written. (White space in a member
// name is folded by the readers, so names leave it out.)
TEST(RoundTrips, TheNeighboursOfRefusedTextReadBack) {
  const std::vector<std::string> names = {
      "\x7F",  // DEL
      "\xC2\x80",
      "\xED\x9F\xBF",
      "\xEE\x80\x80",  // U+0080, U+D7FF, U+E000
      "\xEF\xBF\xBD",  // U+FFFD
      "\xF0\x9F\x98\x80",
      "\xF4\x8F\xBF\xBF",  // U+1F600, U+10FFFF
  };
  std::vector<std::string> strings = names;
  strings.insert(strings.end(), {"\t", "\n", "\r", "\r\n"});
  for (const std::string& name : names) {
    for (const std::string& text : strings) {
      SCOPED_TRACE(ShownEscapedText(name) + " " + ShownEscapedText(text));
      XMLRPCValue v;
      const std::string list = "k" + name;
      v[list.c_str()].AddElement("a" + text + "b");
      v[list.c_str()].AddElement(text);
      v[name.c_str()] = text + name;
      EXPECT_EQ(Read(XMLRPCValue(text).ToXML()), XMLRPCValue(text));
      EXPECT_EQ(Read(v.ToXML()), v);
    }
  }
}

// A number beyond 32 bits raises 13000 naming it, and the value stays as
// it was; the bounds themselves read (see the odd inputs above).
TEST(ScalarReading, IntegersBeyondThirtyTwoBitsRaise13000) {
  const struct {
    const char* text;
    const char* named;
  } cases[] = {
      {"<int>2147483648</int>", "2147483648"},
      {"<int>-2147483649</int>", "-2147483649"},
      {"<i4>1099511627776</i4>", "1099511627776"},
      {"<int> +99999999999999999999999999 </int>", "+99999999999999999999999999"},
      {"<struct><member><name>n</name><value><int>4294967296</int></value></member></struct>",
       "4294967296"},
      {"<int>12345678901234567890123456789012345678901234567890123456789012345678901234567890"
       "</int>",
       "1234567890123456789012345678901234567890123456789012345678901234..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    XMLRPCValue v("kept");
    EXPECT_RAISES_MESSAGE_WITH(v.FromXML(c.text), msg::kIntOutOfRange, c.named);
    EXPECT_TRUE(v == "kept");
  }
  // An <int> after the <i4> is read instead, as always.
  EXPECT_EQ(Read("<i4>2147483648</i4><int>1</int>"), XMLRPCValue(1));
}

// The wire text of numbers, dates and flags is the same in every locale;
// a host program that sets a German locale (as it does for the messages'
// language) still writes and reads a period.
TEST(ScalarText, FollowsTheCLocaleWhateverTheProcessSets) {
  const std::string previous = setlocale(LC_ALL, nullptr);
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed";
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  CheckDoubleRows();
  CheckReadRows(OddInputsOfEachKind());
  CheckReadRows({{"<double>2.75</double>", XMLRPCValue(2.75)}});
  // A comma is no decimal mark on the wire, whatever the locale says.
  EXPECT_RAISES_MESSAGE_WITH(Read("<double>2,75</double>"), msg::kNotDoubleText, "2,75");
  setlocale(LC_ALL, previous.c_str());
}

// Whatever follows a date and time other than fractional seconds and a zone
// raises 13020, quoting the text (trimmed, and bounded: it comes from the
// peer). The forms the writer does not write go through the scan, the
// others not, so both paths are here.
TEST(ScalarReading, DateTimesWithTextAfterThemRaise13020) {
  const std::string tail(100, 'x');
  const struct {
    std::string content;
    std::string quoted;
  } cases[] = {
      {"19980717t140855", "\"19980717t140855\""},
      {"1998-07-17", "\"1998-07-17\""},
      {"199807170", "\"199807170\""},
      {"19980717.5", "\"19980717.5\""},
      {"19980717T14:08:55x", "\"19980717T14:08:55x\""},
      {" 19980717T14:08:55 Z ", "\"19980717T14:08:55 Z\""},
      {"19980717T14:08:55.", "\"19980717T14:08:55.\""},
      {"19980717T14:08:55z", "\"19980717T14:08:55z\""},
      {"19980717T14:08:55+01", "\"19980717T14:08:55+01\""},
      {"19980717T14:08:55+1:00", "\"19980717T14:08:55+1:00\""},
      {"19980717T14:08:55Z+01:00", "\"19980717T14:08:55Z+01:00\""},
      {"19980717T14:08:55+01:00.5", "\"19980717T14:08:55+01:00.5\""},
      {"1998 7 17T1:2:3Zjunk", "\"1998 7 17T1:2:3Zjunk\""},
      {"19980717T14:08:55Z" + tail, "\"19980717T14:08:55Z" + tail.substr(0, 64 - 18) + "...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string text = "<dateTime.iso8601>" + c.content + "</dateTime.iso8601>";
    EXPECT_RAISES_MESSAGE_WITH(Read(text), msg::kDateTimeTrailingText, c.quoted);
  }
}

// A capital T in the text decides which message is raised. 199807 has none and fills just year and
// month, so it fails as a date; 19980717T14:08 has one and lacks its seconds, so it fails as a
// date-time.
TEST(ScalarReading, DateTimesThatDoNotScan) {
  const struct {
    const char* content;
    unsigned int id;
  } cases[] = {
      {"1998-07-17T14:08:55", msg::kInvalidDateTime},
      {"19980717T14:08", msg::kInvalidDateTime},
      {"T", msg::kInvalidDateTime},
      {"abc", msg::kInvalidDate},
      {"199807", msg::kInvalidDate},
      {"", msg::kInvalidDate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string text = std::string("<dateTime.iso8601>") + c.content + "</dateTime.iso8601>";
    EXPECT_RAISES_MESSAGE(Read(text), c.id);
  }
}

// The kinds' readers on their own, as the string constructor and the
// dispatch run them: a missing element or a syntax error raises each kind's
// message with the reader's description.
TEST(KindReaders, MissingElementAndSyntaxErrors) {
  const struct {
    const char* name;
    std::function<ValueBase*()> make;
    unsigned int id;
  } kinds[] = {
      {"int", [] { return new IntValue; }, msg::kIntReadFailed},
      {"boolean", [] { return new BooleanValue; }, msg::kBooleanReadFailed},
      {"string", [] { return new StringValue; }, msg::kStringReadFailed},
      {"double", [] { return new DoubleValue; }, msg::kDoubleReadFailed},
      {"datetime.iso8601", [] { return new DateTimeValue; }, msg::kDateTimeReadFailed},
      {"base64", [] { return new BinaryValue; }, msg::kBinaryReadFailed},
      {"struct", [] { return new StructValue; }, msg::kStructReadFailed},
      {"array/data", [] { return new ArrayValue; }, msg::kArrayReadFailed},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<ValueBase> kind(k.make());
    EXPECT_RAISES_MESSAGE_WITH(kind->FromXML("<x>1<x>"), k.id, "unexpected end of data");
    if (std::strcmp(k.name, "int") == 0) {
      EXPECT_RAISES_MESSAGE(kind->FromXML("<other>1</other>"), msg::kIntElementMissing);
    } else {
      EXPECT_RAISES_MESSAGE_WITH(kind->FromXML("<other>1</other>"), k.id,
                                 std::string("No such node (") + k.name + ")");
    }
  }
  // Text that is no fragment is the content itself.
  IntValue i;
  i.FromXML(" 42 ");
  EXPECT_EQ(i.m_value, 42);
  StringValue s;
  s.FromXML("  kept as is ");
  EXPECT_EQ(s.m_value, "  kept as is ");
}

// The first top-level node picks the kind, and whatever comes first counts, even a comment. A
// wrapper <value>, a name that is not known, and a text without nodes therefore end in the same
// message.
TEST(Dispatch, ByTheFirstTopLevelNode) {
  const char* unknown[] = {
      "<value><int>5</int></value>",
      "<!-- note --><int>5</int>",
      "<nil/>",
      "<integer>5</integer>",
      "",
      "  \n ",
      "<?xml version=\"1.0\"?>",
  };
  for (const char* text : unknown) {
    SCOPED_TRACE(text);
    EXPECT_RAISES_MESSAGE(Read(text), msg::kUnknownValueType);
  }
  // Plain words are already a syntax error, so the read fails with the reader's description before
  // any type is looked for.
  EXPECT_RAISES_MESSAGE_WITH(Read("plain words"), msg::kValueReadFailed, "expected <");
  EXPECT_RAISES_MESSAGE_WITH(Read("<int>5"), msg::kValueReadFailed, "unexpected end of data");
}

TEST(Dispatch, AFailedReadLeavesTheValueAsItWas) {
  XMLRPCValue v;
  // Indexing by name makes the value a struct, and AddElement makes its member an array, so the
  // content to be preserved is nested and not a mere scalar.
  v["kept"].AddElement(MakeTime(2001, 2, 3, 4, 5, 6));
  const XMLRPCValue before(v);
  // The texts fail at different moments: in the syntax, at dispatch, in a second member after the
  // first has been read, and in a second element after the first. The last two would show a reader
  // that fills the target as it goes.
  const char* failing[] = {
      "<int>5",
      "<value><int>5</int></value>",
      "<struct><member><name>a</name><value><int>1</int></value></member>"
      "<member><name>b</name></member></struct>",
      "<array><data><value><int>1</int></value><value><dateTime.iso8601>x"
      "</dateTime.iso8601></value></data></array>",
  };
  for (const char* text : failing) {
    SCOPED_TRACE(text);
    EXPECT_THROW(v.FromXML(text), orvan::COrvException);
    EXPECT_EQ(v, before);
    EXPECT_EQ(v.GetType(), XMLRPCValue::TypeStruct);
  }
  // After all the failures a good text still replaces the struct with a value of another kind.
  v.FromXML("<boolean>1</boolean>");
  EXPECT_TRUE(v == true);
}

TEST(Structs, WritingMembersInNameOrder) {
  XMLRPCValue v;
  // b is set before the other member, so the expected order comes from the names and not from the
  // insertion.
  v["b"] = 2;
  v["a&<>"] = XMLRPCValue();
  EXPECT_EQ(v.ToXML(),
            "<struct><member><name>a&amp;&lt;&gt;</name><value></value></member>"
            "<member><name>b</name><value><int>2</int></value></member></struct>");
  EXPECT_EQ(EmptyStruct().ToXML(), "<struct></struct>");
  // An empty member is written as an empty <value>, and that reads back as the empty value, so the
  // round trip holds for it too.
  EXPECT_EQ(Read(v.ToXML()), v);
}

// The member table's own name order against std::string's, both ways, over
// the bytes that matter: high bytes (unsigned), prefixes, NULs, and names
// on either side of the length up to which it compares in line.
TEST(Structs, MemberNameOrderIsTheStringOrder) {
  const std::string inlineLength(MemberNameOrder::kInlineLength, 'm');
  // The names with a NUL are built with an explicit length, since a string made from the literal
  // alone would end at the NUL. Those around kInlineLength put the first difference at the start,
  // at the end, and past the inline part.
  const std::vector<std::string> names = {
      "",
      "a",
      "b",
      "ab",
      "a\x7f",
      "a\x80",
      "a\xff",
      std::string("a\0", 2),
      std::string("a\0b", 3),
      "id",
      "identifier",
      inlineLength,
      inlineLength + "a",
      inlineLength + "b",
      "a" + inlineLength,
      inlineLength.substr(1) + "n",
      inlineLength + inlineLength,
  };
  const MemberNameOrder order;
  // Every pair is compared in both orders, and each name with itself, where the order must say
  // false.
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      EXPECT_EQ(order(a, b), a < b) << '"' << a << "\" and \"" << b << '"';
    }
  }
}

TEST(Structs, ReadingMembers) {
  const XMLRPCValue v = Read(
      "<struct>\n"
      "  <!-- skipped --><other>skipped</other>\n"
      "  <member><name>  two \n words </name><value><int>1</int></value></member>\n"
      "  <MEMBER><NAME>dup</NAME><VALUE><int>1</int></VALUE></MEMBER>\n"
      "  <member><name>dup</name><value><int>2</int></value></member>\n"
      "  <member><value><string>x</string></value><name>late name</name></member>\n"
      "</struct>");
  XMLRPCValue expected;
  expected["two words"] = 1;
  expected["dup"] = 2;  // the last of a repeated name wins
  expected["late name"] = "x";
  EXPECT_EQ(v, expected);
  EXPECT_EQ(Read("<struct/>"), Read("<struct></struct>"));
  EXPECT_TRUE(Read("<struct/>").IsStruct());
}

// Both parts are required, and the message names the missing one.
TEST(Structs, MembersWithoutNameOrValueRaise11813) {
  EXPECT_RAISES_MESSAGE_WITH(Read("<struct><member><value><int>1</int></value></member></struct>"),
                             msg::kStructReadFailed, "No such node (name)");
  EXPECT_RAISES_MESSAGE_WITH(Read("<struct><member><name>a</name></member></struct>"),
                             msg::kStructReadFailed, "No such node (value)");
}

TEST(Arrays, ReadingElements) {
  // Comments and unknown elements between the values are skipped. Just the first <data> is read,
  // so the 9 in the second does not become a third element.
  const XMLRPCValue v = Read(
      "<array><data><!-- c --><value><int>1</int></value><skip/>"
      "<VALUE><string>s</string></VALUE></data><data><value><int>9</int></value></data></array>");
  XMLRPCValue expected;
  expected.AddElement(1);
  expected.AddElement("s");
  EXPECT_EQ(v, expected);
  EXPECT_EQ(Read("<array><data></data></array>").Length(), 0u);
  EXPECT_EQ(EmptyArray().ToXML(), "<array><data></data></array>");
  // An empty <data> is an empty array, but leaving <data> out altogether is an error.
  EXPECT_RAISES_MESSAGE_WITH(Read("<array></array>"), msg::kArrayReadFailed,
                             "No such node (array/data)");
}

// A <value> without a type element holds a string; one with nothing inside
// holds the empty value, as an empty member or element is written.
TEST(ValueElements, UntypedTextAndEmptyContent) {
  // Seven elements give two strings made from untyped text and the int in its layout, then a
  // string of white space alone, two empty values, and a string with its entity resolved.
  const XMLRPCValue v = Read(
      "<array><data>"
      "<value>  untyped \n text </value>"
      "<value>\n  <int>5</int>\n</value>"
      "<value> \t </value>"
      "<value></value>"
      "<value/>"
      "<value>a &amp; b</value>"
      "</data></array>");
  XMLRPCValue expected;
  expected.AddElement(Text("  untyped \n text "));
  expected.AddElement(5);
  expected.AddElement(Text(" \t "));
  expected.AddElement(XMLRPCValue());
  expected.AddElement(XMLRPCValue());
  expected.AddElement("a & b");
  EXPECT_EQ(v, expected);
  EXPECT_EQ(Read(expected.ToXML()), expected);

  const XMLRPCValue s = Read("<struct><member><name>n</name><value>text</value></member></struct>");
  EXPECT_TRUE(const_cast<XMLRPCValue&>(s)["n"] == "text");

  // The comment counts as the first node, so the element is neither empty nor plain text, and
  // dispatch finds no known type in it.
  EXPECT_RAISES_MESSAGE(Read("<array><data><value><!--c--></value></data></array>"),
                        msg::kUnknownValueType);
  EXPECT_RAISES_MESSAGE(Read("<array><data><value><!--c--><int>1</int></value></data></array>"),
                        msg::kUnknownValueType);
  // Text in front of the type element makes the whole content fail as a syntax error; it is not
  // taken as a string, and the int is not picked out.
  EXPECT_RAISES_MESSAGE_WITH(Read("<array><data><value>t<int>1</int></value></data></array>"),
                             msg::kValueReadFailed, "expected <");
}

TEST(Nesting, ErrorsOfNestedReadersPassThroughUnchanged) {
  // The percent sign marks the place for the date text, three containers deep in a struct and an
  // array.
  const std::string date =
      "<struct><member><name>m</name><value><array><data><value>"
      "<dateTime.iso8601>%</dateTime.iso8601>"
      "</value></data></array></value></member></struct>";
  const struct {
    // "not a date" has just a small t and fails as a date, while "noTadate" has a capital T and
    // fails as a date-time. Neither message may be replaced by that of the array or struct around
    // it.
    const char* content;
    unsigned int id;
  } cases[] = {{"not a date", msg::kInvalidDate}, {"noTadate", msg::kInvalidDateTime}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    std::string text = date;
    text.replace(text.find('%'), 1, c.content);
    EXPECT_RAISES_MESSAGE(Read(text), c.id);
  }
}

TEST(Nesting, DeepValuesReadUpToTheBound) {
  const int bound = static_cast<int>(XMLRPCValue::kMaxReadDepth);
  XMLRPCValue v = Read(NestedText(200, true));
  EXPECT_EQ(v.ToXML(), NestedText(200, true));
  EXPECT_EQ(Read(NestedText(bound, false)).ToXML(), NestedText(bound, false));

  EXPECT_RAISES_MESSAGE_WITH(Read(NestedText(bound + 1, false)), msg::kArrayReadFailed,
                             "nested too deep");
  // One struct around the allowed number of arrays puts the innermost array one level too deep, so
  // it is the array kind that reports, though the outer level is a struct.
  EXPECT_RAISES_MESSAGE_WITH(Read("<struct><member><name>m</name><value>" +
                                  NestedText(bound, false) + "</value></member></struct>"),
                             msg::kArrayReadFailed, "nested too deep");
  // Levels count from 0, so with bound + 1 alternating levels the innermost has the number bound.
  // An even number means a struct, and the expectation below names the struct's message.
  static_assert(XMLRPCValue::kMaxReadDepth % 2 == 0, "the innermost level is a struct");
  EXPECT_RAISES_MESSAGE_WITH(Read(NestedText(bound + 1, true)), msg::kStructReadFailed,
                             "nested too deep");
  // Deeper than the XML reader takes: refused before any value is read, in
  // the bound that a caller knows.
  EXPECT_RAISES_MESSAGE_WITH(Read(NestedText(400, true)), msg::kValueReadFailed,
                             "values nested too deep (more than 256 levels)");
  // A million levels on a small stack: the refusal must come without one nested call for each
  // level of the text.
  EXPECT_RAISES_MESSAGE_WITH(
      orvtest::RunWithStack(1 << 20, [] { Read(NestedText(1000000, false)); }),
      msg::kValueReadFailed, "nested too deep");
}

TEST(RoundTrips, RandomNestedValues) {
  orvtest::RandomValues random(20240601);
  for (int i = 0; i < 300; ++i) {
    const XMLRPCValue v = random.Next(4);
    const std::string text = v.ToXML();
    SCOPED_TRACE(text);
    const XMLRPCValue back = Read(text);
    // Equal values are not enough on their own; the text written from the copy must match as well,
    // which also holds the writer to one form for each value.
    ASSERT_EQ(back, v);
    ASSERT_EQ(back.ToXML(), text);
  }
}

TEST(RoundTrips, ArrayInStructInArray) {
  XMLRPCValue v;
  v.AddElement(XMLRPCValue());
  // Each chained access goes through element 0 again, so members added later join the same struct
  // even after the array has grown.
  v[0]["list"].AddElement(Bytes{0, 1, 2, 255});
  v[0]["list"].AddElement(MakeTime(2024, 2, 29, 23, 59, 59));
  v[0]["list"].AddElement(EmptyStruct());
  v[0]["empty"] = EmptyArray();
  v[0]["text"] = " spaced ";
  v.AddElement(-0.5);
  // The carriage returns survive because the writer sends them as references, while the line feeds
  // and the tab go out as they are.
  v[0]["lines"] = Text("\r\n\tline\r\n");
  EXPECT_EQ(Read(v.ToXML()), v);
}

// Mutates texts of random values (and adds plain random bytes) and reads
// them: every failure must be an orvan::COrvException, and whatever reads
// must write again.
TEST(Fuzz, HostileTextsRaiseOnlyTheLibrarysException) {
  // Values and mutations draw from separate generators with fixed seeds, so the hostile texts are
  // the same from run to run.
  orvtest::RandomValues random(7);
  std::mt19937 mutate(11);
  const char* const pieces[] = {"<",          ">",         "</",         "/>",          "<!--",
                                "-->",        "<![CDATA[", "]]>",        "&",           "&#",
                                "&#x110000;", "<value>",   "</value>",   "<struct>",    "<member>",
                                "<array>",    "<data>",    "<name>",     "\"",          "'",
                                "<?",         "?>",        "<!DOCTYPE ", "\xEF\xBB\xBF"};
  // The distribution includes both ends, hence n - 1. n must be at least 1, which is why the loops
  // below check for an empty text before picking a position.
  auto pick = [&mutate](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(mutate);
  };
  int read = 0;
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = random.Next(4).ToXML();
    // Most rounds make 0 to 5 edits, and every fiftieth adds 50, so texts close to valid and texts
    // far from it both occur.
    const int edits = static_cast<int>(pick(6)) + (round % 50 == 0 ? 50 : 0);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = pick(text.size());
      switch (pick(5)) {
        case 0:
          text[at] = static_cast<char>(pick(256));
          break;
        case 1:
          text.erase(at, pick(8) + 1);
          break;
        case 2:
          text.insert(at, pieces[pick(std::size(pieces))]);
          break;
        case 3:
          // substr makes its own copy of up to 39 characters, so inserting a piece of the text
          // into itself is well defined.
          text.insert(at, text.substr(pick(text.size()), pick(40)));
          break;
        default:
          // Cuts the text off at the position. A cut at 0 leaves nothing, and the loop ends on its
          // empty check.
          text.resize(at);
          break;
      }
    }
    // Every tenth round drops the mutated text for 0 to 199 random bytes. A NUL among them ends
    // what the reader sees, because FromXML gets a C string.
    if (round % 10 == 0) {
      text.clear();
      for (std::size_t n = pick(200); n > 0; --n) {
        text += static_cast<char>(pick(256));
      }
    }
    try {
      XMLRPCValue v;
      v.FromXML(text.c_str());
      ++read;
      const std::string written = v.ToXML();
      XMLRPCValue again;
      again.FromXML(written.c_str());
    } catch (const orvan::COrvException&) {
      ++refused;
    } catch (...) {
      ADD_FAILURE() << "another exception from: " << text;
    }
  }
  // Without both outcomes the loop would have lost its point: texts that all read are not hostile,
  // and texts that are all refused never reach the writer.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

// The reparsing reader stays callable on its own, for comparison with
// faster readers.
TEST(ReferenceReader, ReadsLikeFromXML) {
  XMLRPCValue v;
  // Five alternating levels run struct, array, struct, array, struct, so the comparison goes
  // through both containers more than once.
  ReadValueByReparsing(v, NestedText(5, true).c_str());
  EXPECT_EQ(v, Read(NestedText(5, true)));
}

}  // namespace
