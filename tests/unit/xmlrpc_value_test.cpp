// XMLRPCValue and its kinds: construction, type queries, conversions and
// their messages, the reads through a const value, equality, struct and
// array access, deep copies, the aliasing rules, the printed form, and
// values nested deeper than any stack would hold.
#include "xmlrpc/XMLRPCValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ExceptionAssertions.h"
#include "ValueTestSupport.h"
#include "frame/MessageIds.h"
#include "platform/CException.h"
#include "xmlrpc/value/ValueBuilding.h"

namespace {

namespace msg = orvan::msg;
using Orv_Net_XMLRPC::XMLRPCValue;
using Bytes = std::vector<unsigned char>;

using orvtest::MakeTime;

// Holds the text byte for byte. The const char* constructor would read text such as
// "<string>a</string>" as markup, so the value starts as an empty string and the text is then
// written through the string reference.
XMLRPCValue StringValue(const std::string& text) {
  XMLRPCValue v("");
  static_cast<std::string&>(v) = text;
  return v;
}

// One value of every kind, and an empty one.
struct Sample {
  const char* name;
  // A factory rather than a stored value, so each use gets a fresh value and one test step cannot
  // disturb the next.
  std::function<XMLRPCValue()> make;
  XMLRPCValue::Type type;
};

// Each entry carries its own expected type, so users of the table do not depend on its order. A
// new kind needs a row here to be covered by the loops over all kinds.
std::vector<Sample> Samples() {
  return {
      {"int", [] { return XMLRPCValue(5); }, XMLRPCValue::TypeInt},
      {"boolean", [] { return XMLRPCValue(true); }, XMLRPCValue::TypeBoolean},
      {"string", [] { return XMLRPCValue("abc"); }, XMLRPCValue::TypeString},
      {"double", [] { return XMLRPCValue(2.5); }, XMLRPCValue::TypeDouble},
      {"dateTime", [] { return XMLRPCValue(MakeTime(1998, 7, 17, 14, 8, 55)); },
       XMLRPCValue::TypeDateTime},
      {"binary",
       [] {
         return XMLRPCValue(Bytes{1, 2, 3});
       },
       XMLRPCValue::TypeBinary},
      {"struct",
       [] {
         XMLRPCValue v;
         // Naming a member of an empty value turns it into a struct; there is no separate step to
         // set the kind.
         v["m"] = 1;
         return v;
       },
       XMLRPCValue::TypeStruct},
      {"array",
       [] {
         XMLRPCValue v;
         // Likewise, appending to an empty value turns it into an array.
         v.AddElement(1);
         return v;
       },
       XMLRPCValue::TypeArray},
      {"empty", [] { return XMLRPCValue(); }, XMLRPCValue::TypeEmpty},
      {"int64", [] { return XMLRPCValue(std::int64_t{1} << 40); }, XMLRPCValue::TypeInt64},
  };
}

TEST(XMLRPCValueTypes, NumbersAndQueries) {
  // The numbers themselves are pinned, not just the names, because the loop below uses them as
  // positions in the query table.
  EXPECT_EQ(XMLRPCValue::TypeInt, 0);
  EXPECT_EQ(XMLRPCValue::TypeArray, 7);
  EXPECT_EQ(XMLRPCValue::TypeEmpty, 8);
  EXPECT_EQ(XMLRPCValue::TypeInt64, 9);
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    const XMLRPCValue v = s.make();
    EXPECT_EQ(v.GetType(), s.type);
    // Listed in the order of the type numbers, since queries[t] must answer for type t. For the
    // int sample, entry 0 must be true and the other nine false.
    const bool queries[] = {v.IsInt(),    v.IsBoolean(), v.IsString(), v.IsDouble(), v.IsDateTime(),
                            v.IsBinary(), v.IsStruct(),  v.IsArray(),  v.IsEmpty(),  v.IsInt64()};
    for (int t = 0; t <= XMLRPCValue::TypeInt64; ++t) {
      EXPECT_EQ(queries[t], t == s.type) << "query " << t;
    }
  }
}

// Every typed access and scalar comparison on a value of any other kind
// raises its own message and leaves the value as it was.
TEST(XMLRPCValueConversions, EachRaisesItsMessageOnOtherKinds) {
  const struct {
    const char* name;
    XMLRPCValue::Type accepts;
    unsigned int id;
    std::function<void(XMLRPCValue&)> use;
    int alsoAccepts = -1;  // a second Type that the use takes
  } conversions[] = {
      {"int&", XMLRPCValue::TypeInt, msg::kNotInt,
       [](XMLRPCValue& v) { static_cast<void>(static_cast<int&>(v)); }},
      {"==(int)", XMLRPCValue::TypeInt, msg::kNotInt,
       [](XMLRPCValue& v) { static_cast<void>(v == 1); }},
      {"bool&", XMLRPCValue::TypeBoolean, msg::kNotBoolean,
       [](XMLRPCValue& v) { static_cast<void>(static_cast<bool&>(v)); }},
      {"==(bool)", XMLRPCValue::TypeBoolean, msg::kNotBoolean,
       [](XMLRPCValue& v) { static_cast<void>(v == true); }},
      {"string&", XMLRPCValue::TypeString, msg::kNotString,
       [](XMLRPCValue& v) { static_cast<void>(static_cast<std::string&>(v)); }},
      {"wstring", XMLRPCValue::TypeString, msg::kNotString,
       [](XMLRPCValue& v) { static_cast<void>(static_cast<std::wstring>(v)); }},
      {"==(const char*)", XMLRPCValue::TypeString, msg::kNotString,
       [](XMLRPCValue& v) { static_cast<void>(v == "abc"); }},
      {"double&", XMLRPCValue::TypeDouble, msg::kNotDouble,
       [](XMLRPCValue& v) { static_cast<void>(static_cast<double&>(v)); }},
      {"==(double)", XMLRPCValue::TypeDouble, msg::kNotDouble,
       [](XMLRPCValue& v) { static_cast<void>(v == 5.0); }},
      {"tm&", XMLRPCValue::TypeDateTime, msg::kNotDateTime,
       [](XMLRPCValue& v) { static_cast<void>(static_cast<struct tm&>(v)); }},
      {"==(tm)", XMLRPCValue::TypeDateTime, msg::kNotDateTime,
       [](XMLRPCValue& v) { static_cast<void>(v == MakeTime(2000, 1, 1, 0, 0, 0)); }},
      {"GetTimeZone", XMLRPCValue::TypeDateTime, msg::kNotDateTime,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).GetTimeZone()); }},
      {"SetTimeZone", XMLRPCValue::TypeDateTime, msg::kNotDateTime,
       [](XMLRPCValue& v) { v.SetTimeZone("Z"); }},
      {"GetFractionalSeconds", XMLRPCValue::TypeDateTime, msg::kNotDateTime,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).GetFractionalSeconds()); }},
      {"SetFractionalSeconds", XMLRPCValue::TypeDateTime, msg::kNotDateTime,
       [](XMLRPCValue& v) { v.SetFractionalSeconds("5"); }},
      {"bytes&", XMLRPCValue::TypeBinary, msg::kNotBinary,
       [](XMLRPCValue& v) { static_cast<void>(static_cast<Bytes&>(v)); }},
      {"Length", XMLRPCValue::TypeArray, msg::kNotArray,
       [](XMLRPCValue& v) { static_cast<void>(v.Length()); }},
      {"int64&", XMLRPCValue::TypeInt64, msg::kNotInt64,
       [](XMLRPCValue& v) { static_cast<void>(static_cast<std::int64_t&>(v)); }},
      {"==(int64)", XMLRPCValue::TypeInt64, msg::kNotInt64,
       [](XMLRPCValue& v) { static_cast<void>(v == std::int64_t{1}); }},
      {"ToBase64", XMLRPCValue::TypeBinary, msg::kNotBinary,
       [](XMLRPCValue& v) { static_cast<void>(v.ToBase64()); }},
      {"Members", XMLRPCValue::TypeStruct, msg::kNotStruct,
       [](XMLRPCValue& v) { static_cast<void>(v.Members()); }},
      {"Members const", XMLRPCValue::TypeStruct, msg::kNotStruct,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).Members()); }},
      {"MemberCount", XMLRPCValue::TypeStruct, msg::kNotStruct,
       [](XMLRPCValue& v) { static_cast<void>(v.MemberCount()); }},
      {"HasMember", XMLRPCValue::TypeStruct, msg::kNotStruct,
       [](XMLRPCValue& v) { static_cast<void>(v.HasMember("m")); }},
      {"FindMember", XMLRPCValue::TypeStruct, msg::kNotStruct,
       [](XMLRPCValue& v) { static_cast<void>(v.FindMember("m")); }},
      {"GetMember", XMLRPCValue::TypeStruct, msg::kNotStruct,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).GetMember("m")); }},
      {"RemoveMember", XMLRPCValue::TypeStruct, msg::kNotStruct,
       [](XMLRPCValue& v) { static_cast<void>(v.RemoveMember("m")); }},
      {"Elements", XMLRPCValue::TypeArray, msg::kNotArray,
       [](XMLRPCValue& v) { static_cast<void>(v.Elements()); }},
      {"Elements const", XMLRPCValue::TypeArray, msg::kNotArray,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).Elements()); }},
      {"AsInt", XMLRPCValue::TypeInt, msg::kNotInt,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).AsInt()); }},
      {"AsInt64", XMLRPCValue::TypeInt64, msg::kNotInt64,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).AsInt64()); }, XMLRPCValue::TypeInt},
      {"AsBool", XMLRPCValue::TypeBoolean, msg::kNotBoolean,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).AsBool()); }},
      {"AsDouble", XMLRPCValue::TypeDouble, msg::kNotDouble,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).AsDouble()); }},
      {"AsString", XMLRPCValue::TypeString, msg::kNotString,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).AsString()); }},
      {"AsDateTime", XMLRPCValue::TypeDateTime, msg::kNotDateTime,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).AsDateTime()); }},
      {"AsBytes", XMLRPCValue::TypeBinary, msg::kNotBinary,
       [](XMLRPCValue& v) { static_cast<void>(std::as_const(v).AsBytes()); }},
  };
  for (const auto& c : conversions) {
    for (const Sample& s : Samples()) {
      if (s.type == c.accepts || s.type == c.alsoAccepts) {
        continue;
      }
      SCOPED_TRACE(std::string(c.name) + " on " + s.name);
      XMLRPCValue v = s.make();
      EXPECT_RAISES_MESSAGE(c.use(v), c.id);
      EXPECT_EQ(v, s.make());
    }
  }
}

