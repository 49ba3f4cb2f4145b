// XMLRPCClient over real HTTP on 127.0.0.1: values of every kind through
// Python's xmlrpc.server and back, faults and HTTP error statuses, kept and
// closed connections; then responses written by hand for the odd cases, and
// the exact document that goes on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CannedHTTPServer.h"
#include "ExceptionAssertions.h"
#include "ServerProcess.h"
#include "ThreadLocale.h"
#include "ValueTestSupport.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "http/HTTPStatusCode.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCCall;
using Orv_Net_XMLRPC::XMLRPCCallResult;
using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCFault;
using Orv_Net_XMLRPC::XMLRPCValue;
namespace msg = orvan::msg;

std::unique_ptr<orvtest::ServerProcess> StartPythonServer(bool keepAlive, bool allowNone = false,
                                                          bool systemMethods = false) {
  std::vector<std::string> argv = {ORVNET_PYTHON,
                                   ORVNET_TEST_DATA_DIR "/xmlrpc/rpc_test_server.py"};
  if (keepAlive) {
    argv.push_back("--keep-alive");
  }
  if (allowNone) {
    argv.push_back("--allow-none");
  }
  if (systemMethods) {
    argv.push_back("--system-methods");
  }
  return std::make_unique<orvtest::ServerProcess>(argv);
}

std::string Narrow(const std::wstring& text) {
  return orvan::ToNarrow(text);
}

XMLRPCValue Bytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<unsigned char>(i * 7);
  }
  return XMLRPCValue(bytes);
}

XMLRPCValue Text(const std::string& text) {
  XMLRPCValue value("");
  static_cast<std::string&>(value) = text;
  return value;
}

// One Python server per suite; each test makes its own client.
class PythonServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = StartPythonServer(false).release(); }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }

  static std::unique_ptr<XMLRPCClient> Client(const wchar_t* path = L"/RPC2") {
    return std::make_unique<XMLRPCClient>(L"127.0.0.1", s_server->Port(), path, false);
  }
  static XMLRPCValue Echo(XMLRPCClient& client, const XMLRPCValue& value) {
    XMLRPCValue result;
    client.ExecuteRequest(L"echo", {value}, result);
    return result;
  }

  static orvtest::ServerProcess* s_server;
};

orvtest::ServerProcess* PythonServerTest::s_server = nullptr;

TEST_F(PythonServerTest, EveryKindRoundTrips) {
  XMLRPCValue nested;
  nested["name"] = Text("a & <b>");
  nested["list"].AddElement(XMLRPCValue(1));
  nested["list"].AddElement(Text("two"));
  XMLRPCValue inner;
  inner["deep"].AddElement(XMLRPCValue(false));
  nested["list"].AddElement(inner);
  XMLRPCValue emptyStruct;
  emptyStruct.FromXML("<struct/>");
  XMLRPCValue emptyArray;
  emptyArray.FromXML("<array><data/></array>");

  const std::vector<std::pair<const char*, XMLRPCValue>> rows = {
      {"int", XMLRPCValue(42)},
      {"negative int", XMLRPCValue(-2147483647 - 1)},
      {"true", XMLRPCValue(true)},
      {"false", XMLRPCValue(false)},
      {"string with markup characters", Text("1 < 2 && 3 > 2")},
      {"empty string", Text("")},
      {"double", XMLRPCValue(2.5)},
      {"negative double", XMLRPCValue(-0.125)},
      {"date-time", XMLRPCValue(orvtest::MakeTime(1998, 7, 17, 14, 8, 55))},
      {"binary with zero bytes", Bytes(5)},
      {"binary over several Base64 lines", Bytes(300)},
      {"empty binary", Bytes(0)},
      {"nested struct and arrays", nested},
      {"empty struct", emptyStruct},
      {"empty array", emptyArray},
  };
  auto client = Client();
  for (const auto& [name, value] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Echo(*client, value), value) << Echo(*client, value).ToXML();
  }
}

TEST_F(PythonServerTest, NonASCIITextRoundTripsInAUTF8Locale) {
  orvtest::ThreadLocale utf8("C.UTF-8");
  XMLRPCValue value;
  value
      ["Gr\xC3\xBC\xC3\x9F"
       "e"] = Text("\xE2\x82\xAC 5, \xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87");
  value["list"].AddElement(Text("\xF0\x9F\x98\x80"));
  auto client = Client();
  EXPECT_EQ(Echo(*client, value), value);
}

// Sets the process's locale, as a host program does with setlocale(LC_ALL,
// ""), for the object's lifetime.
class ProcessLocale {
 public:
  explicit ProcessLocale(const char* name) : m_previous(setlocale(LC_ALL, nullptr)) {
    if (setlocale(LC_ALL, name) == nullptr) {
      ADD_FAILURE() << "locale not installed: " << name;
    }
  }
  ~ProcessLocale() { setlocale(LC_ALL, m_previous.c_str()); }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;

 private:
  std::string m_previous;
};

// Doubles and strings come back from Python's server as they went: every
// double bit for bit, every string byte for byte with its white space and
// line breaks, in the C locale and under a German one, whose decimal comma
// the wire text must not take. Carriage returns are left out: Python writes
// them raw, and every XML reader, Python's own included, reads a raw one as
// a line feed.
TEST_F(PythonServerTest, DoublesAndStringsComeBackExactlyInEveryLocale) {
  std::mt19937_64 random(20261223);
  XMLRPCValue doubles;
  for (const double named : {1.0 / 3.0, 1.5e-7, 1e-7, 1e300, -0.0, 4.9406564584124654e-324,
                             2.2250738585072014e-308, 1.7976931348623157e308, 0.1, -2.5}) {
    doubles.AddElement(named);
  }
  while (doubles.Length() < 10010) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) {
      doubles.AddElement(value);
    }
  }
  static const char kAlphabet[] = "  \t\n\nab z&<>;'\"";
  XMLRPCValue strings;
  for (const char* named :
       {" padded ", "two  spaces", "a\tb", "line one\n  line two\n", "\n", "   ", "\t\n \n"}) {
    strings.AddElement(Text(named));
  }
  while (strings.Length() < 1007) {
    std::string text(random() % 40, ' ');
    for (char& c : text) {
      c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    strings.AddElement(Text(text));
  }
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    const ProcessLocale scope(locale);
    auto client = Client();
    XMLRPCValue back = Echo(*client, doubles);
    ASSERT_EQ(back.Length(), doubles.Length());
    for (unsigned int i = 0; i < doubles.Length(); ++i) {
      const double sent = doubles[i];
      const double received = back[i];
      ASSERT_EQ(std::memcmp(&sent, &received, sizeof sent), 0)
          << "element " << i << ": " << sent << " came back as " << received;
    }
    EXPECT_EQ(Echo(*client, strings), strings);
  }
}

