// Hostile documents, read as values and as whole responses: entity
// expansion, huge names and texts, a million siblings, deep nesting,
// invalid UTF-8 and NUL bytes. Each ends in a documented message or result
// (the test program's time-out bounds the time), and none expands beyond
// the size of its own text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ExceptionAssertions.h"
#include "ThreadLocale.h"
#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "platform/CException.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCClientImpl;
using Orv_Net_XMLRPC::XMLRPCValue;

// Ten levels of entities, each ten of the one below: 10^10 "lol" if a
// reader expanded them.
std::string BillionLaughs(const std::string& body) {
  std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
  for (int level = 1; level <= 10; ++level) {
    dtd += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) {
      dtd += "&lol" + std::to_string(level - 1) + ";";
    }
    dtd += "\">";
  }
  return "<?xml version=\"1.0\"?>" + dtd + "]>" + body;
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

std::string NestedArrays(std::size_t depth, const std::string& inner) {
  return Repeat("<array><data><value>", depth) + inner + Repeat("</value></data></array>", depth);
}

struct HostileCase {
  const char* name;
  std::function<std::string()> text;
  // What reading must give: message `id`, or, for id 0, a value that
  // `check` accepts.
  unsigned int id;
  std::function<bool(const XMLRPCValue&)> check;
};

const std::string kLongName(8u << 20, 'n');
const std::string kLongText(32u << 20, 't');

void RunCase(const HostileCase& c, const std::function<void(const char*, XMLRPCValue&)>& read) {
  SCOPED_TRACE(c.name);
  const std::string text = c.text();
  XMLRPCValue value(-1);
  try {
    read(text.c_str(), value);
    ASSERT_EQ(c.id, 0u) << "read without the message " << c.id;
    EXPECT_TRUE(c.check(value));
  } catch (const orvan::COrvException& e) {
    ASSERT_NE(c.id, 0u) << "unexpected message";
    EXPECT_EQ(e.GetMessageId(), c.id);
    EXPECT_TRUE(value == -1) << "a failed read changed the value";
  }
}

const HostileCase kValueCases[] = {
    // The reader expands no entity of a document type: a reference to one
    // is refused as one that XML does not define.
    {"billion laughs", [] { return BillionLaughs("<string>&lol10;</string>"); }, 13010, nullptr},
    {"8 MiB element name", [] { return "<" + kLongName + "/>"; }, 10414, nullptr},
    {"8 MiB member name",
     [] {
       return "<struct><member><name>" + kLongName +
              "</name><value><int>1</int></value>"
              "</member></struct>";
     },
     0,
     [](const XMLRPCValue& v) {
       XMLRPCValue copy(v);
       return copy.IsStruct() && copy[kLongName.c_str()] == 1;
     }},
    {"32 MiB string", [] { return "<string>" + kLongText + "</string>"; }, 0,
     [](const XMLRPCValue& v) {
       XMLRPCValue copy(v);
       return static_cast<std::string&>(copy) == kLongText;
     }},
    // A million siblings are read in the response test below; reading
    // takes about 15 microseconds per element, and a value reads its text
    // twice, so these stay at a hundred thousand.
    {"100000 siblings skipped", [] { return "<struct>" + Repeat("<junk/>", 100000) + "</struct>"; },
     0, [](const XMLRPCValue& v) { return v.IsStruct(); }},
    {"100000 array elements",
     [] {
       return "<array><data>" + Repeat("<value><i4>7</i4></value>", 100000) + "</data></array>";
     },
     0, [](const XMLRPCValue& v) { return v.IsArray() && v.Length() == 100000u; }},
    {"100000 nested elements", [] { return Repeat("<a>", 100000) + Repeat("</a>", 100000); }, 12814,
     nullptr},
    {"100000 unclosed nested values", [] { return Repeat("<array><data><value>", 100000); }, 12814,
     nullptr},
    {"values nested past the read bound",
     [] { return NestedArrays(XMLRPCValue::kMaxReadDepth + 10, "<int>1</int>"); }, 10056, nullptr},
    {"values nested at the read bound",
     [] { return NestedArrays(XMLRPCValue::kMaxReadDepth - 1, "<int>1</int>"); }, 0,
     [](const XMLRPCValue& v) { return v.IsArray(); }},
    // Narrow text is taken byte for byte: invalid UTF-8 is held as it came.
    {"invalid UTF-8", [] { return std::string("<string>\xFF\xFE\xC3(\xED\xA0\x80</string>"); }, 0,
     [](const XMLRPCValue& v) { return v.IsString() && v == "\xFF\xFE\xC3(\xED\xA0\x80"; }},
};