// The reads through a const value give the held content, the references
// into the value itself; AsInt64 alone takes a second kind, an int.
TEST(XMLRPCValueConversions, ConstReadsGiveTheHeldContent) {
  XMLRPCValue process;
  process["pid"] = 41;
  process["big"] = XMLRPCValue(std::int64_t{5000000000});
  process["ok"] = true;
  process["load"] = 0.25;
  process["name"] = XMLRPCValue(std::string("nöpe\0x", 7));
  process["started"] = MakeTime(2024, 1, 1, 12, 0, 0);
  process["log"] = Bytes{1, 2, 3};
  const XMLRPCValue& cv = process;

  const int pid = cv.GetMember("pid").AsInt();
  EXPECT_EQ(pid, 41);
  EXPECT_EQ(cv.GetMember("pid").AsInt64(), 41);
  EXPECT_EQ(cv.GetMember("big").AsInt64(), 5000000000);
  EXPECT_TRUE(cv.GetMember("ok").AsBool());
  EXPECT_EQ(cv.GetMember("load").AsDouble(), 0.25);
  EXPECT_EQ(cv.GetMember("name").AsString(), std::string("nöpe\0x", 7));
  EXPECT_EQ(cv.GetMember("started").AsDateTime().tm_hour, 12);
  EXPECT_EQ(cv.GetMember("log").AsBytes(), (Bytes{1, 2, 3}));
  // No conversion between kinds other than the int's widening.
  EXPECT_RAISES_MESSAGE(static_cast<void>(cv.GetMember("pid").AsDouble()), msg::kNotDouble);
  EXPECT_RAISES_MESSAGE(static_cast<void>(cv.GetMember("big").AsInt()), msg::kNotInt);

  // The references are the held content: a change through the value shows.
  const std::string& name = cv.GetMember("name").AsString();
  static_cast<std::string&>(process["name"]) = "changed";
  EXPECT_EQ(name, "changed");

  int seen = 0;
  for (const auto& [memberName, member] : cv.Members()) {
    if (member.IsInt()) {
      EXPECT_EQ(memberName, "pid");
      seen += member.AsInt();
    }
  }
  EXPECT_EQ(seen, 41);
}

TEST(XMLRPCValueConversions, ReferencesChangeTheContentInPlace) {
  XMLRPCValue i(5);
  static_cast<int&>(i) = 7;
  EXPECT_TRUE(i == 7);
  XMLRPCValue t(MakeTime(1998, 7, 17, 14, 8, 55));
  static_cast<struct tm&>(t).tm_mday = 18;
  // The comparison covers all nine fields though only tm_mday was changed, so this holds only
  // while MakeTime gives both dates the same tm_wday and tm_yday.
  EXPECT_TRUE(t == MakeTime(1998, 7, 18, 14, 8, 55));
  XMLRPCValue b(Bytes{1});
  static_cast<Bytes&>(b).push_back(2);
  EXPECT_EQ(static_cast<Bytes&>(b), (Bytes{1, 2}));
  // Text set through the reference is taken as it stands, markup and all,
  // and copies keep it.
  XMLRPCValue s("x");
  static_cast<std::string&>(s) = "<string>y</string>";
  const XMLRPCValue copy(s);
  // The right-hand text is compared as it stands. Had either side been read as markup, it would
  // have shrunk to "y" and the two would differ.
  EXPECT_TRUE(copy == "<string>y</string>");
  EXPECT_EQ(static_cast<std::wstring>(XMLRPCValue("wide")), L"wide");
}

TEST(XMLRPCValueConstruction, StringsFromPlainAndXMLText) {
  // Markup is read only when the text begins with a tag, blanks before it aside: "a < b" stays
  // plain. When it is read, the tag name matches in either case, entities are decoded, and blanks
  // between the tags are kept while those outside are dropped.
  const struct {
    const char* text;
    const char* held;
  } cases[] = {
      {"plain", "plain"},
      {"  spaces kept  ", "  spaces kept  "},
      {"a < b", "a < b"},
      {"<string>between the tags</string>", "between the tags"},
      {" <STRING>  kept \n text  </STRING> ", "  kept \n text  "},
      {"<string>&lt;&amp;&gt;</string>", "<&>"},
      {"<string/>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    XMLRPCValue v(c.text);
    EXPECT_TRUE(v.IsString());
    EXPECT_TRUE(v == c.held);
  }
  // A null pointer gives a string of length zero, not a value of the empty kind. The cast selects
  // the const char* constructor.
  EXPECT_TRUE(XMLRPCValue(static_cast<const char*>(nullptr)) == "");
}

TEST(XMLRPCValueConstruction, StringFromUnreadableXMLRaises11718) {
  // Well-formed XML without a string element and XML that breaks off raise the same message; only
  // the detail text tells them apart.
  EXPECT_RAISES_MESSAGE_WITH(XMLRPCValue("<int>5</int>"), msg::kStringReadFailed,
                             "No such node (string)");
  EXPECT_RAISES_MESSAGE_WITH(XMLRPCValue("<string>x<b>"), msg::kStringReadFailed,
                             "unexpected end of data");
}

TEST(XMLRPCValueConstruction, BinaryFromPointerAndLength) {
  const unsigned char data[] = {0, 255, 7};
  // The bytes 0 and 255 show that the length alone sets the extent: a zero does not end the data.
  XMLRPCValue v(data, 3);
  EXPECT_EQ(static_cast<Bytes&>(v), (Bytes{0, 255, 7}));
  // A null pointer is accepted when the length is 0, and the result is still of the binary kind.
  XMLRPCValue none(nullptr, 0);
  EXPECT_TRUE(none.IsBinary());
  EXPECT_TRUE(static_cast<Bytes&>(none).empty());
}

TEST(XMLRPCValueConstruction, BinaryRefusesBadLengthsBeforeReading) {
  const unsigned char data[] = {1};
  EXPECT_NE(orvtest::CatchPointer<CMemoryException>([&] { XMLRPCValue v(data, -1); }), nullptr);
  // With a null pointer and a negative length both arguments are bad, and the exception is the one
  // for the length, so the length is checked first.
  EXPECT_NE(orvtest::CatchPointer<CMemoryException>([] { XMLRPCValue v(nullptr, -5); }), nullptr);
  // A null pointer with a positive length passes the length check and raises a different
  // exception, which carries E_INVALIDARG.
  auto invalid = orvtest::CatchPointer<COleException>([] { XMLRPCValue v(nullptr, 4); });
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->m_sc, orvplatform::E_INVALIDARG);
}