TEST_F(PythonServerTest, EmptyParameterArrivesAsAnEmptyString) {
  auto client = Client();
  EXPECT_EQ(Echo(*client, XMLRPCValue()), Text(""));
}

TEST_F(PythonServerTest, FaultArrivesAsItsStringAndTheClientGoesOn) {
  auto client = Client();
  XMLRPCValue result(7);
  try {
    client->ExecuteRequest(L"fail", {XMLRPCValue(4), Text("it broke")}, result);
    ADD_FAILURE() << "no fault";
  } catch (const XMLRPCFault& e) {
    EXPECT_EQ(e.GetMessage(), L"it broke");
    EXPECT_EQ(e.GetFaultCode(), 4);
  }
  EXPECT_EQ(result, XMLRPCValue(7));
  EXPECT_EQ(Echo(*client, XMLRPCValue(8)), XMLRPCValue(8));
}

TEST_F(PythonServerTest, UnknownMethodIsAFault) {
  auto client = Client();
  XMLRPCValue result;
  EXPECT_THROW(client->ExecuteRequest(L"no.such.method", result), XMLRPCFault);
}

TEST_F(PythonServerTest, WithoutSystemMethodsTheirFaultIsRaised) {
  auto client = Client();
  EXPECT_THROW(client->ExecuteMulticall({{L"echo", {XMLRPCValue(1)}}}), XMLRPCFault);
  EXPECT_THROW(client->ListMethods(), XMLRPCFault);
  EXPECT_THROW(client->MethodHelp(L"echo"), XMLRPCFault);
  EXPECT_THROW(client->MethodSignature(L"echo"), XMLRPCFault);
  EXPECT_EQ(Echo(*client, XMLRPCValue(2)), XMLRPCValue(2));
}

TEST_F(PythonServerTest, HTTPErrorStatusRaisesItsCodeAndDescription) {
  struct Row {
    const wchar_t* path;
    std::int32_t status;
    std::string body;  // what the error keeps of the body
  };
  const std::vector<Row> rows = {
      {L"/nowhere", 404, ""},
      {L"/status/500", 500, "<html><body><h1>status</h1></body></html>"},
      {L"/status/503", 503, "<html><body><h1>status</h1></body></html>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    auto client = Client(row.path);
    XMLRPCValue result(1);
    try {
      client->ExecuteRequest(L"echo", {XMLRPCValue(2)}, result);
      ADD_FAILURE() << "no exception";
    } catch (const Orv_Net_XMLRPC::XMLRPCStatusError& e) {
      const std::wstring description = Orv_Net_HTTP::HTTPUtil::GetHTTPStatusCodeDescription(
          static_cast<Orv_Net_HTTP::HTTPStatusCode>(row.status));
      EXPECT_FALSE(description.empty());
      EXPECT_EQ(e.GetMessage(),
                orvan::FormatMessageById(msg::kHTTPErrorStatus, {row.status, description}));
      EXPECT_EQ(e.GetMessageId(), msg::kHTTPErrorStatus);
      EXPECT_EQ(e.GetStatus(), row.status);
      if (row.status != 404) {
        EXPECT_EQ(e.GetBody(), row.body);
      }
    }
    EXPECT_EQ(result, XMLRPCValue(1));
  }
}

TEST(ConnectionTest, AThousandCallsShareOneKeptConnection) {
  auto server = StartPythonServer(true);
  XMLRPCClient client(L"127.0.0.1", server->Port(), L"/RPC2", false);
  XMLRPCValue result;
  for (int i = 0; i < 1000; ++i) {
    client.ExecuteRequest(L"echo", {XMLRPCValue(i)}, result);
    ASSERT_EQ(result, XMLRPCValue(i));
  }
  client.ExecuteRequest(L"connections", result);
  EXPECT_EQ(result, XMLRPCValue(1));
}

TEST(ConnectionTest, AServerThatClosesEveryConnectionIsReconnected) {
  auto server = StartPythonServer(false);
  XMLRPCClient client(L"127.0.0.1", server->Port(), L"/RPC2", false);
  XMLRPCValue result;
  for (int i = 0; i < 200; ++i) {
    client.ExecuteRequest(L"echo", {XMLRPCValue(i)}, result);
    ASSERT_EQ(result, XMLRPCValue(i));
  }
  client.ExecuteRequest(L"connections", result);
  EXPECT_EQ(result, XMLRPCValue(201));
}

TEST(ConnectionTest, NoServerIsATransportError) {
  // Take a free port, then let it go: nothing listens there afterwards.
  int port = 0;
  {
    orvtest::CannedHTTPServer probe;
    port = probe.Port();
  }
  XMLRPCClient client(L"127.0.0.1", port, L"/RPC2", false);
  XMLRPCValue result(3);
  auto e = orvtest::CatchPointer<GenericException>(
      [&] { client.ExecuteRequest(L"echo", {XMLRPCValue(1)}, result); });
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->m_message.empty());
  EXPECT_EQ(e->GetMessageId(), msg::kSystemError);
  EXPECT_EQ(e->GetCause(), GenericException::Cause::Connect);
  EXPECT_EQ(result, XMLRPCValue(3));
}