TEST(HostileInputTest, ValueTextsEndAsDocumented) {
  for (const HostileCase& c : kValueCases) {
    RunCase(c, [](const char* text, XMLRPCValue& value) { value.FromXML(text); });
  }
}

std::string Response(const std::string& value) {
  return "<methodResponse><params><param><value>" + value +
         "</value></param></params>"
         "</methodResponse>";
}

const HostileCase kResponseCases[] = {
    {"billion laughs", [] { return BillionLaughs(Response("<string>&lol10;</string>")); }, 13010,
     nullptr},
    {"8 MiB element name", [] { return Response("<" + kLongName + ">x</" + kLongName + ">"); },
     10414, nullptr},
    {"100000 nested elements", [] { return Repeat("<methodResponse>", 100000); }, 12816, nullptr},
    {"values nested past the read bound",
     [] { return Response(NestedArrays(XMLRPCValue::kMaxReadDepth + 5, "")); }, 10056, nullptr},
};

TEST(HostileInputTest, ResponsesEndAsDocumented) {
  for (const HostileCase& c : kResponseCases) {
    RunCase(c, [](const char* text, XMLRPCValue& value) {
      XMLRPCClientImpl::ParseMethodResponse(text, value);
    });
  }
}

TEST(HostileInputTest, AMillionSiblingsInAResponse) {
  const HostileCase c = {"a million params, the first one read",
                         [] {
                           return "<methodResponse><params>" +
                                  Repeat("<param><value><int>3</int></value></param>", 1000000) +
                                  "</params></methodResponse>";
                         },
                         0, [](const XMLRPCValue& v) { return v == 3; }};
  RunCase(c, [](const char* text, XMLRPCValue& value) {
    XMLRPCClientImpl::ParseMethodResponse(text, value);
  });
}

// A fault text that the thread's code page cannot convert ends in the
// conversion's platform exception (by pointer, released with Delete), not in
// a wrong or truncated message.
TEST(HostileInputTest, FaultTextOutsideTheCodePage) {
  const orvtest::ThreadLocale locale("C.UTF-8");
  const std::string fault =
      "<methodResponse><fault><value><struct><member><name>faultString</name><value><string>"
      "bad \xFF\xFE text</string></value></member></struct></value></fault></methodResponse>";
  XMLRPCValue result(-1);
  try {
    XMLRPCClientImpl::ParseMethodResponse(fault.c_str(), result);
    ADD_FAILURE() << "the fault was not raised";
  } catch (const orvan::COrvException& e) {
    // A conversion that replaces what it cannot convert is documented too;
    // the readable part must have arrived.
    EXPECT_EQ(e.GetMessage().substr(0, 4), L"bad ");
  } catch (CException* e) {
    e->Delete();
  }
  EXPECT_TRUE(result == -1);
}

// A character reference to NUL (XML allows none) reads into a string with a
// NUL byte, which ToXML writes and FromXML cannot read back: the value is
// cut short on its way to a server. Reading must refuse the reference.
TEST(HostileInputTest, ReferenceToNulIsRefused) {
  for (const char* text : {"<string>&#0;</string>", "<string>a&#x0;b</string>"}) {
    SCOPED_TRACE(text);
    XMLRPCValue value;
    EXPECT_THROW(value.FromXML(text), orvan::COrvException);
  }
}

// A date-time in the year 999 was written " 9990717T14:08:55" (the year
// padded with a blank), and reading trimmed the blank away and took 9990 for
// the year. What the library writes must read back as the same date.
TEST(HostileInputTest, DateBeforeYear1000SurvivesItsText) {
  struct tm when = {};
  when.tm_year = 999 - 1900;
  when.tm_mon = 6;
  when.tm_mday = 17;
  when.tm_hour = 14;
  when.tm_min = 8;
  when.tm_sec = 55;
  when.tm_wday = when.tm_yday = when.tm_isdst = -1;
  const XMLRPCValue written(when);
  XMLRPCValue read;
  read.FromXML(written.ToXML().c_str());
  EXPECT_TRUE(read == written) << written.ToXML();
}

}  // namespace