TEST(XMLRPCValueEquality, ScalarsByKindAndContent) {
  const struct {
    const char* name;
    XMLRPCValue a;
    XMLRPCValue b;
    bool equal;
  } cases[] = {
      {"same int", XMLRPCValue(5), XMLRPCValue(5), true},
      {"int and double", XMLRPCValue(5), XMLRPCValue(5.0), false},
      {"true and false", XMLRPCValue(true), XMLRPCValue(false), false},
      {"false and false", XMLRPCValue(false), XMLRPCValue(false), true},
      {"strings are case-sensitive", XMLRPCValue("abc"), XMLRPCValue("ABC"), false},
      {"bytes compare unsigned", StringValue("\xff"), StringValue("\xff"), true},
      {"0.0 and -0.0", XMLRPCValue(0.0), XMLRPCValue(-0.0), true},
      {"bytes", XMLRPCValue(Bytes{1, 2}), XMLRPCValue(Bytes{1, 2}), true},
      {"byte counts", XMLRPCValue(Bytes{1, 2}), XMLRPCValue(Bytes{1}), false},
      {"empty and empty", XMLRPCValue(), XMLRPCValue(), true},
      {"empty and empty string", XMLRPCValue(), XMLRPCValue(""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both operators are checked on each row, so != must remain the exact opposite of ==.
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const XMLRPCValue n(nan);
  // Comparing a value with itself must still look at the content: a shortcut on equal addresses
  // would return true here, although NaN equals nothing.
  EXPECT_FALSE(n == n);
  EXPECT_FALSE(n == nan);
  EXPECT_TRUE(XMLRPCValue(-0.0) == 0.0);
}

TEST(XMLRPCValueEquality, DateTimesCompareAllNineFields) {
  const struct tm base = MakeTime(1998, 7, 17, 14, 8, 55);
  // Pointers to members let the loop change one field at a time and leave the other eight equal,
  // so a field left out of the comparison shows up by its index.
  int tm::*const fields[] = {&tm::tm_sec,  &tm::tm_min,  &tm::tm_hour, &tm::tm_mday, &tm::tm_mon,
                             &tm::tm_year, &tm::tm_wday, &tm::tm_yday, &tm::tm_isdst};
  const XMLRPCValue v(base);
  EXPECT_TRUE(v == base);
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    SCOPED_TRACE(i);
    struct tm other = base;
    // The changed time need not be a real date: nothing is normalised, and a tm_wday that no
    // longer fits the day still counts as a difference.
    other.*fields[i] += 1;
    EXPECT_FALSE(v == other);
    EXPECT_FALSE(v == XMLRPCValue(other));
  }
}

// The zone and the fraction count as written; a struct tm has neither.
TEST(XMLRPCValueEquality, DateTimesCompareZoneAndFractionAsWritten) {
  const struct tm base = MakeTime(1998, 7, 17, 14, 8, 55);
  const auto dated = [&base](const char* fraction, const char* zone) {
    XMLRPCValue v(base);
    v.SetFractionalSeconds(fraction);
    v.SetTimeZone(zone);
    return v;
  };
  const XMLRPCValue forms[] = {dated("", ""),      dated("", "Z"),      dated("", "+01:00"),
                               dated("", "+0100"), dated("", "-01:00"), dated("5", ""),
                               dated("50", ""),    dated("5", "Z")};
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    for (std::size_t j = 0; j < std::size(forms); ++j) {
      SCOPED_TRACE(std::to_string(i) + " against " + std::to_string(j));
      EXPECT_EQ(forms[i] == forms[j], i == j);
    }
    EXPECT_EQ(forms[i] == base, i == 0);
  }
  struct tm offset = base;
  offset.tm_gmtoff = 3600;
  EXPECT_EQ(XMLRPCValue(offset), forms[0]);
}

TEST(XMLRPCValueEquality, StructsByNameArraysByPosition) {
  // Filled in the opposite order to ab, to show that insertion order plays no part in struct
  // equality.
  XMLRPCValue ba;
  ba["b"] = 2;
  ba["a"] = 1;
  XMLRPCValue ab;
  ab["a"] = 1;
  ab["b"] = 2;
  EXPECT_TRUE(ab == ba);
  XMLRPCValue caseDiffers;
  caseDiffers["A"] = 1;
  caseDiffers["b"] = 2;
  EXPECT_FALSE(ab == caseDiffers);
  ab["b"] = 3;
  EXPECT_FALSE(ab == ba);

  XMLRPCValue x;
  x.AddElement(1);
  x.AddElement("s");
  XMLRPCValue y;
  y.AddElement("s");
  y.AddElement(1);
  EXPECT_FALSE(x == y);
  y = x;
  EXPECT_TRUE(x == y);
  // An empty element still counts towards the length, so appending one makes the arrays differ.
  y.AddElement(XMLRPCValue());
  EXPECT_FALSE(x == y);
}

TEST(XMLRPCValueStructs, MemberAccessInsertsEmptyMembersInNameOrder) {
  XMLRPCValue v;
  XMLRPCValue& x = v["x"];
  EXPECT_EQ(v.GetType(), XMLRPCValue::TypeStruct);
  EXPECT_TRUE(x.IsEmpty());
  EXPECT_EQ(&v["x"], &x);
  v["a"] = 1;
  v["A"] = 2;
  // Members go in as x, a, A and come out by byte value: 'A' is 65, 'a' is 97 and 'x' is 120. The
  // member x was never assigned, so it is written as a value element with nothing inside.
  EXPECT_EQ(v.ToXML(),
            "<struct><member><name>A</name><value><int>2</int></value></member>"
            "<member><name>a</name><value><int>1</int></value></member>"
            "<member><name>x</name><value></value></member></struct>");
}

TEST(XMLRPCValueStructs, MemberReferencesSurviveInsertions) {
  XMLRPCValue v;
  XMLRPCValue& kept = v["m"];
  kept = 1;
  // With a thousand insertions, storage that moved its members while growing would almost surely
  // leave the early reference dangling. Callers may rely on holding such a reference.
  for (int i = 0; i < 1000; ++i) {
    v[("n" + std::to_string(i)).c_str()] = i;
  }
  static_cast<int&>(kept) = 42;
  // The fresh lookup must find 42, which proves that the old reference still names the member
  // inside v and not a detached one.
  EXPECT_TRUE(v["m"] == 42);
}

TEST(XMLRPCValueArrays, ElementAccessAndAppending) {
  XMLRPCValue v;
  // Indexing an empty value makes it an array first and checks the range afterwards, so the call
  // fails yet leaves an array of length 0.
  EXPECT_RAISES_MESSAGE(v[0], msg::kIndexOutOfRange);
  EXPECT_TRUE(v.IsArray());
  EXPECT_EQ(v.Length(), 0u);
  v.AddElement(7);
  v.AddElement("x");
  EXPECT_EQ(v.Length(), 2u);
  EXPECT_TRUE(v[1u] == "x");
  // An index equal to the length is already out of range. Unlike access by member name, access by
  // index does not add what is missing.
  EXPECT_RAISES_MESSAGE(v[2], msg::kIndexOutOfRange);
  EXPECT_RAISES_MESSAGE(v[-1], msg::kIndexOutOfRange);
  EXPECT_EQ(v.Length(), 2u);

  XMLRPCValue one;
  one.AddElement(XMLRPCValue());
  EXPECT_EQ(one.Length(), 1u);
  EXPECT_TRUE(one[0].IsEmpty());
}

TEST(XMLRPCValueArrays, AccessOfTheWrongShapeRaises) {
  XMLRPCValue i(3);
  EXPECT_RAISES_MESSAGE(i.AddElement(1), msg::kNotArray);
  EXPECT_RAISES_MESSAGE(i[0], msg::kNotArray);
  EXPECT_RAISES_MESSAGE(i["m"], msg::kNotStruct);
  // Still 3 after three refused calls: only an empty value changes kind on access.
  EXPECT_TRUE(i == 3);
  XMLRPCValue a;
  a.AddElement(1);
  EXPECT_RAISES_MESSAGE(a["m"], msg::kNotStruct);
  XMLRPCValue s;
  s["m"] = 1;
  EXPECT_RAISES_MESSAGE(s.Length(), msg::kNotArray);
  EXPECT_RAISES_MESSAGE(s.AddElement(1), msg::kNotArray);
  EXPECT_RAISES_MESSAGE(s[0u], msg::kNotArray);
  XMLRPCValue empty;
  // Length only reads, so on an empty value it raises and leaves the kind alone, where indexing or
  // appending would have made an array.
  EXPECT_RAISES_MESSAGE(empty.Length(), msg::kNotArray);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(XMLRPCValueCopies, AreDeepAtEveryDepth) {
  XMLRPCValue source;
  source["list"].AddElement(1);
  source["list"].AddElement(XMLRPCValue());
  // Element 1 was appended empty and becomes a struct here, and its member inner becomes an array.
  // The source is now a struct whose list holds 1 and a struct whose inner holds 2.
  source["list"][1u]["inner"].AddElement(2);
  XMLRPCValue copy(source);
  XMLRPCValue assigned;
  assigned = source;
  // The copy is changed at its deepest point and the assigned value gets a new member halfway
  // down, so sharing at either level would show in the source.
  static_cast<int&>(copy["list"][1u]["inner"][0u]) = 99;
  assigned["list"][1u]["new"] = true;
  EXPECT_TRUE(source["list"][1u]["inner"][0u] == 2);
  EXPECT_EQ(source["list"][1u].ToXML(),
            "<struct><member><name>inner</name><value><array><data><value><int>2</int>"
            "</value></data></array></value></member></struct>");
  EXPECT_FALSE(copy == source);
  EXPECT_FALSE(assigned == source);
}

TEST(XMLRPCValueAssignment, FromEmptyAndFromBytes) {
  XMLRPCValue v(5);
  v = XMLRPCValue();
  EXPECT_TRUE(v.IsEmpty());
  // Assigning an empty value takes away the kind as well as the content, so the old int is out of
  // reach.
  EXPECT_RAISES_MESSAGE(static_cast<void>(static_cast<int&>(v)), msg::kNotInt);
  EXPECT_EQ(v, XMLRPCValue());

  XMLRPCValue b(Bytes{1, 2, 3});
  // The argument refers to storage that b owns, so the bytes must be taken over before the old
  // content is released.
  b = static_cast<Bytes&>(b);  // its own bytes
  EXPECT_EQ(static_cast<Bytes&>(b), (Bytes{1, 2, 3}));
  XMLRPCValue s("text");
  s = Bytes{9};
  EXPECT_TRUE(s.IsBinary());
}

// Assignment and appending where the source lives inside the target.
TEST(XMLRPCValueAliasing, SourcesInsideTheTarget) {
  XMLRPCValue array;
  array.AddElement(7);
  array.AddElement("x");
  array = array[0];
  EXPECT_TRUE(array.IsInt());
  EXPECT_TRUE(array == 7);

  XMLRPCValue moved;
  moved["inner"]["deeper"] = "kept";
  moved = std::move(moved["inner"]);
  EXPECT_TRUE(moved["deeper"] == "kept");

  XMLRPCValue self;
  self.AddElement(1);
  self.AddElement(self);
  XMLRPCValue expected;
  expected.AddElement(1);
  XMLRPCValue inner;
  inner.AddElement(1);
  expected.AddElement(inner);
  EXPECT_EQ(self, expected);

  XMLRPCValue same(3);
  // Through a reference, as a self-assignment usually comes about.
  const XMLRPCValue& alias = same;
  same = alias;
  EXPECT_TRUE(same == 3);

  XMLRPCValue grows;
  grows.AddElement(1);
  for (int i = 0; i < 10; ++i) {
    grows.AddElement(grows[0]);  // the element may move while appending
  }
  EXPECT_EQ(grows.Length(), 11u);
  EXPECT_TRUE(grows[10] == 1);
}

// One value of each kind, those held in the value itself and those held
// apart from it, for the tables below.
std::vector<XMLRPCValue> OneOfEachKind() {
  XMLRPCValue zoned(MakeTime(2024, 1, 1, 12, 0, 0));
  zoned.SetTimeZone("+01:00");
  XMLRPCValue members;
  members["a"] = 1;
  members["b"] = std::string(40, 'b');
  XMLRPCValue elements;
  elements.AddElement(2.5);
  elements.AddElement(members);
  return {XMLRPCValue(),
          XMLRPCValue(-7),
          XMLRPCValue(true),
          XMLRPCValue(0.25),
          XMLRPCValue(std::int64_t{1} << 40),
          XMLRPCValue(std::string("short")),
          XMLRPCValue(std::string(100, 'x')),
          XMLRPCValue(MakeTime(1998, 7, 17, 14, 8, 55)),
          zoned,
          XMLRPCValue(Bytes{1, 2, 3}),
          members,
          elements};
}

// Copies and moves between every pair of kinds, a value to itself, and a
// value from a member of itself: the content and its type go over whole,
// and a moved value is left empty.
TEST(XMLRPCValueAssignment, EveryKindReplacesEveryKind) {
  const std::vector<XMLRPCValue> kinds = OneOfEachKind();
  for (const XMLRPCValue& before : kinds) {
    for (const XMLRPCValue& after : kinds) {
      SCOPED_TRACE(before.ToXML() + " then " + after.ToXML());
      XMLRPCValue copied(before);
      copied = after;
      EXPECT_EQ(copied, after);
      EXPECT_EQ(copied.GetType(), after.GetType());

      XMLRPCValue source(after);
      XMLRPCValue moved(before);
      moved = std::move(source);
      EXPECT_EQ(moved, after);
      EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move)
      XMLRPCValue constructed(std::move(moved));
      EXPECT_EQ(constructed, after);
      EXPECT_TRUE(moved.IsEmpty());  // NOLINT(bugprone-use-after-move)

      XMLRPCValue holder;
      holder["m"] = after;
      holder["n"] = before;
      holder = holder["m"];
      EXPECT_EQ(holder, after);
      XMLRPCValue movedHolder;
      movedHolder["m"] = after;
      movedHolder = std::move(movedHolder["m"]);
      EXPECT_EQ(movedHolder, after);
    }
    XMLRPCValue self(before);
    XMLRPCValue& alias = self;
    self = alias;
    EXPECT_EQ(self, before);
    self = std::move(alias);
    EXPECT_EQ(self, before);
  }
}

// Strings, bytes, date-times, structs and arrays are held apart from the
// value: references into them go along when the value moves, as when an
// array grows, and a member's survive other members' coming and going.
TEST(XMLRPCValueReferences, ContentHeldApartMovesWithItsValue) {
  XMLRPCValue text(std::string("kept"));
  std::string& chars = text;
  XMLRPCValue taken(std::move(text));
  chars += "!";
  EXPECT_TRUE(taken == "kept!");

  XMLRPCValue list;
  list.AddElement(std::string(30, 'a'));
  list.AddElement(Bytes{9});
  list.AddElement(MakeTime(2000, 1, 2, 3, 4, 5));
  const std::string* first = &list[0].AsString();
  const Bytes* second = &list[1].AsBytes();
  struct tm& third = list[2];
  for (int i = 0; i < 1000; ++i) {
    list.AddElement(i);
  }
  EXPECT_EQ(first, &list[0].AsString());
  EXPECT_EQ(second, &list[1].AsBytes());
  third.tm_mday = 9;
  EXPECT_EQ(list[2].AsDateTime().tm_mday, 9);

  XMLRPCValue record;
  std::string& name = record["name"] = std::string("x");
  XMLRPCValue& count = record["count"];
  count = 1;
  for (int i = 0; i < 100; ++i) {
    record[("m" + std::to_string(i)).c_str()] = i;
  }
  for (int i = 0; i < 100; i += 2) {
    EXPECT_TRUE(record.RemoveMember(("m" + std::to_string(i)).c_str()));
  }
  name = "y";
  static_cast<int&>(count) = 2;
  EXPECT_TRUE(record.GetMember("name") == "y");
  EXPECT_TRUE(record.GetMember("count") == 2);
  EXPECT_EQ(record.MemberCount(), 52u);
}

// Makes root a chain of depth structs and arrays in turn, each holding the
// next as its member "m" or its one element; gives the innermost value.
XMLRPCValue& DeepChain(XMLRPCValue& root, int depth) {
  XMLRPCValue* at = &root;
  for (int i = 0; i < depth; ++i) {
    at = i % 2 == 0 ? &(*at)["m"] : (at->AddElement(XMLRPCValue()), &(*at)[0u]);
  }
  return *at;
}

// Values that a caller builds may nest far deeper than any stack frame per
// level would allow; copying, comparing, writing and destroying must not
// recurse.
TEST(XMLRPCValueDepth, CallerBuiltValuesOfAnyDepth) {
  constexpr int depth = 200000;
  orvtest::RunWithStack(1 << 20, [] {
    XMLRPCValue root;
    XMLRPCValue* at = &DeepChain(root, depth);
    *at = 1;
    XMLRPCValue copy(root);
    EXPECT_TRUE(copy == root);
    const std::string text = root.ToXML();
    EXPECT_EQ(text.size(), copy.ToXML().size());
    const std::string start = "<struct><member><name>m</name><value><array><data><value>";
    EXPECT_EQ(text.compare(0, start.size(), start), 0);
    static_cast<int&>(*at) = 2;
    EXPECT_FALSE(copy == root);
    copy = XMLRPCValue();
  });
}

// Copies and releases recurse a few levels and take the rest from lists:
// a tree with many deep branches below that depth, each of every shape,
// copies, compares and goes on a small stack, and so does one that is
// copied and released again from inside such a branch.
TEST(XMLRPCValueDepth, ManyDeepBranchesBelowAFewLevels) {
  orvtest::RunWithStack(1 << 20, [] {
    XMLRPCValue root;
    XMLRPCValue& branches = DeepChain(root, 40);
    for (int i = 0; i < 300; ++i) {
      XMLRPCValue branch;
      XMLRPCValue& leaf = DeepChain(branch, 20 + i % 60);
      leaf = OneOfEachKind()[static_cast<std::size_t>(i) % 12];
      branches.AddElement(branch);
    }
    XMLRPCValue copy(root);
    EXPECT_TRUE(copy == root);
    // Level 30 of the chain, found without changing it.
    const auto level30 = [](const XMLRPCValue& top) {
      const XMLRPCValue* at = &top;
      for (int i = 0; i < 30; ++i) {
        at = i % 2 == 0 ? &at->GetMember("m") : at->Elements().begin();
      }
      return at;
    };
    XMLRPCValue inner(*level30(copy));
    EXPECT_TRUE(inner == *level30(root));
    copy = XMLRPCValue();
    inner = std::move(root);
    EXPECT_TRUE(root.IsEmpty());  // NOLINT(bugprone-use-after-move)
  });
}

// The overloads that compiled before the 64-bit kind came pick the
// constructors they picked then; a long is exactly the 64-bit integer.
static_assert(std::is_constructible<XMLRPCValue, std::int64_t>::value, "");
static_assert(std::is_convertible<const std::string&, XMLRPCValue>::value, "");
// The integer types of other widths, and string views, convert as
// arguments do; long and long long, and unsigned long and unsigned long
// long, are distinct types here.
static_assert(std::is_same<std::int64_t, long>::value, "");
static_assert(std::is_same<std::size_t, unsigned long>::value, "");
static_assert(std::is_convertible<unsigned int, XMLRPCValue>::value, "");
static_assert(std::is_convertible<long long, XMLRPCValue>::value, "");
static_assert(std::is_convertible<unsigned long, XMLRPCValue>::value, "");
static_assert(std::is_convertible<unsigned long long, XMLRPCValue>::value, "");
static_assert(std::is_convertible<std::string_view, XMLRPCValue>::value, "");
TEST(XMLRPCValueConstruction, OverloadsKeepTheirKinds) {
  const struct {
    const char* call;
    XMLRPCValue value;
    XMLRPCValue::Type type;
  } calls[] = {
      {"5", XMLRPCValue(5), XMLRPCValue::TypeInt},
      {"'c'", XMLRPCValue('c'), XMLRPCValue::TypeInt},
      {"short", XMLRPCValue(static_cast<short>(3)), XMLRPCValue::TypeInt},
      {"true", XMLRPCValue(true), XMLRPCValue::TypeBoolean},
      {"\"x\"", XMLRPCValue("x"), XMLRPCValue::TypeString},
      {"2.5", XMLRPCValue(2.5), XMLRPCValue::TypeDouble},
      {"2.5f", XMLRPCValue(2.5f), XMLRPCValue::TypeDouble},
      {"int64_t", XMLRPCValue(std::int64_t{5}), XMLRPCValue::TypeInt64},
      {"std::string", XMLRPCValue(std::string("x")), XMLRPCValue::TypeString},
      {"5L", XMLRPCValue(5L), XMLRPCValue::TypeInt64},
      {"short{1}", XMLRPCValue(short{1}), XMLRPCValue::TypeInt},
      {"unsigned char", XMLRPCValue(static_cast<unsigned char>(1)), XMLRPCValue::TypeInt},
      {"5u", XMLRPCValue(5u), XMLRPCValue::TypeInt},
      {"5LL", XMLRPCValue(5LL), XMLRPCValue::TypeInt},
      {"5ULL", XMLRPCValue(5ULL), XMLRPCValue::TypeInt},
      {"size_t", XMLRPCValue(std::size_t{5}), XMLRPCValue::TypeInt},
      {"string_view", XMLRPCValue(std::string_view("x")), XMLRPCValue::TypeString},
      {"nullptr", XMLRPCValue(nullptr), XMLRPCValue::TypeString},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(c.value.GetType(), c.type) << c.call;
  }
  // A literal is still the const char* form, which reads markup; a view
  // of the same text is taken as it stands.
  EXPECT_EQ(XMLRPCValue("<string>a</string>"), XMLRPCValue(std::string("a")));
  EXPECT_EQ(XMLRPCValue(std::string_view("<string>a</string>")),
            XMLRPCValue(std::string("<string>a</string>")));
  // Assigning an integer of another width goes through the same
  // constructors.
  XMLRPCValue count;
  count = std::vector<int>(3).size();
  EXPECT_TRUE(count == 3);
  // Conversions back out that compiled before still pick the same access.
  XMLRPCValue i(5);
  const int n = i;
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(i == 5);
}

TEST(XMLRPCValueConstruction, Int64KeepsEveryValue) {
  for (const std::int64_t n : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1},
                               std::int64_t{0}, std::numeric_limits<std::int64_t>::max()}) {
    XMLRPCValue v(n);
    // The value is checked through the comparison and through the reference, so a narrowing in
    // either path would show at the two limits.
    EXPECT_TRUE(v == n);
    EXPECT_EQ(static_cast<std::int64_t&>(v), n);
  }
  // Equal only to its own kind, whatever the number.
  EXPECT_NE(XMLRPCValue(std::int64_t{5}), XMLRPCValue(5));
  EXPECT_EQ(XMLRPCValue(std::int64_t{5}), XMLRPCValue(std::int64_t{5}));
}

