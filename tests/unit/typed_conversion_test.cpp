// The typed layer's conversions (xmlrpc/XMLRPCTyped.h) both ways: each
// type of the table, the range edges of the integers, the wrong kinds with
// the place that names them, and structs nested three levels deep.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "xmlrpc/XMLRPCTyped.h"
#include "xmlrpc/XMLRPCValue.h"

using Orv_Net_XMLRPC::XMLRPCConversionSettings;
using Orv_Net_XMLRPC::XMLRPCError;
using Orv_Net_XMLRPC::XMLRPCValue;
namespace typed = Orv_Net_XMLRPC::typed;

namespace shop {

// The innermost of three levels: a Customer holds Orders, and an Order holds Lines. Its optional
// field is the one that may be missing from the struct on the wire.
struct Line {
  std::string item;
  int count = 0;
  std::optional<double> price;
};
// The names listed are also the member names in the struct value, which is why the tests can look
// for "price" and "count". Renaming a field changes what is written and read.
ORVNET_XMLRPC_STRUCT(Line, item, count, price)

struct Order {
  int id = 0;
  std::vector<Line> lines;
};
ORVNET_XMLRPC_STRUCT(Order, id, lines)

struct Customer {
  std::string name;
  std::vector<Order> orders;
};
ORVNET_XMLRPC_STRUCT(Customer, name, orders)

// A type of its own conversion: cents written as a decimal text.
struct Money {
  long long cents = 0;
};
// The overload sits beside Money in its own namespace, where a call with a Money argument finds
// it. 1234 cents give 1234 / 100 = 12 and 1234 % 100 = 34, written as "12.34".
void to_xmlrpc(XMLRPCValue& value, const Money& money) {
  value = XMLRPCValue(std::to_string(money.cents / 100) + "." + std::to_string(money.cents % 100));
}
void from_xmlrpc(const XMLRPCValue& value, Money& money) {
  std::string text;
  // The string overload comes from the namespace of XMLRPCValue, found through the first argument.
  from_xmlrpc(value, text);
  const std::size_t point = text.find('.');
  // For "12.34" the point is at index 2, so the sum is 12 * 100 + 34 = 1234.
  money.cents = std::stoll(text.substr(0, point)) * 100 + std::stoll(text.substr(point + 1));
}

}  // namespace shop