// Python's server with system.multicall and introspection. A batch's
// results come back in call order, a fault beside the others' values.
TEST(SystemMethodsTest, PythonMulticallGivesEachCallsValueOrFault) {
  auto server = StartPythonServer(false, false, true);
  XMLRPCClient client(L"127.0.0.1", server->Port(), L"/RPC2", false);
  XMLRPCValue one;
  one.AddElement(XMLRPCValue(1));
  const std::vector<XMLRPCCall> calls = {
      {L"echo", {XMLRPCValue(5)}},
      {L"fail", {XMLRPCValue(4), Text("it broke")}},
      // The wrapper comes off once: the array itself arrives.
      {L"echo", {one}},
      {L"no.such.method", {}},
      {L"echo", {Text("last")}},
  };
  const std::vector<XMLRPCCallResult> results = client.ExecuteMulticall(calls);
  ASSERT_EQ(results.size(), calls.size());
  EXPECT_FALSE(results[0].isFault);
  EXPECT_EQ(results[0].value, XMLRPCValue(5));
  EXPECT_TRUE(results[1].isFault);
  EXPECT_EQ(results[1].faultCode, 4);
  EXPECT_EQ(results[1].faultString, L"it broke");
  EXPECT_TRUE(results[1].value.IsEmpty());
  EXPECT_EQ(results[2].value, one);
  EXPECT_TRUE(results[3].isFault);
  EXPECT_NE(results[3].faultString.find(L"no.such.method"), std::wstring::npos);
  EXPECT_FALSE(results[4].isFault);
  EXPECT_EQ(results[4].value, Text("last"));
  // Value() gives the value, or throws the fault as the call would have.
  EXPECT_EQ(results[0].Value(), XMLRPCValue(5));
  try {
    results[1].Value();
    ADD_FAILURE() << "the fault was not thrown";
  } catch (const Orv_Net_XMLRPC::XMLRPCFault& fault) {
    EXPECT_EQ(fault.GetFaultCode(), 4);
    EXPECT_EQ(fault.GetMessage(), L"it broke");
  }
}