// The integer types other than int and std::int64_t give an int where the
// number fits, an i8 beyond, and raise where no XML-RPC integer holds it.
TEST(XMLRPCValueConstruction, WiderIntegersTakeTheNarrowestKind) {
  constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
  constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
  constexpr std::int64_t kI8Max = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* call;
    std::function<XMLRPCValue()> make;
    XMLRPCValue::Type type;
    std::int64_t number;
  } rows[] = {
      {"unsigned INT_MAX", [] { return XMLRPCValue(static_cast<unsigned int>(kIntMax)); },
       XMLRPCValue::TypeInt, kIntMax},
      {"unsigned INT_MAX + 1", [] { return XMLRPCValue(static_cast<unsigned int>(kIntMax) + 1u); },
       XMLRPCValue::TypeInt64, kIntMax + 1},
      {"UINT_MAX", [] { return XMLRPCValue(std::numeric_limits<unsigned int>::max()); },
       XMLRPCValue::TypeInt64, std::int64_t{std::numeric_limits<unsigned int>::max()}},
      {"long long INT_MIN", [] { return XMLRPCValue(static_cast<long long>(kIntMin)); },
       XMLRPCValue::TypeInt, kIntMin},
      {"long long INT_MIN - 1", [] { return XMLRPCValue(static_cast<long long>(kIntMin) - 1); },
       XMLRPCValue::TypeInt64, kIntMin - 1},
      {"LLONG_MIN", [] { return XMLRPCValue(std::numeric_limits<long long>::min()); },
       XMLRPCValue::TypeInt64, std::numeric_limits<std::int64_t>::min()},
      {"size_t INT_MAX + 1", [] { return XMLRPCValue(static_cast<std::size_t>(kIntMax) + 1); },
       XMLRPCValue::TypeInt64, kIntMax + 1},
      {"size_t i8 max", [] { return XMLRPCValue(static_cast<std::size_t>(kI8Max)); },
       XMLRPCValue::TypeInt64, kI8Max},
      {"unsigned long long i8 max",
       [] { return XMLRPCValue(static_cast<unsigned long long>(kI8Max)); }, XMLRPCValue::TypeInt64,
       kI8Max},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    const XMLRPCValue v = row.make();
    EXPECT_EQ(v.GetType(), row.type);
    EXPECT_EQ(v.AsInt64(), row.number);
  }
  const struct {
    const char* call;
    std::function<void()> make;
    const char* quoted;
  } beyond[] = {
      {"size_t i8 max + 1",
       [] { static_cast<void>(XMLRPCValue(static_cast<std::size_t>(kI8Max) + 1)); },
       "9223372036854775808"},
      {"SIZE_MAX", [] { static_cast<void>(XMLRPCValue(std::numeric_limits<std::size_t>::max())); },
       "18446744073709551615"},
      {"ULLONG_MAX",
       [] { static_cast<void>(XMLRPCValue(std::numeric_limits<unsigned long long>::max())); },
       "18446744073709551615"},
  };
  for (const auto& row : beyond) {
    SCOPED_TRACE(row.call);
    EXPECT_RAISES_MESSAGE_WITH(row.make(), msg::kUnsignedOutOfRange, row.quoted);
  }
}