namespace {

// Stops at the value and makes no XML, so tests can ask for its kind directly. An error from the
// conversion passes through to the caller.
template <typename T>
XMLRPCValue Write(const T& object) {
  XMLRPCValue value;
  typed::ToValue(value, object);
  return value;
}

template <typename T>
T Read(const XMLRPCValue& value) {
  // The braces start a plain number at zero instead of leaving it undefined. T must be default
  // constructible.
  T object{};
  typed::FromValue(value, object);
  return object;
}

// The error that reading value as T raises, its path begun at "result" as
// a call begins it.
template <typename T>
XMLRPCError ReadError(const XMLRPCValue& value) {
  try {
    Read<T>(value);
  } catch (XMLRPCError& e) {
    // The caught error is changed in place, hence the non-const reference above. A path
    // "orders[0].id" becomes "result.orders[0].id", and an error about the whole value gets just
    // "result".
    e.PrependPath("result");
    return e;
  }
  // A failure that does not stop the test, because a function with a return value cannot use
  // ASSERT. The error below only satisfies the return type.
  ADD_FAILURE() << "no error";
  return XMLRPCError(XMLRPCError::Kind::Conversion, 0, "");
}

// For input that Write does not produce, such as an <i4> or a date with a zone. The text starts at
// the type's element, without a <value> around it.
XMLRPCValue FromXML(const char* text) {
  XMLRPCValue value;
  value.FromXML(text, Orv_Net_XMLRPC::XMLRPCTextSettings{true});
  return value;
}

// The kind is checked beside the round trip in several places, since two conversions that share a
// mistake would still agree with each other.
TEST(TypedConversionTest, ScalarsRoundTrip) {
  EXPECT_TRUE(Read<bool>(Write(true)));
  EXPECT_EQ(Write(true).GetType(), XMLRPCValue::TypeBoolean);
  EXPECT_EQ(Read<int>(Write(-7)), -7);
  // 2.5 has an exact binary form, so plain equality holds for double and float.
  EXPECT_EQ(Read<double>(Write(2.5)), 2.5);
  EXPECT_EQ(Read<float>(Write(2.5f)), 2.5f);
  EXPECT_EQ(Read<double>(XMLRPCValue(3)), 3.0);  // an int where a double is asked for
  EXPECT_EQ(Read<std::string>(Write(std::string("a<b>&"))), "a<b>&");
  EXPECT_EQ(Read<std::string>(Write(std::string_view("view"))), "view");
  // A C string is text as it stands, never markup.
  const XMLRPCValue markup = Write("<int>5</int>");
  EXPECT_EQ(markup.GetType(), XMLRPCValue::TypeString);
  EXPECT_EQ(markup.AsString(), "<int>5</int>");
  // A vector of bytes must become one binary value and not an array of integers; 0 and 255 are the
  // ends of the range.
  const std::vector<std::uint8_t> bytes = {0, 1, 255};
  EXPECT_EQ(Read<std::vector<std::uint8_t>>(Write(bytes)), bytes);
  EXPECT_EQ(Write(bytes).GetType(), XMLRPCValue::TypeBinary);
  const std::vector<std::byte> raw = {std::byte{7}, std::byte{0}};
  EXPECT_EQ(Read<std::vector<std::byte>>(Write(raw)), raw);
  // An XMLRPCValue asked for as itself passes through whole, whatever it holds.
  const XMLRPCValue same =
      FromXML("<struct><member><name>a</name><value><i4>1</i4></value></member></struct>");
  EXPECT_EQ(Read<XMLRPCValue>(Write(same)), same);
}

TEST(TypedConversionTest, IntegersTakeTheNarrowestKindAndKeepTheirRange) {
  struct Row {
    long long number;
    XMLRPCValue::Type type;
  };
  // Each number is a long long, so the kind follows from the number and not from the C++ type.
  // 2147483647 is the last that fits an int, and one more moves to Int64; the negative side turns
  // between -2147483648 and -2147483649.
  const Row rows[] = {{2147483647LL, XMLRPCValue::TypeInt},
                      {-2147483648LL, XMLRPCValue::TypeInt},
                      {2147483648LL, XMLRPCValue::TypeInt64},
                      {-2147483649LL, XMLRPCValue::TypeInt64},
                      {std::numeric_limits<long long>::min(), XMLRPCValue::TypeInt64}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    const XMLRPCValue value = Write(row.number);
    EXPECT_EQ(value.GetType(), row.type);
    EXPECT_EQ(Read<long long>(value), row.number);
  }
  // The largest 32-bit unsigned number does not fit a signed int, so it has to widen instead of
  // wrapping to -1.
  EXPECT_EQ(Write(4294967295u).GetType(), XMLRPCValue::TypeInt64);
  EXPECT_EQ(Read<std::uint64_t>(Write(std::uint64_t{9223372036854775807ULL})),
            9223372036854775807ULL);
  // 255 and -128 are the last values their types accept; the edges below begin one past them, at
  // 256 and -129.
  EXPECT_EQ(Read<std::uint8_t>(XMLRPCValue(255)), 255);
  EXPECT_EQ(Read<std::int8_t>(XMLRPCValue(-128)), -128);

  // Past the range of the type asked for: 13301 with the number and range.
  struct Edge {
    XMLRPCValue value;
    // Each row reads as a different type, so the type is hidden in a function that drops its
    // result.
    std::function<void(const XMLRPCValue&)> read;
    const char* text;
  };
  const Edge edges[] = {
      {XMLRPCValue(256), [](const XMLRPCValue& v) { Read<std::uint8_t>(v); },
       "value: the integer 256 lies outside the range of uint8_t (0 to 255)"},
      {XMLRPCValue(-129), [](const XMLRPCValue& v) { Read<std::int8_t>(v); },
       "value: the integer -129 lies outside the range of int8_t (-128 to 127)"},
      {XMLRPCValue(-1), [](const XMLRPCValue& v) { Read<unsigned int>(v); },
       "value: the integer -1 lies outside the range of uint32_t (0 to 4294967295)"},
      {XMLRPCValue(std::int64_t{2147483648LL}), [](const XMLRPCValue& v) { Read<int>(v); },
       "value: the integer 2147483648 lies outside the range of int32_t (-2147483648 to "
       "2147483647)"},
  };
  for (const Edge& edge : edges) {
    SCOPED_TRACE(edge.text);
    try {
      edge.read(edge.value);
      // Reached only if the read succeeds. It records a failure without throwing, so the handler
      // below is not entered.
      ADD_FAILURE() << "no error";
    } catch (const XMLRPCError& e) {
      EXPECT_EQ(e.GetKind(), XMLRPCError::Kind::Conversion);
      EXPECT_EQ(e.GetMessageId(), 13301u);
      // No path is prepended here, so the text begins with "value" where other tests see "result".
      EXPECT_EQ(e.GetMessageUTF8(), edge.text);
    }
  }
  try {
    // The same limit in the other direction: the number exceeds the widest integer kind, so
    // writing it fails, not reading it.
    Write(std::numeric_limits<std::uint64_t>::max());
    ADD_FAILURE() << "no error";
  } catch (const XMLRPCError& e) {
    EXPECT_EQ(e.GetMessageId(), 13301u);
    EXPECT_EQ(e.GetMessageUTF8(),
              "value: the integer 18446744073709551615 lies outside the range of i8 "
              "(-9223372036854775808 to 9223372036854775807)");
  }
}

TEST(TypedConversionTest, ContainersRoundTrip) {
  const std::vector<int> numbers = {1, 2, 3};
  EXPECT_EQ(Read<std::vector<int>>(Write(numbers)), numbers);
  // std::vector<bool> hands out proxies instead of references to bool, so it needs a case of its
  // own.
  const std::vector<bool> flags = {true, false};
  EXPECT_EQ(Read<std::vector<bool>>(Write(flags)), flags);
  const std::array<std::string, 2> pair = {"a", "b"};
  // The extra parentheses keep the comma in the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((Read<std::array<std::string, 2>>(Write(pair))), pair);
  const std::map<std::string, int> ordered = {{"x", 1}, {"y", 2}};
  EXPECT_EQ((Read<std::map<std::string, int>>(Write(ordered))), ordered);
  // A key with a space and an empty vector as a value must both survive.
  const std::unordered_map<std::string, std::vector<int>> hashed = {{"a b", {1}}, {"c", {}}};
  EXPECT_EQ((Read<std::unordered_map<std::string, std::vector<int>>>(Write(hashed))), hashed);
  EXPECT_EQ(Read<shop::Money>(Write(shop::Money{1234})).cents, 1234);
  EXPECT_EQ(Write(shop::Money{1234}).AsString(), "12.34");
}

TEST(TypedConversionTest, OptionalsAreNilOrAbsent) {
  EXPECT_EQ(Read<std::optional<int>>(XMLRPCValue()), std::nullopt);
  EXPECT_EQ(Read<std::optional<int>>(XMLRPCValue(4)), 4);
  EXPECT_TRUE(Write(std::optional<int>()).IsEmpty());  // outside a call: nil
  // A struct's empty optional field is left out, and an absent one read empty.
  const XMLRPCValue line = Write(shop::Line{"pen", 2, std::nullopt});
  EXPECT_FALSE(line.HasMember("price"));
  EXPECT_EQ(Read<shop::Line>(line).price, std::nullopt);
  EXPECT_EQ(Read<shop::Line>(Write(shop::Line{"pen", 2, 1.5})).price, 1.5);
  // With the extensions off, a call refuses to send an empty optional.
  typed::ConversionScope scope(XMLRPCConversionSettings(), false);
  try {
    typed::MakeParameters(1, std::vector<std::optional<int>>{3, std::nullopt});
    ADD_FAILURE() << "no error";
  } catch (const XMLRPCError& e) {
    EXPECT_EQ(e.GetMessageId(), 13305u);
    // Indexes count from zero: the vector is the second parameter, and the empty optional is its
    // second element. The scope lasts to the end of the test, so it has to stand after the check
    // that an empty optional is written as nil.
    EXPECT_EQ(e.GetPath(), "params[1][1]");
  }
}

TEST(TypedConversionTest, TimePointsAreUTCAndReadTheirZone) {
  using Clock = std::chrono::system_clock;
  const Clock::time_point noon = Clock::time_point(std::chrono::seconds(1798977600));  // 2027-01-03
  // The 250 milliseconds do not appear in the text expected below, which ends at whole seconds.
  const XMLRPCValue written = Write(noon + std::chrono::milliseconds(250));
  EXPECT_EQ(written.ToXML(), "<dateTime.iso8601>20270103T12:00:00</dateTime.iso8601>");
  struct Row {
    const char* text;
    Clock::time_point expected;
  };
  // A time without a zone counts as UTC. Offsets are taken off to reach it: 14:00 at +02:00 is
  // 12:00, and 07:30 at -0430 is 12:00 as well. A fraction is read although none is written, .5
  // being 500 milliseconds.
  const Row rows[] = {
      {"20270103T12:00:00", noon},
      {"20270103T12:00:00Z", noon},
      {"20270103T14:00:00+02:00", noon},
      {"20270103T07:30:00-0430", noon},
      {"20270103T12:00:00.5Z", noon + std::chrono::milliseconds(500)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::string xml = std::string("<dateTime.iso8601>") + row.text + "</dateTime.iso8601>";
    EXPECT_EQ(Read<Clock::time_point>(FromXML(xml.c_str())), row.expected);
  }
  // The date itself is well formed, but a 64-bit count of nanoseconds since 1970 ends in the year
  // 2262, so the error concerns the range of the time point.
  const XMLRPCError far = ReadError<Clock::time_point>(
      FromXML("<dateTime.iso8601>99990101T00:00:00</dateTime.iso8601>"));
  EXPECT_EQ(far.GetMessageId(), 13306u);
  EXPECT_EQ(far.GetPath(), "result");
  const std::tm fields = Read<std::tm>(written);
  // tm_year counts from 1900, so 2027 is 127.
  EXPECT_EQ(fields.tm_year, 127);
  EXPECT_EQ(fields.tm_hour, 12);
  EXPECT_EQ(Write(fields).ToXML(), written.ToXML());
}

TEST(TypedConversionTest, NestingThreeLevelsDeepRoundTrips) {
  // The first order has a line with a price and one without, and the second has no lines, so
  // absent optionals and empty arrays are both met below the top level.
  const shop::Customer customer{"Ann", {{1, {{"pen", 2, 1.5}, {"ink", 1, std::nullopt}}}, {2, {}}}};
  const shop::Customer back = Read<shop::Customer>(Write(customer));
  // The sizes are asserted because the checks below index into the vectors.
  ASSERT_EQ(back.orders.size(), 2u);
  ASSERT_EQ(back.orders[0].lines.size(), 2u);
  EXPECT_EQ(back.name, "Ann");
  EXPECT_EQ(back.orders[0].lines[1].item, "ink");
  EXPECT_EQ(back.orders[0].lines[0].price, 1.5);
  EXPECT_EQ(back.orders[1].id, 2);
}

// A customer whose value is changed in one place, and what reading it says.
TEST(TypedConversionTest, WrongKindsNameTheirPlace) {
  // Two lines, so that a path can show an index other than zero.
  const shop::Customer customer{"Ann", {{1, {{"pen", 2, 1.5}, {"ink", 1, std::nullopt}}}}};
  struct Row {
    const char* name;
    std::function<void(XMLRPCValue&)> change;
    unsigned int id;
    const char* path;
    const char* text;
  };
  // A missing member is named by the path it would have had, "result.orders[0].id", while a wrong
  // kind is named where the value stands and quoted when it is a scalar.
  const Row rows[] = {
      {"a string for an int", [](XMLRPCValue& v) { v["orders"][0]["lines"][1]["count"] = "abc"; },
       13300, "result.orders[0].lines[1].count",
       "result.orders[0].lines[1].count: expected int, got string \"abc\""},
      {"a missing member", [](XMLRPCValue& v) { v["orders"][0].RemoveMember("id"); }, 13302,
       "result.orders[0].id", "result.orders[0].id: the struct has no member of this name"},
      {"a struct for an array", [](XMLRPCValue& v) { v["orders"] = XMLRPCValue::EmptyStruct(); },
       13300, "result.orders", "result.orders: expected array, got struct"},
      {"a double for a string", [](XMLRPCValue& v) { v["name"] = 2.5; }, 13300, "result.name",
       "result.name: expected string, got double 2.5"},
      {"nil for an int", [](XMLRPCValue& v) { v["orders"][0]["id"] = XMLRPCValue(); }, 13300,
       "result.orders[0].id", "result.orders[0].id: expected int, got nil"},
      {"a boolean for a double", [](XMLRPCValue& v) { v["orders"][0]["lines"][0]["price"] = true; },
       13300, "result.orders[0].lines[0].price",
       "result.orders[0].lines[0].price: expected double, got boolean true"},
      {"an array for the whole", [](XMLRPCValue& v) { v = XMLRPCValue::EmptyArray(); }, 13300,
       "result", "result: expected struct, got array"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Written anew for each row, so that one row's damage does not reach the next.
    XMLRPCValue value = Write(customer);
    row.change(value);
    const XMLRPCError e = ReadError<shop::Customer>(value);
    EXPECT_EQ(e.GetKind(), XMLRPCError::Kind::Conversion);
    EXPECT_EQ(e.GetMessageId(), row.id);
    EXPECT_EQ(e.GetPath(), row.path);
    EXPECT_EQ(e.GetMessageUTF8(), row.text);
    // what() puts the id in front of the same text, as in "error 13300: result: expected struct,
    // got array".
    EXPECT_EQ(std::string(e.what()), "error " + std::to_string(row.id) + ": " + row.text);
  }
  // A member name that is no identifier is quoted, and an array's length
  // checked for a std::array.
  XMLRPCValue odd = XMLRPCValue::EmptyStruct();
  // The value must fail to read as an int, or there would be no error to take a path from.
  odd["a b"] = "x";
  EXPECT_EQ((ReadError<std::map<std::string, int>>(odd).GetPath()), "result[\"a b\"]");
  // Two elements for an array of three are refused, not padded, and the path stays at the array
  // because no single element is wrong.
  const XMLRPCError length = ReadError<std::array<int, 3>>(Write(std::vector<int>{1, 2}));
  EXPECT_EQ(length.GetMessageUTF8(), "result: expected an array of 3 elements, got 2");
}

TEST(TypedConversionTest, UnknownMembersArePassedOverUnlessTheSettingSaysOtherwise) {
  XMLRPCValue value = Write(shop::Line{"pen", 2, std::nullopt});
  value["colour"] = "blue";
  // Read before the strict scope begins, so the extra member is ignored; the same value fails
  // further down.
  EXPECT_EQ(Read<shop::Line>(value).item, "pen");
  XMLRPCConversionSettings strict;
  strict.unknownMembersAreErrors = true;
  typed::ConversionScope scope(strict, true);
  const XMLRPCError e = ReadError<shop::Line>(value);
  // The path stays at the struct and the member appears in the text, unlike a missing member,
  // which is part of the path.
  EXPECT_EQ(e.GetMessageId(), 13303u);
  EXPECT_EQ(e.GetMessageUTF8(),
            "result: the struct has a member \"colour\" that the type does not name");
  // The strict scope is still in force here, so the read below shows that "colour" alone caused
  // the error.
  value.RemoveMember("colour");
  EXPECT_EQ(Read<shop::Line>(value).count, 2);  // an absent optional is no unknown member
}

}  // namespace