TEST(SystemMethodsTest, PythonIntrospection) {
  auto server = StartPythonServer(false, false, true);
  XMLRPCClient client(L"127.0.0.1", server->Port(), L"/RPC2", false);
  const std::vector<std::string> names = client.ListMethods();
  for (const char* name : {"echo", "fail", "system.multicall", "system.methodHelp"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(client.MethodHelp(L"echo"), "Returns its argument.");
  // Python's server keeps no signatures and says so in a string.
  EXPECT_EQ(client.MethodSignature(L"echo"), Text("signatures not supported"));
}

// Python's server with allow_none: nil both ways with the extensions on, the
// Part's refusal with them off, and i8, which Python reads but never writes.
TEST(ExtensionsTest, PythonServerWithNone) {
  auto server = StartPythonServer(false, true);
  XMLRPCClient client(L"127.0.0.1", server->Port(), L"/RPC2", false);
  Orv_Net_XMLRPC::XMLRPCTextSettings on;
  on.extensions = true;

  XMLRPCValue result("before");
  EXPECT_RAISES_MESSAGE(client.ExecuteRequest(L"with_none", result), msg::kUnknownValueType);
  EXPECT_TRUE(result == "before");

  client.SetTextSettings(on);
  EXPECT_TRUE(client.GetTextSettings().extensions);
  client.ExecuteRequest(L"with_none", result);
  ASSERT_TRUE(result.IsStruct());
  EXPECT_EQ(result.MemberCount(), 2u);
  std::string names;
  for (auto& [name, member] : result.Members()) {
    names += name + " ";
    if (member.IsInt()) {
      static_cast<int&>(member) += 1;  // changed through the iteration
    }
  }
  EXPECT_EQ(names, "count missing ");
  EXPECT_TRUE(result.GetMember("missing").IsEmpty());
  EXPECT_TRUE(result.GetMember("count") == 4);

  const struct {
    const char* name;
    XMLRPCValue value;
    std::string described;
  } sent[] = {
      {"nil", XMLRPCValue(), "NoneType None"},
      {"i8", XMLRPCValue(std::int64_t{5000000000}), "int 5000000000"},
      {"least i8", XMLRPCValue(std::numeric_limits<std::int64_t>::min()),
       "int -9223372036854775808"},
  };
  for (const auto& row : sent) {
    SCOPED_TRACE(row.name);
    XMLRPCValue described;
    client.ExecuteRequest(L"describe", {row.value}, described);
    EXPECT_TRUE(described == row.described.c_str()) << static_cast<std::string&>(described);
  }
  // A nil inside an array comes back as it went.
  XMLRPCValue list = XMLRPCValue::EmptyArray();
  list.AddElement(XMLRPCValue());
  list.AddElement(XMLRPCValue(1));
  XMLRPCValue echoed;
  client.ExecuteRequest(L"echo", {list}, echoed);
  EXPECT_EQ(echoed, list);
  std::string kinds;
  for (XMLRPCValue& element : echoed.Elements()) {
    kinds += std::to_string(element.GetType()) + " ";
    element = XMLRPCValue("changed");
  }
  EXPECT_EQ(kinds, "8 0 ");
  EXPECT_TRUE(echoed[1u] == "changed");
}

// Python's server writing ISO-8859-1: what it sends back in that set
// arrives in UTF-8, and a character beyond it, which Python writes as a
// character reference, too.
TEST(EncodingTest, ALatin1ServerRoundTrip) {
  orvtest::ServerProcess server({ORVNET_PYTHON, ORVNET_TEST_DATA_DIR "/xmlrpc/rpc_test_server.py",
                                 "--encoding", "iso-8859-1"});
  XMLRPCClient client(L"127.0.0.1", server.Port(), L"/RPC2", false);
  XMLRPCValue value;
  value["Windm\xC3\xBChle"] = Text("Windm\xC3\xBChle \xE2\x82\xAC");
  XMLRPCValue echoed;
  client.ExecuteRequest(L"echo", {value}, echoed);
  EXPECT_EQ(echoed, value) << echoed.ToXML();
  XMLRPCValue described;
  client.ExecuteRequest(L"describe", {Text("Windm\xC3\xBChle")}, described);
  EXPECT_EQ(static_cast<std::string&>(described), "str 'Windm\xC3\xBChle'");
}

// Responses written by hand, for what Python's server never sends.
// The members are built in declaration order: the server before the client.
class CannedTest : public ::testing::Test {
 protected:
  CannedTest() : m_client(L"127.0.0.1", m_server.Port(), L"/RPC2", false) {}

  orvtest::CannedHTTPServer m_server;
  XMLRPCClient m_client;
};

std::string Params(const std::string& inside) {
  return "<?xml version=\"1.0\"?><methodResponse><params>" + inside + "</params></methodResponse>";
}

const std::string kFiveParam = "<param><value><int>5</int></value></param>";

TEST_F(CannedTest, OddResponses) {
  enum class End { Value, Unchanged, Status, Message, ReadError, Transport };
  struct Row {
    const char* name;
    std::string head;
    std::string body;
    End end;
    XMLRPCValue value;  // End::Value
    unsigned int id;    // End::Message; End::Status: the status code
  };
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/xml";
  const std::vector<Row> rows = {
      // HTTP takes every 1xx for an interim answer and expects the final
      // status line next, so the body that follows is a broken response: the
      // call fails in the transport, never with a value. (A 199 that does
      // reach the client raises 12858; the client's unit test shows it.)
      {"status 199 with a valid body",
       "HTTP/1.1 199 Odd",
       Params(kFiveParam),
       End::Transport,
       {},
       0},
      {"status 300 with a valid body",
       "HTTP/1.1 300 Multiple Choices",
       Params(kFiveParam),
       End::Status,
       {},
       300},
      // The error keeps the body's first 4 KiB, NUL bytes and all.
      {"status 503 with a long body",
       "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5",
       std::string("busy\0", 5) + std::string(9000, 'x'),
       End::Status,
       {},
       503},
      // No body, or one without a methodResponse, is no answer to a call.
      {"204 without a body", "HTTP/1.1 204 No Content", "", End::ReadError, {}, 0},
      {"upper-case names", ok,
       "<METHODRESPONSE><Params><PARAM><Value><INT>5</INT></Value></PARAM></Params>"
       "</METHODRESPONSE>",
       End::Value, XMLRPCValue(5), 0},
      {"two params", ok, Params(kFiveParam + "<param><value><int>6</int></value></param>"),
       End::Value, XMLRPCValue(5), 0},
      {"params without param", ok, Params(""), End::ReadError, {}, 0},
      {"plain-text body",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain",
       "all is well",
       End::ReadError,
       {},
       0},
      {"HTML page",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html",
       "<html><head><title>Welcome</title></head><body><p>Hello</p></body></html>",
       End::ReadError,
       {},
       0},
      {"a method that returns nothing", ok, "<methodResponse/>", End::Unchanged, {}, 0},
      {"fault that is an int",
       ok,
       "<methodResponse><fault><value><int>3</int></value></fault></methodResponse>",
       End::Message,
       {},
       msg::kNotStruct},
      {"fault without faultString",
       ok,
       "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>3"
       "</int></value></member></struct></value></fault></methodResponse>",
       End::Message,
       {},
       msg::kNotString},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.Reply(row.head, row.body);
    XMLRPCValue result("before");
    try {
      m_client.ExecuteRequest(L"m", result);
      if (row.end == End::Value) {
        EXPECT_EQ(result, row.value);
      } else if (row.end == End::Transport) {
        ADD_FAILURE() << "no transport error";
      } else if (row.end == End::Unchanged) {
        EXPECT_EQ(result, XMLRPCValue("before"));
      } else {
        ADD_FAILURE() << "no exception";
      }
    } catch (const orvan::COrvException& e) {
      EXPECT_EQ(result, XMLRPCValue("before"));
      if (row.end == End::Status) {
        const auto status = static_cast<std::int32_t>(row.id);
        EXPECT_EQ(e.GetMessage(),
                  orvan::FormatMessageById(
                      msg::kHTTPErrorStatus,
                      {status, Orv_Net_HTTP::HTTPUtil::GetHTTPStatusCodeDescription(
                                   static_cast<Orv_Net_HTTP::HTTPStatusCode>(status))}));
        const auto* statusError = dynamic_cast<const Orv_Net_XMLRPC::XMLRPCStatusError*>(&e);
        ASSERT_NE(statusError, nullptr) << "not an XMLRPCStatusError";
        EXPECT_EQ(statusError->GetStatus(), status);
        EXPECT_EQ(statusError->GetBody(),
                  row.body.substr(0, Orv_Net_XMLRPC::XMLRPCStatusError::kKeptBodyBytes));
      } else if (row.end == End::Message) {
        orvtest::ExpectCatalogText(e, row.id);
      } else if (row.end == End::ReadError) {
        orvtest::ExpectMessageWithInsert(e, msg::kResponseReadFailed, "");
      } else {
        ADD_FAILURE() << "unexpected: " << Narrow(e.GetMessage());
      }
    } catch (GenericException* e) {
      orvtest::ExceptionPtr<GenericException> owned(e);
      EXPECT_EQ(result, XMLRPCValue("before"));
      EXPECT_EQ(row.end, End::Transport) << Narrow(e->m_message);
      EXPECT_EQ(e->GetMessageId(), msg::kSystemError);
    }
  }
}

// A body's character set from its declaration, else from its Content-Type,
// else UTF-8, as the bytes stand.
TEST_F(CannedTest, DeclaredCharacterSets) {
  const std::string value = "<value><string>Windm\xFChle \x80</string></value>";
  const auto response = [](const std::string& declaration, const std::string& inside) {
    return declaration + "<methodResponse><params><param>" + inside +
           "</param></params></methodResponse>";
  };
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  const std::string windows = "<?xml version='1.0' encoding='windows-1252'?>";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string plain = "<?xml version=\"1.0\"?>";
  std::string utf16 = "\xFF\xFE";
  for (const char c : response(plain, value)) {
    utf16 += c;
    utf16 += '\0';
  }
  const std::string text = "Content-Type: text/xml";
  struct Row {
    const char* name;
    std::string contentType;
    std::string body;
    std::string expected;   // the string, in UTF-8
    std::string unknown{};  // else the name that 13040 quotes
  };
  const std::vector<Row> rows = {
      {"the declaration", text, response(latin1, value), "Windm\xC3\xBChle \xC2\x80"},
      {"the header alone", text + "; charset=windows-1252", response(plain, value),
       "Windm\xC3\xBChle \xE2\x82\xAC"},
      {"the header, quoted", text + ";Charset=\"latin1\"", response(plain, value),
       "Windm\xC3\xBChle \xC2\x80"},
      {"both: the declaration wins", text + "; charset=utf-8", response(windows, value),
       "Windm\xC3\xBChle \xE2\x82\xAC"},
      {"both: a UTF-8 declaration wins", text + "; charset=iso-8859-1",
       response(utf8, "<value>Windm\xC3\xBChle</value>"), "Windm\xC3\xBChle"},
      {"neither: the bytes as they came", text, response(plain, value), "Windm\xFChle \x80"},
      {"UTF-16 with its byte-order mark", text, utf16, "Windm\xC3\xBChle \xC2\x80"},
      {"a set the library does not read", text + "; charset=x-mac-roman", response(plain, value),
       "", "x-mac-roman"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.Reply("HTTP/1.1 200 OK\r\n" + row.contentType, row.body);
    XMLRPCValue result("before");
    try {
      m_client.ExecuteRequest(L"m", result);
      EXPECT_TRUE(row.unknown.empty()) << "no exception";
      EXPECT_EQ(static_cast<std::string&>(result), row.expected);
    } catch (const orvan::COrvException& e) {
      EXPECT_EQ(e.GetMessage(), orvan::FormatMessageById(msg::kUnknownCharset, {row.unknown}));
      EXPECT_EQ(result, XMLRPCValue("before"));
    }
  }
}

// What Python never writes, as xmlrpc-c and Java servers send it.
TEST_F(CannedTest, ExtensionFormsFromOtherServers) {
  Orv_Net_XMLRPC::XMLRPCTextSettings on;
  on.extensions = true;
  m_client.SetTextSettings(on);
  m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml",
                 Params("<param><value><struct xmlns:ex=\"http://ws.apache.org/xmlrpc/namespaces/"
                        "extensions\"><member><name>big</name><value><ex:i8>9000000000"
                        "</ex:i8></value></member><member><name>none</name><value><ex:nil/>"
                        "</value></member><member><name>small</name><value><i8>7</i8></value>"
                        "</member></struct></value></param>"));
  XMLRPCValue result;
  m_client.ExecuteRequest(L"m", result);
  XMLRPCValue expected = XMLRPCValue::EmptyStruct();
  expected["big"] = XMLRPCValue(std::int64_t{9000000000});
  expected["none"] = XMLRPCValue();
  expected["small"] = XMLRPCValue(std::int64_t{7});
  EXPECT_EQ(result, expected);
  // The request's empty parameter went as <nil/>.
  m_client.ExecuteRequest(L"m", {XMLRPCValue()}, result);
  EXPECT_NE(m_server.LastBody().find("<param><value><nil/></value></param>"), std::string::npos)
      << m_server.LastBody();
}

// Faults as servers send them, the code as it was sent: a string (as an
// ERP server sends it), an i8 (a torrent client), an int beyond 32 bits;
// the struct without its <value> (a torrent client); and faults that are
// none, which raise their message and never end as a success. The text
// comes whole, with the extensions off and on.
TEST_F(CannedTest, EveryFaultFormRaisesItsFault) {
  struct Row {
    const char* name;
    std::string fault;  // what <fault> holds
    XMLRPCValue code;   // GetFaultCodeValue
    int intCode;        // GetFaultCode
    unsigned int id;    // no fault: the message raised
  };
  const std::string text =
      "<member><name>faultString</name><value><string> no\n go </string>"
      "</value></member>";
  const auto withCode = [&text](const std::string& code) {
    return "<value><struct><member><name>faultCode</name><value>" + code + "</value></member>" +
           text + "</struct></value>";
  };
  const std::vector<Row> rows = {
      {"int code", withCode("<int>4</int>"), XMLRPCValue(4), 4, 0},
      {"string code", withCode("<string>E42</string>"), Text("E42"), 0, 0},
      {"i8 code", withCode("<i8>-5</i8>"), XMLRPCValue(std::int64_t{-5}), -5, 0},
      {"i8 code beyond 32 bits", withCode("<i8>9000000000</i8>"),
       XMLRPCValue(std::int64_t{9000000000}), 0, 0},
      {"int code beyond 32 bits", withCode("<int>4294967296</int>"),
       XMLRPCValue(std::int64_t{4294967296}), 0, 0},
      {"int code beyond 64 bits", withCode("<int>99999999999999999999</int>"), XMLRPCValue(), 0, 0},
      {"nil code", withCode("<nil/>"), XMLRPCValue(), 0, 0},
      {"no code", "<value><struct>" + text + "</struct></value>", XMLRPCValue(), 0, 0},
      {"struct without value",
       "\n<struct><member><name>faultCode</name><value><i8>-506</i8></value></member>" + text +
           "</struct>\n",
       XMLRPCValue(std::int64_t{-506}), -506, 0},
      {"empty fault", "", XMLRPCValue(), 0, msg::kNotStruct},
      {"fault that is an int", "<value><int>3</int></value>", XMLRPCValue(), 0, msg::kNotStruct},
      {"bare int", "<int>3</int>", XMLRPCValue(), 0, msg::kNotStruct},
      {"no faultString",
       "<struct><member><name>faultCode</name><value><i8>1</i8></value></member></struct>",
       XMLRPCValue(), 0, msg::kNotString},
      {"faultString that is an int",
       "<value><struct><member><name>faultString</name><value><int>1</int></value></member>"
       "</struct></value>",
       XMLRPCValue(), 0, msg::kNotString},
  };
  for (const bool extensions : {false, true}) {
    Orv_Net_XMLRPC::XMLRPCTextSettings settings;
    settings.extensions = extensions;
    m_client.SetTextSettings(settings);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (extensions ? ", extensions on" : ""));
      m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml",
                     "<?xml version=\"1.0\"?><methodResponse><fault>" + row.fault +
                         "</fault></methodResponse>");
      XMLRPCValue result("before");
      try {
        m_client.ExecuteRequest(L"m", result);
        ADD_FAILURE() << "no exception";
      } catch (const XMLRPCFault& fault) {
        EXPECT_EQ(row.id, 0u) << "a fault: " << Narrow(fault.GetMessage());
        EXPECT_EQ(fault.GetMessage(), L" no\n go ");
        EXPECT_EQ(fault.GetFaultCodeValue(), row.code) << fault.GetFaultCodeValue().ToXML();
        EXPECT_EQ(fault.GetFaultCode(), row.intCode);
      } catch (const orvan::COrvException& e) {
        EXPECT_NE(row.id, 0u) << "no fault: " << Narrow(e.GetMessage());
        orvtest::ExpectCatalogText(e, row.id);
      }
      EXPECT_EQ(result, XMLRPCValue("before"));
    }
  }
}