TEST(XMLRPCValueConstruction, StringsFromStdStringAreNeverRead) {
  const std::string texts[] = {"<b>bold</b>", "<string>a</string>", std::string("a\0b", 3), ""};
  for (const std::string& text : texts) {
    XMLRPCValue v(text);
    EXPECT_EQ(static_cast<std::string&>(v), text);
  }
  // Nor from a view, which gives its own bytes and no more.
  const std::string buffer = std::string("<b>\0b</b>", 8) + "tail";
  EXPECT_EQ(XMLRPCValue(std::string_view(buffer.data(), 8)).AsString(), buffer.substr(0, 8));
  EXPECT_EQ(XMLRPCValue(std::string_view()).AsString(), "");
  // The const char* form still reads markup, as it always did.
  EXPECT_RAISES_MESSAGE_WITH(XMLRPCValue("<b>bold</b>"), msg::kStringReadFailed, "No such node");
}

TEST(XMLRPCValueConstruction, EmptyCompositesAndBase64) {
  // Unlike a default value, this one has its kind from the start, so MemberCount gives 0 where it
  // would raise on an empty value.
  XMLRPCValue s = XMLRPCValue::EmptyStruct();
  EXPECT_TRUE(s.IsStruct());
  EXPECT_EQ(s.MemberCount(), 0u);
  XMLRPCValue a = XMLRPCValue::EmptyArray();
  EXPECT_TRUE(a.IsArray());
  EXPECT_EQ(a.Length(), 0u);

  // Blanks and line breaks are skipped and the padding at the end may be missing. Null, empty and
  // blank text all give a binary value with no bytes.
  const struct {
    const char* text;
    Bytes bytes;
  } decodings[] = {
      {"AQID", {1, 2, 3}}, {"AQ ID\n", {1, 2, 3}}, {"AQ", {1}}, {"", {}},
      {nullptr, {}},       {"  \n", {}},
  };
  for (const auto& d : decodings) {
    XMLRPCValue v = XMLRPCValue::FromBase64(d.text);
    EXPECT_TRUE(v.IsBinary());
    // A null char pointer must not be streamed, so the failure text substitutes a word for it.
    EXPECT_EQ(static_cast<Bytes&>(v), d.bytes) << (d.text ? d.text : "null");
  }
  // A single character carries six bits, too few for one byte. The other two contain characters
  // outside the alphabet; markup gets no special treatment here.
  for (const char* bad : {"A", "A*BC", "<base64>AQID</base64>"}) {
    EXPECT_RAISES_MESSAGE(XMLRPCValue::FromBase64(bad), msg::kNotBase64);
  }
  EXPECT_EQ(XMLRPCValue(Bytes{1, 2, 3}).ToBase64(), "AQID");
  EXPECT_EQ(XMLRPCValue(Bytes{}).ToBase64(), "");
}

