// The tool's JSON writer: the text of each kind, strings escaped and kept
// UTF-8 whatever bytes they hold, and doubles and the reader's values read
// back as they were.
#include "JSONWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "JSONReader.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCValue;
using orvcall::ReadJSON;
using orvcall::WriteJSON;

// Takes the date as people write it and converts it to the offsets of struct tm: 1998 becomes 98
// and July, 7, becomes 6. The time is passed on unchanged, so that -1 for hour, minute and second
// can stand for a date without a time.
struct tm DateTime(int year, int month, int day, int hour, int minute, int second) {
  // The braces set the fields not assigned below to zero; otherwise they would be indeterminate.
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// A date-time with the fraction and the zone that a server sent.
XMLRPCValue Zoned(const struct tm& fields, const char* fraction, const char* zone) {
  XMLRPCValue value(fields);
  value.SetFractionalSeconds(fraction);
  value.SetTimeZone(zone);
  return value;
}

struct WriteCase {
  const char* name;
  XMLRPCValue value;
  std::string json;
};

TEST(JSONWriter, WritesEachKind) {
  // "b" is filled before "a", so the expected text, with "a" first, shows that members come in the
  // order of their names and not of insertion.
  XMLRPCValue nested = XMLRPCValue::EmptyStruct();
  nested["b"].AddElement(XMLRPCValue(1));
  nested["b"].AddElement(XMLRPCValue());
  nested["a"] = XMLRPCValue::EmptyStruct();
  const std::vector<unsigned char> hello = {'H', 'e', 'l', 'l', 'o'};
  // The least i8 is computed as -9223372036854775807 - 1, since 9223372036854775808 alone fits no
  // signed 64-bit type. Infinity and NaN become strings, as JSON has no numbers for them. Each
  // byte that belongs to no valid UTF-8 sequence becomes one U+FFFD, the bytes ef bf bd, so the
  // two bytes c0 af give two. The literals with a separate "b" are split because b is a hex digit
  // and would be read as part of the \x escape before it.
  const WriteCase cases[] = {
      {"int", XMLRPCValue(-7), "-7"},
      {"i8", XMLRPCValue(std::int64_t{-9223372036854775807} - 1), "-9223372036854775808"},
      {"booleans", XMLRPCValue(true), "true"},
      {"a struct in name order, an empty value as null", nested, R"({"a":{},"b":[1,null]})"},
      {"empty array", XMLRPCValue::EmptyArray(), "[]"},
      {"a whole double keeps its point", XMLRPCValue(5.0), "5.0"},
      {"minus zero", XMLRPCValue(-0.0), "-0.0"},
      {"the shortest digits", XMLRPCValue(0.1), "0.1"},
      {"an exponent", XMLRPCValue(1e300), "1e+300"},
      {"the least subnormal", XMLRPCValue(5e-324), "5e-324"},
      {"infinity", XMLRPCValue(std::numeric_limits<double>::infinity()), "\"Infinity\""},
      {"minus infinity", XMLRPCValue(-std::numeric_limits<double>::infinity()), "\"-Infinity\""},
      {"NaN", XMLRPCValue(std::numeric_limits<double>::quiet_NaN()), "\"NaN\""},
      {"date-time", XMLRPCValue(DateTime(1998, 7, 17, 14, 8, 55)), "\"1998-07-17T14:08:55\""},
      {"a date alone", XMLRPCValue(DateTime(1998, 7, 17, -1, -1, -1)), "\"1998-07-17\""},
      {"a zone and a fraction as sent", Zoned(DateTime(1998, 7, 17, 14, 8, 55), "25", "+0100"),
       "\"1998-07-17T14:08:55.25+0100\""},
      {"a date alone with a zone", Zoned(DateTime(1998, 7, 17, -1, -1, -1), "", "Z"),
       "\"1998-07-17Z\""},
      {"binary as Base64", XMLRPCValue(hello), "\"SGVsbG8=\""},
      {"no bytes", XMLRPCValue(std::vector<unsigned char>()), "\"\""},
      {"short escapes", XMLRPCValue(std::string("\"\\\b\f\n\r\t/")), R"("\"\\\b\f\n\r\t/")"},
      {"other control characters", XMLRPCValue(std::string("\x01\x1f\x7f", 3)),
       R"("\u0001\u001f\u007f")"},
      {"NUL", XMLRPCValue(std::string("a\0b", 3)), R"("a\u0000b")"},
      {"C1 controls, which some terminals obey",
       XMLRPCValue(std::string("\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0")),
       "\"\\u0080\\u009b\\u009f\xc2\xa0\""},
      {"UTF-8 as it stands", XMLRPCValue(std::string("\xc3\xa9\xf0\x9f\x98\x80")),
       "\"\xc3\xa9\xf0\x9f\x98\x80\""},
      {"a stray byte",
       XMLRPCValue(std::string("a\xff"
                               "b")),
       "\"a\xef\xbf\xbd"
       "b\""},
      {"an overlong form, byte by byte", XMLRPCValue(std::string("\xc0\xaf")),
       "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"a sequence cut short", XMLRPCValue(std::string("\xe2\x82")),
       "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"a member name escaped too",
       [] {
         XMLRPCValue v;
         // Indexing an empty value by name makes it a struct with that member.
         v["a\"\n"] = XMLRPCValue(1);
         return v;
       }(),
       R"({"a\"\n":1})"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy that is not const, unlike the row.
    XMLRPCValue value = c.value;
    EXPECT_EQ(WriteJSON(value), c.json);
  }
}

TEST(JSONWriter, DoublesReadBackAsTheSameBits) {
  // A fixed seed, so that a failure comes back with the same numbers on the next run.
  std::mt19937_64 random(20261224);
  for (int i = 0; i < 20000; ++i) {
    // Random bits, rather than random numbers from a range, reach every size of exponent, both
    // signs and now and then a subnormal.
    const std::uint64_t bits = random();
    double number = 0;
    // Copies the bits unchanged into the double; reading them through a cast pointer would break
    // the aliasing rules.
    std::memcpy(&number, &bits, sizeof number);
    // Infinities and NaNs, about one pattern in 2048, are written as strings and so cannot read
    // back as doubles.
    if (!std::isfinite(number)) {
      continue;
    }
    XMLRPCValue value(number);
    const std::string text = WriteJSON(value);
    XMLRPCValue back = ReadJSON(text);
    // Fails if a whole number loses its point: 5.0 written as "5" would read back as an int.
    ASSERT_TRUE(back.IsDouble()) << text;
    const double read = back;
    // Compares bits because == takes -0.0 and 0.0 for equal and would miss a lost sign.
    ASSERT_EQ(std::memcmp(&read, &number, sizeof number), 0) << text;
  }
}

TEST(JSONWriter, WhatTheReaderReadsReadsBackEqual) {
  // The second text has -2147483649, one below the least int, and the greatest i8, so both must
  // keep their type on the way through.
  const char* texts[] = {
      R"({"name":"web","pid":4711,"up":true,"load":[0.25,1e-7,-3.5e+12],"tags":{}})",
      R"([[[["deep"]]],{"\u00e9\n":"\ud83d\ude00\u0001"},-2147483649,9223372036854775807])",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    XMLRPCValue value = ReadJSON(text);
    EXPECT_TRUE(ReadJSON(WriteJSON(value)) == value);
  }
}

}  // namespace