TEST_F(CannedTest, TheExactDocumentGoesOnTheWire) {
  struct Row {
    const char* name;
    const wchar_t* method;
    std::vector<XMLRPCValue> params;
    std::string document;
  };
  const std::vector<Row> rows = {
      {"no parameters",
       L"system.listMethods",
       {},
       "<?xml version=\"1.0\"?><methodCall><methodName>system.listMethods</methodName>"
       "<params></params></methodCall>"},
      {"three parameters, one empty",
       L"sum",
       {XMLRPCValue(1), XMLRPCValue(), Text("x")},
       "<?xml version=\"1.0\"?><methodCall><methodName>sum</methodName><params>"
       "<param><value><int>1</int></value></param><param><value></value></param>"
       "<param><value><string>x</string></value></param></params></methodCall>"},
      {"name with markup characters",
       L"a<b>&c",
       {},
       "<?xml version=\"1.0\"?><methodCall><methodName>a&lt;b&gt;&amp;c</methodName>"
       "<params></params></methodCall>"},
  };
  m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml", Params(kFiveParam));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XMLRPCValue result;
    m_client.ExecuteRequest(row.method, row.params, result);
    EXPECT_EQ(m_server.LastBody(), row.document);
    const std::string head = m_server.LastHead();
    const std::string requestLine = "POST /RPC2 HTTP/1.1\r\n";
    EXPECT_EQ(head.compare(0, requestLine.size(), requestLine), 0) << head;
    EXPECT_NE(head.find("\r\nContent-Type: text/xml\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nAccept: text/*\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(row.document.size()) + "\r\n"),
              std::string::npos)
        << head;
    EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
  }
}