TEST(XMLRPCValueStructs, WalkingLookingUpAndRemoving) {
  XMLRPCValue s = XMLRPCValue::EmptyStruct();
  s["b"] = 2;
  s["a"] = 1;
  s["c"] = 3;
  std::map<std::string, int> seen;
  std::string order;
  for (const auto& [name, member] : std::as_const(s).Members()) {
    order += name;
    // The member is const during this walk while the int reference is taken from a non-const
    // value. The cast is only used to read, and s itself is not const.
    seen[name] = static_cast<int&>(const_cast<XMLRPCValue&>(member));
  }
  EXPECT_EQ(order, "abc");
  EXPECT_EQ(seen, (std::map<std::string, int>{{"a", 1}, {"b", 2}, {"c", 3}}));
  // Changed in place through the iteration.
  for (auto& member : s.Members()) {
    static_cast<int&>(member.second) *= 10;
  }
  EXPECT_TRUE(s["c"] == 30);
  // Post-increment and the conversion to the const iterator.
  auto it = s.Members().begin();
  // The old position comes back as a const iterator and stays on "a", while it moves on to "b".
  XMLRPCValue::ConstMemberIterator first = it++;
  EXPECT_EQ(first->first, "a");
  EXPECT_EQ(it->first, "b");

  // A const view of the same struct, not a copy: it sees later changes to s and selects the const
  // lookups.
  const XMLRPCValue& view = s;
  EXPECT_EQ(view.MemberCount(), 3u);
  EXPECT_TRUE(view.HasMember("a"));
  EXPECT_FALSE(view.HasMember("z"));
  // Two ways to meet a missing name: FindMember returns null for the caller to test, while
  // GetMember raises a message that contains the name.
  EXPECT_EQ(view.FindMember("z"), nullptr);
  EXPECT_TRUE(*view.FindMember("b") == 20);
  EXPECT_TRUE(view.GetMember("a") == 10);
  EXPECT_RAISES_MESSAGE_WITH(view.GetMember("z"), msg::kNoSuchMember, "z");
  EXPECT_EQ(view.MemberCount(), 3u);  // looking up inserted nothing
  // A null name stands for the empty name, in storing as well as in lookup and removal, so this
  // adds a member named "".
  s[nullptr] = 0;
  EXPECT_TRUE(view.HasMember(nullptr));
  EXPECT_TRUE(view.HasMember(""));

  EXPECT_TRUE(s.RemoveMember("b"));
  EXPECT_FALSE(s.RemoveMember("b"));
  EXPECT_TRUE(s.RemoveMember(nullptr));
  order.clear();
  for (const auto& member : s.Members()) {
    order += member.first;
  }
  EXPECT_EQ(order, "ac");
  // Removing a member that holds a deep tree releases it without recursion.
  XMLRPCValue deep;
  // Builds the tree from the inside out: each turn makes a one-element array and places the tree
  // so far inside it. Moving keeps every turn cheap, whereas copying would repeat the whole tree
  // each time.
  for (int i = 0; i < 100000; ++i) {
    XMLRPCValue outer = XMLRPCValue::EmptyArray();
    outer.AddElement(XMLRPCValue());
    static_cast<XMLRPCValue&>(outer[0u]) = std::move(deep);
    deep = std::move(outer);
  }
  s["deep"] = std::move(deep);
  EXPECT_TRUE(s.RemoveMember("deep"));

  XMLRPCValue none = XMLRPCValue::EmptyStruct();
  // The two iterators come from separate calls and must still be comparable with each other.
  EXPECT_EQ(none.Members().begin(), none.Members().end());
}