TEST_F(CannedTest, CredentialsTravelOnlyWhenSet) {
  m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml", Params(kFiveParam));
  XMLRPCValue result;
  m_client.SetCredentials(L"user", L"pa:ss", 1);
  m_client.ExecuteRequest(L"m", result);
  // base64("user:pa:ss")
  EXPECT_NE(m_server.LastHead().find("\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\n"),
            std::string::npos)
      << m_server.LastHead();
  m_client.SetSessionToken(L"t0k");
  m_client.ExecuteRequest(L"m", result);
  EXPECT_NE(m_server.LastHead().find("\r\nAuthorization: Session t0k\r\n"), std::string::npos)
      << m_server.LastHead();
}

// Text that reaches the caller with "ö" and "東" in it: a fault's string,
// a batch's fault and the library's own messages, in the C locale of a
// program that never chose one, wide and in UTF-8. The UTF-8 form of a
// server's text is its bytes in any locale, ISO 8859-1 too.
TEST_F(CannedTest, TextReachesTheCallerWholeInTheCLocale) {
  const std::string bytes = "n\xC3\xB6pe-\xE6\x9D\xB1";
  const std::wstring wide = L"n\u00F6pe-\u6771";
  const std::string faultStruct =
      "<struct><member><name>faultCode</name><value><int>7</int></value></member><member>"
      "<name>faultString</name><value><string>" +
      bytes + "</string></value></member></struct>";
  for (const char* locale : {"C", "de_DE.ISO-8859-1"}) {
    SCOPED_TRACE(locale);
    const orvtest::ThreadLocale thread(locale);
    const bool c = std::string(locale) == "C";
    m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml",
                   "<?xml version=\"1.0\"?><methodResponse><fault><value>" + faultStruct +
                       "</value></fault></methodResponse>");
    XMLRPCValue result;
    try {
      m_client.ExecuteRequest(L"m", result);
      ADD_FAILURE() << "no fault";
    } catch (const XMLRPCFault& fault) {
      EXPECT_EQ(fault.GetMessageUTF8(), bytes);
      EXPECT_EQ(fault.GetFaultCode(), 7);
      if (c) {
        EXPECT_EQ(fault.GetMessage(), wide);
      }
    }

    m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml",
                   Params("<param><value><array><data><value>" + faultStruct +
                          "</value></data></array></value></param>"));
    const std::vector<XMLRPCCallResult> results = m_client.ExecuteMulticall({{"m", {}}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].isFault);
    EXPECT_EQ(results[0].faultStringUTF8, bytes);
    if (c) {
      EXPECT_EQ(results[0].faultString, wide);
    }
    try {
      results[0].Value();
      ADD_FAILURE() << "no fault";
    } catch (const XMLRPCFault& fault) {
      EXPECT_EQ(fault.GetMessageUTF8(), bytes);
      EXPECT_EQ(fault.GetMessage(), results[0].faultString);
    }
  }

  // The library's messages quote outside text in the thread's code page:
  // in the C locale, UTF-8.
  const orvtest::ThreadLocale thread("C");
  try {
    XMLRPCValue result;
    m_client.ExecuteRequest(bytes + "\x01", result);
    ADD_FAILURE() << "nothing was raised";
  } catch (const orvan::COrvException& e) {
    EXPECT_EQ(e.GetMessageId(), msg::kMethodNameNotXMLCharacter);
    EXPECT_NE(e.GetMessage().find(wide), std::wstring::npos) << e.GetMessageUTF8();
    EXPECT_NE(e.GetMessageUTF8().find(bytes), std::string::npos) << e.GetMessageUTF8();
  }
}

std::string Value(const std::string& inside) {
  return "<value>" + inside + "</value>";
}

std::string ArrayAnswer(const std::string& values) {
  return Params("<param><value><array><data>" + values + "</data></array></value></param>");
}

std::string Member(const std::string& name, const std::string& value) {
  return "<member><name>" + name + "</name>" + Value(value) + "</member>";
}

// A supervisor's bare values, with fault structs among them, in one
// answer: the batch is in the bare form, and an array of one element stays
// as it came.
TEST_F(CannedTest, MulticallReadsABareBatch) {
  struct Row {
    const char* name;
    std::string entry;
    bool isFault;
    XMLRPCValue value;  // not a fault
    int faultCode;      // a fault
    std::wstring faultString;
    XMLRPCValue faultCodeValue = XMLRPCValue();
  };
  XMLRPCValue process = XMLRPCValue::EmptyStruct();
  process["name"] = Text("web");
  process["state"] = XMLRPCValue(20);
  XMLRPCValue pair;
  pair.AddElement(XMLRPCValue(1));
  pair.AddElement(XMLRPCValue(2));
  XMLRPCValue three = XMLRPCValue::EmptyStruct();
  three["faultCode"] = XMLRPCValue(1);
  three["faultString"] = Text("s");
  three["more"] = XMLRPCValue(true);
  XMLRPCValue oddFault = XMLRPCValue::EmptyStruct();
  oddFault["faultCode"] = XMLRPCValue(1);
  oddFault["faultString"] = XMLRPCValue(2);
  const std::string intOne = "<int>1</int>";
  XMLRPCValue one;
  one.AddElement(XMLRPCValue(5));
  const std::vector<Row> rows = {
      {"array of one element", "<array><data><value><int>5</int></value></data></array>", false,
       one, 0, L""},
      {"fault struct",
       "<struct>" + Member("faultCode", "<int>3</int>") +
           Member("faultString", "<string>bad</string>") + "</struct>",
       true,
       {},
       3,
       L"bad",
       XMLRPCValue(3)},
      {"fault whose faultCode is a string",
       "<struct>" + Member("faultCode", "<string>E42</string>") +
           Member("faultString", "<string>odd</string>") + "</struct>",
       true,
       {},
       0,
       L"odd",
       Text("E42")},
      {"bare int", "<int>5</int>", false, XMLRPCValue(5), 0, L""},
      {"bare string", "<string>RUNNING</string>", false, Text("RUNNING"), 0, L""},
      {"bare struct",
       "<struct>" + Member("name", "<string>web</string>") + Member("state", "<int>20</int>") +
           "</struct>",
       false, process, 0, L""},
      {"bare empty array", "<array><data/></array>", false, XMLRPCValue::EmptyArray(), 0, L""},
      {"bare array of two",
       "<array><data>" + Value(intOne) + Value("<int>2</int>") + "</data></array>", false, pair, 0,
       L""},
      {"fault members and one more",
       "<struct>" + Member("faultCode", intOne) + Member("faultString", "<string>s</string>") +
           Member("more", "<boolean>1</boolean>") + "</struct>",
       false, three, 0, L""},
      {"faultString that is no string",
       "<struct>" + Member("faultCode", intOne) + Member("faultString", "<int>2</int>") +
           "</struct>",
       false, oddFault, 0, L""},
  };
  std::string values;
  std::vector<XMLRPCCall> calls;
  for (const Row& row : rows) {
    values += Value(row.entry);
    calls.push_back({L"m", {}});
  }
  m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml", ArrayAnswer(values));
  const std::vector<XMLRPCCallResult> results = m_client.ExecuteMulticall(calls);
  ASSERT_EQ(results.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(results[i].isFault, rows[i].isFault);
    EXPECT_EQ(results[i].value, rows[i].value) << results[i].value.ToXML();
    EXPECT_EQ(results[i].faultCode, rows[i].faultCode);
    EXPECT_EQ(results[i].faultCodeValue, rows[i].faultCodeValue);
    EXPECT_EQ(results[i].faultString, rows[i].faultString);
  }
}