// A struct read with scalar members alone is released without a look at
// them, until a member is handed out writable: each way of handing one out
// must count, or a chain of such structs is released by recursion, a
// level a frame, and this one overflows the stack.
TEST(XMLRPCValueStructs, AMemberHandedOutWritableMayHoldADeepTree) {
  const char* const flat =
      "<struct><member><name>m</name><value><i4>1</i4></value></member></struct>";
  using Put = void (*)(XMLRPCValue & level, XMLRPCValue && deeper);
  const struct {
    const char* name;
    Put put;
  } ways[] = {
      {"operator[]",
       [](XMLRPCValue& level, XMLRPCValue&& deeper) { level["m"] = std::move(deeper); }},
      {"FindMember", [](XMLRPCValue& level,
                        XMLRPCValue&& deeper) { *level.FindMember("m") = std::move(deeper); }},
      {"Members",
       [](XMLRPCValue& level, XMLRPCValue&& deeper) {
         // There is just one member, so the chain is moved once. With a second member, the loop
         // would go on to move from an emptied value.
         for (auto& member : level.Members()) {
           member.second = std::move(deeper);
         }
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    XMLRPCValue chain;
    for (int i = 0; i < 200000; ++i) {
      XMLRPCValue level;
      // The level has to come from reading XML, since a struct built by hand would not start out
      // as one known to hold scalars alone. The chain replaces the int only afterwards.
      level.FromXML(flat);
      way.put(level, std::move(chain));
      chain = std::move(level);
    }
    EXPECT_TRUE(chain.IsStruct());
    // The release of the 200000 levels happens here, under the trace that names the way being
    // tested.
    chain = XMLRPCValue();
  }
}

TEST(XMLRPCValueArrays, WalkingTheElements) {
  XMLRPCValue a = XMLRPCValue::EmptyArray();
  EXPECT_EQ(a.Elements().begin(), a.Elements().end());
  for (int i = 1; i <= 3; ++i) {
    a.AddElement(i);
  }
  int sum = 0;
  for (const XMLRPCValue& element : std::as_const(a).Elements()) {
    // As in the struct walk, the cast serves only to reach the int reference for reading.
    sum += static_cast<int&>(const_cast<XMLRPCValue&>(element));
  }
  EXPECT_EQ(sum, 6);
  for (XMLRPCValue& element : a.Elements()) {
    // Elements handed out for writing may change kind as well as content: these were ints and
    // become strings.
    element = XMLRPCValue("x");
  }
  EXPECT_TRUE(a[2u] == "x");
}

std::string Printed(const XMLRPCValue& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

XMLRPCValue DateTimeWith(struct tm fields, const char* fraction, const char* zone) {
  XMLRPCValue v(fields);
  v.SetFractionalSeconds(fraction);
  v.SetTimeZone(zone);
  return v;
}

TEST(XMLRPCValuePrinting, ScalarsInTheirDocumentedForm) {
  struct tm dateOnly = MakeTime(1998, 7, 17, 0, 0, 0);
  dateOnly.tm_hour = -1;
  const struct {
    const char* name;
    XMLRPCValue value;
    const char* printed;
  } rows[] = {
      {"int", XMLRPCValue(-42), "-42"},
      {"i8", XMLRPCValue(std::int64_t{5000000000}), "i8 5000000000"},
      {"true", XMLRPCValue(true), "true"},
      {"false", XMLRPCValue(false), "false"},
      {"double", XMLRPCValue(2.5), "2.5"},
      {"whole double", XMLRPCValue(5.0), "5.0"},
      {"large double", XMLRPCValue(1e300), "1e+300"},
      {"negative zero", XMLRPCValue(-0.0), "-0.0"},
      {"NaN", XMLRPCValue(std::nan("")), "nan"},
      {"infinity", XMLRPCValue(-std::numeric_limits<double>::infinity()), "-inf"},
      {"string", XMLRPCValue(std::string("nöpe-東")), "\"nöpe-東\""},
      {"empty string", XMLRPCValue(std::string()), "\"\""},
      {"quote and backslash", XMLRPCValue(std::string("a\"b\\c")), "\"a\\\"b\\\\c\""},
      {"line ends and tab", XMLRPCValue(std::string("a\nb\r\tc")), "\"a\\nb\\r\\tc\""},
      {"terminal controls", XMLRPCValue(std::string("bad\x1b]0;T\x07\x7f")),
       "\"bad\\x1b]0;T\\x07\\x7f\""},
      {"NUL", XMLRPCValue(std::string("a\0b", 3)), "\"a\\x00b\""},
      {"C1 control",
       XMLRPCValue(std::string("\xc2\x9b"
                               "2J")),
       "\"\\u009b2J\""},
      {"bytes that are not UTF-8", XMLRPCValue(std::string("\xff\xc3(\xe6\x9d")),
       "\"\\xff\\xc3(\\xe6\\x9d\""},
      {"date-time", XMLRPCValue(MakeTime(1998, 7, 17, 14, 8, 55)), "dateTime 1998-07-17T14:08:55"},
      {"fraction and zone", DateTimeWith(MakeTime(2024, 1, 1, 12, 0, 0), "25", "+01:00"),
       "dateTime 2024-01-01T12:00:00.25+01:00"},
      {"zone alone", DateTimeWith(MakeTime(2024, 1, 1, 12, 0, 0), "", "Z"),
       "dateTime 2024-01-01T12:00:00Z"},
      {"date alone", DateTimeWith(dateOnly, "", "-0500"), "dateTime 1998-07-17-0500"},
      {"binary", XMLRPCValue(Bytes{1, 2, 3}), "base64 AQID (3 bytes)"},
      {"one byte", XMLRPCValue(Bytes{1}), "base64 AQ== (1 byte)"},
      {"no bytes", XMLRPCValue(Bytes{}), "base64  (0 bytes)"},
      {"empty value", XMLRPCValue(), "(no value)"},
      {"empty struct", XMLRPCValue::EmptyStruct(), "{}"},
      {"empty array", XMLRPCValue::EmptyArray(), "[]"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Printed(row.value), row.printed) << row.name;
  }
}

TEST(XMLRPCValuePrinting, NestedValuesOneMemberOrElementALine) {
  XMLRPCValue process;
  process["name"] = XMLRPCValue(std::string("web\x1b[2J"));
  process["pids"].AddElement(41);
  process["pids"].AddElement(XMLRPCValue::EmptyStruct());
  process["pids"].AddElement(XMLRPCValue());
  process["pids"][1u]["inner"] = true;
  process["none"] = XMLRPCValue::EmptyArray();
  // Names that would misread bare are quoted.
  process[""] = 1;
  process["a: b"] = 2;
  process["tab\there"] = 3;
  process["é"] = 4;
  // Printed from a non-const value, as std::cout << v is.
  std::ostringstream out;
  out << process << ".";
  EXPECT_EQ(out.str(),
            "{\n"
            "  \"\": 1\n"
            "  \"a: b\": 2\n"
            "  name: \"web\\x1b[2J\"\n"
            "  none: []\n"
            "  pids: [\n"
            "    41\n"
            "    {\n"
            "      inner: true\n"
            "    }\n"
            "    (no value)\n"
            "  ]\n"
            "  \"tab\\there\": 3\n"
            "  é: 4\n"
            "}.");
}

// A tree deeper than any stack prints on a small one, in text that grows
// with its depth, not with the square of it; a stream that has failed ends
// the printing at once.
TEST(XMLRPCValuePrinting, DeepTreesAndFailedStreams) {
  constexpr int depth = 100000;
  orvtest::RunWithStack(1 << 20, [] {
    XMLRPCValue root;
    XMLRPCValue* at = &DeepChain(root, depth);
    *at = 7;
    const std::string printed = Printed(root);
    const std::string start = "{\n  m: [\n    {\n      m: [\n";
    EXPECT_EQ(printed.compare(0, start.size(), start), 0);
    // Every level but the innermost has a line that opens it and one that
    // closes it, of at most 128 spaces and "m: [" each.
    EXPECT_LT(printed.size(), std::size_t{2} * depth * (128 + 6));
    EXPECT_NE(printed.find("\n" + std::string(128, ' ') + "7\n"), std::string::npos);
    const std::string end = "\n    }\n  ]\n}";
    EXPECT_EQ(printed.compare(printed.size() - end.size(), end.size(), end), 0);

    std::ostringstream failed;
    failed.setstate(std::ios::failbit);
    failed << root;
    EXPECT_TRUE(failed.str().empty());
    EXPECT_TRUE(failed.fail());
  });
}

}  // namespace

// The readers' way of filling values: a tree built through the building
// functions equals the one read from its text, and a member named twice
// keeps the last value.
TEST(XMLRPCValueBuilding, BuildsWhatTheTextReads) {
  using namespace Orv_Net_XMLRPC::building;
  XMLRPCValue built;
  SetStruct(built);
  SetInteger(Member(built, "big"), std::int64_t{1} << 40);
  SetInteger(Member(built, "small"), -7);
  SetString(Member(built, "name")) = "a & b";
  XMLRPCValue& list = Member(built, "list");
  SetArray(list);
  SetBoolean(Element(list), true);
  SetDouble(Element(list), 0.5);
  SetBinary(Element(list)).assign({'h', 'i'});
  struct tm fields = {};
  fields.tm_year = 126;
  fields.tm_mon = 0;
  fields.tm_mday = 2;
  fields.tm_hour = 3;
  fields.tm_wday = fields.tm_yday = fields.tm_isdst = -1;  // as the readers leave them
  SetDateTime(Element(list), fields, "Z");
  Element(list);  // an empty value
  SetString(Member(built, "dup"), std::string("first"));
  SetInt64(MemberNamed(built, "dup"), 5);  // the name as a view takes the same member
  SetString(Member(built, "zz"), std::string(40, 'z'));
  SetInt(Member(built, "zz"), 2);       // the last member named again, emptied first
  SetInt(MemberNamed(built, "aa"), 1);  // a name before the last

  XMLRPCValue read;
  read.FromXML(
      "<struct>"
      "<member><name>big</name><value><i8>1099511627776</i8></value></member>"
      "<member><name>small</name><value><int>-7</int></value></member>"
      "<member><name>name</name><value>a &amp; b</value></member>"
      "<member><name>list</name><value><array><data>"
      "<value><boolean>1</boolean></value><value><double>0.5</double></value>"
      "<value><base64>aGk=</base64></value>"
      "<value><dateTime.iso8601>20260102T03:00:00Z</dateTime.iso8601></value>"
      "<value><nil/></value></data></array></value></member>"
      "<member><name>dup</name><value><i8>5</i8></value></member>"
      "<member><name>zz</name><value><int>2</int></value></member>"
      "<member><name>aa</name><value><int>1</int></value></member>"
      "</struct>",
      Orv_Net_XMLRPC::XMLRPCTextSettings{true});
  EXPECT_EQ(built, read);
  EXPECT_EQ(static_cast<int>(built["dup"].GetType()), static_cast<int>(XMLRPCValue::TypeInt64));

  Clear(built);
  EXPECT_EQ(static_cast<int>(built.GetType()), static_cast<int>(XMLRPCValue::TypeEmpty));
}

// The member table against a std::map of the same members: the orders in
// which members come (in name order, reversed, shuffled, the same names
// again), at sizes below and above the one up to which the table takes a
// member out of order in its place, added as a caller adds them
// (operator[], the first of a name kept) and as a reader does (the last of
// a name wins). Each member's value is the step that added it.
TEST(MemberTable, EveryOrderOfInsertionReadsAsAMap) {
  enum class Order { kNameOrder, kReversed, kShuffled, kRepeated };
  const struct {
    Order order;
    int count;
  } cases[] = {
      {Order::kNameOrder, 5},   {Order::kReversed, 5},    {Order::kShuffled, 7},
      {Order::kRepeated, 9},    {Order::kNameOrder, 700}, {Order::kReversed, 700},
      {Order::kShuffled, 3000}, {Order::kRepeated, 3000},
  };
  for (const auto& row : cases) {
    for (const bool reader : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(row.order)) + " of " +
                   std::to_string(row.count) + (reader ? " read" : " set"));
      std::vector<std::string> names;
      std::uint32_t state = 12345;
      for (int i = 0; i < row.count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%05d", i);
        names.push_back(name);
      }
      if (row.order == Order::kReversed) {
        std::reverse(names.begin(), names.end());
      } else if (row.order != Order::kNameOrder) {
        for (std::size_t i = names.size(); i > 1; --i) {
          state = state * 1103515245u + 12345u;
          std::swap(names[i - 1], names[(state >> 8) % i]);
        }
      }
      if (row.order == Order::kRepeated) {
        const std::vector<std::string> once = names;
        for (std::size_t i = 0; i < once.size(); i += 3) {
          names.push_back(once[i]);
        }
      }
      XMLRPCValue table = XMLRPCValue::EmptyStruct();
      std::map<std::string, int> model;
      std::map<std::string, const XMLRPCValue*> places;
      for (std::size_t step = 0; step < names.size(); ++step) {
        const int number = static_cast<int>(step);
        XMLRPCValue& member =
            reader ? Orv_Net_XMLRPC::building::Member(table, std::string(names[step]))
                   : table[names[step].c_str()];
        if (reader || member.IsEmpty()) {
          member = number;
          model[names[step]] = number;
        }
        places[names[step]] = &member;
      }
      ASSERT_EQ(table.MemberCount(), model.size());
      auto expected = model.begin();
      for (const auto& [name, member] : std::as_const(table).Members()) {
        ASSERT_EQ(name, expected->first);
        EXPECT_TRUE(member == expected->second);
        EXPECT_EQ(&member, places[name]);  // where it was added: nothing moved it
        ++expected;
      }
      for (const auto& [name, number] : model) {
        ASSERT_NE(table.FindMember(name.c_str()), nullptr);
        EXPECT_TRUE(*table.FindMember(name.c_str()) == number);
      }
      EXPECT_EQ(table.FindMember("m"), nullptr);
      const XMLRPCValue copy = table;
      EXPECT_EQ(copy, table);
      EXPECT_EQ(copy.ToXML(), table.ToXML());
      XMLRPCValue other = copy;
      other[model.rbegin()->first.c_str()] = -1;
      EXPECT_NE(other, table);
    }
  }
}