// The form is decided for the whole batch, or named by the caller: the
// standard form unwraps every one-element array, the bare form keeps it.
TEST_F(CannedTest, MulticallDecidesTheFormForTheWholeBatch) {
  using Orv_Net_XMLRPC::MulticallForm;
  const std::string five = "<int>5</int>";
  const std::string wrapped = Value("<array><data>" + Value(five) + "</data></array>");
  const std::string process = "<struct>" + Member("name", "<string>web</string>") + "</struct>";
  const std::string processList = "<array><data>" + Value(process) + "</data></array>";
  const std::string state =
      "<struct>" + Member("statename", "<string>RUNNING</string>") + "</struct>";
  const std::string fault = Value("<struct>" + Member("faultCode", "<i8>-9000000000</i8>") +
                                  Member("faultString", "<string>no</string>") + "</struct>");
  struct Row {
    const char* name;
    std::string entries;  // the <value>s of the answer
    MulticallForm form;
    std::vector<std::string> expected;  // each result's value as XML, or "fault"
  };
  const std::vector<Row> rows = {
      {"standard batch",
       wrapped + fault + Value("<array><data>" + Value(processList) + "</data></array>"),
       MulticallForm::kDetect,
       {five, "fault", processList}},
      // A supervisor's state beside a list of one process.
      {"bare batch",
       Value(state) + Value(processList),
       MulticallForm::kDetect,
       {state, processList}},
      // A list of one process alone reads as the standard form, unless the
      // caller names the bare one.
      {"ambiguous batch", Value(processList) + fault, MulticallForm::kDetect, {process, "fault"}},
      {"ambiguous batch named bare",
       Value(processList) + fault,
       MulticallForm::kBare,
       {processList, "fault"}},
      {"standard batch named standard", wrapped + fault, MulticallForm::kStandard, {five, "fault"}},
  };
  Orv_Net_XMLRPC::XMLRPCTextSettings on;
  on.extensions = true;
  m_client.SetTextSettings(on);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml", ArrayAnswer(row.entries));
    const std::vector<XMLRPCCall> calls(row.expected.size(), XMLRPCCall{L"m", {}});
    const std::vector<XMLRPCCallResult> results = m_client.ExecuteMulticall(calls, row.form);
    ASSERT_EQ(results.size(), row.expected.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (row.expected[i] == "fault") {
        EXPECT_TRUE(results[i].isFault) << i;
        EXPECT_EQ(results[i].faultCodeValue, XMLRPCValue(std::int64_t{-9000000000}));
        EXPECT_EQ(results[i].faultCode, 0);
        EXPECT_EQ(results[i].faultString, L"no");
        // Value() throws the fault with its code as it came.
        try {
          results[i].Value();
          ADD_FAILURE() << "no fault thrown";
        } catch (const XMLRPCFault& thrown) {
          EXPECT_EQ(thrown.GetFaultCodeValue(), results[i].faultCodeValue);
        }
      } else {
        EXPECT_FALSE(results[i].isFault) << i;
        EXPECT_EQ(results[i].value.ToXML(), row.expected[i]) << i;
      }
    }
  }
  // Named, the standard form refuses a result that is in neither of its
  // forms, and says which.
  m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml", ArrayAnswer(wrapped + Value(five)));
  try {
    m_client.ExecuteMulticall({{L"m", {}}, {L"m", {}}}, MulticallForm::kStandard);
    ADD_FAILURE() << "no exception";
  } catch (const orvan::COrvException& e) {
    EXPECT_EQ(e.GetMessage(),
              orvan::FormatMessageById(msg::kMulticallResultNotStandard, {std::int32_t{1}}));
  }
}

// The whole batch goes as one call of system.multicall; an empty batch
// sends nothing.
TEST_F(CannedTest, MulticallSendsOneDocument) {
  EXPECT_TRUE(m_client.ExecuteMulticall({}).empty());
  EXPECT_EQ(m_server.LastHead(), "");
  m_server.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml",
                 ArrayAnswer(Value("<int>1</int>") + Value("<int>2</int>")));
  m_client.ExecuteMulticall({{L"a.b", {XMLRPCValue(1), Text("x")}}, {L"c", {}}});
  EXPECT_EQ(m_server.LastBody(),
            "<?xml version=\"1.0\"?><methodCall><methodName>system.multicall</methodName>"
            "<params><param><value><array><data>"
            "<value><struct><member><name>methodName</name><value><string>a.b</string></value>"
            "</member><member><name>params</name><value><array><data><value><int>1</int>"
            "</value><value><string>x</string></value></data></array></value></member>"
            "</struct></value>"
            "<value><struct><member><name>methodName</name><value><string>c</string></value>"
            "</member><member><name>params</name><value><array><data></data></array></value>"
            "</member></struct></value>"
            "</data></array></value></param></params></methodCall>");
}

// Answers that are no batch result, and the answers of the introspection
// methods that are not of their kind.
TEST_F(CannedTest, SystemMethodsRefuseOddAnswers) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/xml";
  const std::vector<XMLRPCCall> two = {{L"m", {}}, {L"m", {}}};
  struct Row {
    const char* name;
    std::string body;
    std::function<void(XMLRPCClient&)> call;
    unsigned int id;
  };
  const auto multicall = [&two](XMLRPCClient& client) { client.ExecuteMulticall(two); };
  const auto list = [](XMLRPCClient& client) { client.ListMethods(); };
  const auto help = [](XMLRPCClient& client) { client.MethodHelp(L"m"); };
  const std::vector<Row> rows = {
      {"multicall answered by an int", Params(kFiveParam), multicall, msg::kNotArray},
      {"multicall answered by nothing", "<methodResponse/>", multicall, msg::kNotArray},
      {"listMethods answered by a struct", Params("<param><value><struct/></value></param>"), list,
       msg::kNotArray},
      {"listMethods with a name that is no string", ArrayAnswer(Value("<int>1</int>")), list,
       msg::kNotString},
      {"methodHelp answered by an int", Params(kFiveParam), help, msg::kNotString},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.Reply(ok, row.body);
    EXPECT_RAISES_MESSAGE(row.call(m_client), row.id);
  }
  m_server.Reply(ok, ArrayAnswer(Value("<int>1</int>")));
  try {
    m_client.ExecuteMulticall(two);
    ADD_FAILURE() << "no exception";
  } catch (const orvan::COrvException& e) {
    orvtest::ExpectMessageWithInsert(e, msg::kResponseReadFailed, "(1) than calls (2)");
  }
  m_server.Reply(ok, "<methodResponse><fault><value><struct>" +
                         Member("faultCode", "<int>7</int>") +
                         Member("faultString", "<string>no</string>") +
                         "</struct></value></fault></methodResponse>");
  EXPECT_THROW(m_client.ExecuteMulticall(two), XMLRPCFault);
}

}  // namespace