// Lookups between insertions out of order, where the newest members wait
// unsorted: each finds the member, and a name given again through operator[]
// finds the one there rather than adding a second.
TEST(MemberTable, LookupsBetweenInsertionsOutOfOrder) {
  XMLRPCValue table;
  for (int i = 4000; i > 0; --i) {
    const std::string name = "n" + std::to_string(i);
    table[name.c_str()] = i;
    ASSERT_TRUE(table.HasMember(name.c_str()));
    EXPECT_TRUE(table[name.c_str()] == i);
    if (i % 7 == 0) {
      EXPECT_TRUE(table.RemoveMember(("n" + std::to_string(i + 3)).c_str()) || i + 3 > 4000);
    }
  }
  EXPECT_EQ(table.MemberCount(), 4000u - 571u);
  const XMLRPCValue copy = table;  // of a table whose newest members wait unsorted
  EXPECT_TRUE(copy.GetMember("n3999") == 3999);
  EXPECT_EQ(copy.ToXML(), table.ToXML());
  EXPECT_TRUE(table.GetMember("n3999") == 3999);
  EXPECT_EQ(table.FindMember("n4000"), nullptr);  // removed with n3997
  EXPECT_EQ(table.FindMember("n10"), nullptr);
}

// A walk over the members goes on in name order while other members are
// added before and after it and others removed: each member there from the
// start and not removed is met once, in order.
TEST(MemberTable, IterationSurvivesInsertionAndRemovalOfOthers) {
  for (const int count : {6, 600}) {
    XMLRPCValue table;
    for (int i = 0; i < count; ++i) {
      table[("k" + std::to_string(1000 + i)).c_str()] = i;
    }
    std::vector<std::string> met;
    int added = 0;
    for (auto it = table.Members().begin(); it != table.Members().end(); ++it) {
      if (it->first[0] == 'z') {
        break;
      }
      met.push_back(it->first);
      const int i = static_cast<int>(it->second);
      table[("a" + std::to_string(added++)).c_str()];  // before every "k"
      table[("z" + std::to_string(added++)).c_str()];  // after
      if (i >= 1 && i + 1 < count) {
        ASSERT_TRUE(table.RemoveMember(("k" + std::to_string(1000 + i - 1)).c_str()));
        ASSERT_TRUE(table.RemoveMember(("k" + std::to_string(1000 + i + 1)).c_str()));
        table[("k" + std::to_string(1000 + i + 1)).c_str()] = i + 1;  // back, met next
      }
    }
    ASSERT_FALSE(met.empty());
    EXPECT_EQ(met.front(), "k1000");
    EXPECT_TRUE(std::is_sorted(met.begin(), met.end()));
    EXPECT_EQ(std::adjacent_find(met.begin(), met.end()), met.end());
    ASSERT_EQ(met.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(met.back(), "k" + std::to_string(1000 + count - 1));
  }
}

// A struct of 200,000 members in reverse name order, with every tenth name
// given again, read from text: the last of each name wins, and the members
// come out in name order.
TEST(MemberTable, ALargeStructInReverseOrderReads) {
  constexpr int kCount = 200000;
  std::string text = "<struct>";
  for (int i = kCount; i > 0; --i) {
    text += "<member><name>" + std::to_string(i) + "</name><value><i4>" + std::to_string(i) +
            "</i4></value></member>";
    if (i % 10 == 0) {
      text +=
          "<member><name>" + std::to_string(i + 5) + "</name><value><i4>-1</i4></value></member>";
    }
  }
  text += "</struct>";
  XMLRPCValue read;
  read.FromXML(text.c_str());
  ASSERT_EQ(read.MemberCount(), static_cast<unsigned int>(kCount + 1));
  std::string previous;
  int negative = 0;
  for (const auto& [name, member] : read.Members()) {
    ASSERT_TRUE(previous.empty() || previous < name);
    previous = name;
    const int number = member.AsInt();
    negative += number == -1 ? 1 : 0;
    if (number != -1) {
      EXPECT_EQ(std::to_string(number), name);
    }
  }
  EXPECT_EQ(negative, kCount / 10);
  EXPECT_TRUE(read.GetMember("15") == -1);
  EXPECT_TRUE(read.GetMember("200005") == -1);
}
