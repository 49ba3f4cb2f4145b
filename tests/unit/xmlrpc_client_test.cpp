// The XML-RPC client's own steps: the methodCall document it writes, how it
// reads methodResponse texts (values, faults, and every failure), and how a
// call judges the HTTP response, over a scripted HTTP client.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ExceptionAssertions.h"
#include "ThreadLocale.h"
#include "ValueTestSupport.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"

namespace {

using Orv_Net_HTTP::HTTPRequestMessage;
using Orv_Net_HTTP::HTTPResponseMessage;
using Orv_Net_HTTP::HTTPStatusCode;
using Orv_Net_XMLRPC::XMLRPCClientImpl;
using Orv_Net_XMLRPC::XMLRPCValue;
namespace msg = orvan::msg;

// Turns a wide exception message into narrow text, so that it can be compared with the table's
// narrow strings and streamed into failure output.
std::string Narrow(const std::wstring& text) {
  return orvan::ToNarrow(text);
}

// Each row compares the whole document, so an added blank, line break or moved element fails. With
// no parameters the params element is still written, as an empty pair of tags. An empty value
// keeps its place between its neighbours as a value element without a type inside. A null name
// gives an empty methodName element.
TEST(BuildMethodCall, WritesTheExactCompactDocument) {
  struct Row {
    const char* name;
    const wchar_t* method;
    std::vector<XMLRPCValue> params;
    const char* expected;
  };
  const std::vector<Row> rows = {
      {"no parameters",
       L"system.listMethods",
       {},
       "<?xml version=\"1.0\"?><methodCall><methodName>system.listMethods</methodName>"
       "<params></params></methodCall>"},
      {"three parameters, the middle one empty",
       L"f",
       {XMLRPCValue(1), XMLRPCValue(), XMLRPCValue("a&b")},
       "<?xml version=\"1.0\"?><methodCall><methodName>f</methodName><params>"
       "<param><value><int>1</int></value></param>"
       "<param><value></value></param>"
       "<param><value><string>a&amp;b</string></value></param>"
       "</params></methodCall>"},
      {"reserved characters in the name",
       L"a<b>&c",
       {},
       "<?xml version=\"1.0\"?><methodCall><methodName>a&lt;b&gt;&amp;c</methodName>"
       "<params></params></methodCall>"},
      {"null name",
       nullptr,
       {},
       "<?xml version=\"1.0\"?><methodCall><methodName></methodName>"
       "<params></params></methodCall>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(XMLRPCClientImpl::BuildMethodCall(row.method, row.params), row.expected);
  }
}

// The members are set as b, then a, but expected as a, then b, because a struct is written in name
// order. The double 2.5 comes out with six decimals as 2.500000, and true as 1.
TEST(BuildMethodCall, WritesStructsAndArraysInsideOneValue) {
  XMLRPCValue s;
  s["b"] = XMLRPCValue(true);
  // Indexing inserts an empty member named a, and appending to an empty value turns it into an
  // array.
  s["a"].AddElement(XMLRPCValue(2.5));
  EXPECT_EQ(XMLRPCClientImpl::BuildMethodCall(L"m", {s}),
            "<?xml version=\"1.0\"?><methodCall><methodName>m</methodName><params><param><value>"
            "<struct><member><name>a</name><value><array><data><value><double>2.500000</double>"
            "</value></data></array></value></member><member><name>b</name><value><boolean>1"
            "</boolean></value></member></struct></value></param></params></methodCall>");
}

// The name arrives as wide text but goes into a narrow document, so its bytes depend on the
// thread's locale. Under UTF-8, U+00FC becomes C3 BC and U+00DF becomes C3 9F. The locale object
// has to be set up before the call.
TEST(BuildMethodCall, TakesTheNameThroughTheThreadsCodePage) {
  orvtest::ThreadLocale utf8("C.UTF-8");
  EXPECT_EQ(XMLRPCClientImpl::BuildMethodCall(L"gr\u00FC\u00DF", {}),
            "<?xml version=\"1.0\"?><methodCall><methodName>gr\xC3\xBC\xC3\x9F</methodName>"
            "<params></params></methodCall>");
}

// How a response text ends, for the table below.
enum class Outcome {
  Value,      // result holds the value whose ToXML is `expected`
  Unchanged,  // no error, result as it was
  Fault,      // the fault string `expected` is the message
  Message,    // message `id` without insert
  ReadError,  // message 12816 whose insert contains `expected`
};

// One response text and how reading it must end. The outcome decides how the expected text is
// used: as the result's XML, as the fault string or as a part of the message insert. Unchanged and
// Message rows leave it empty because it is not looked at for them.
struct ResponseRow {
  const char* name;
  std::string response;
  Outcome outcome;
  std::string expected;
  // Looked at for Message rows alone. It stands last with a default so that the other rows can
  // leave it out.
  unsigned int id = 0;
};

// Uses single quotes in the declaration and a line break after it, a form that differs from the
// one the client writes itself.
std::string Response(const std::string& inside) {
  return "<?xml version='1.0'?>\n<methodResponse>" + inside + "</methodResponse>";
}

// The value goes in unescaped, so a caller can pass a type element, plain text, surrounding white
// space or nothing at all.
std::string Params(const std::string& value) {
  return Response("<params><param><value>" + value + "</value></param></params>");
}

std::string Fault(const std::string& value) {
  return Response("<fault><value>" + value + "</value></fault>");
}

// The faultCode is 4 in every text built here, and the fault code test further down counts on that
// number.
std::string FaultString(const std::string& value) {
  return Fault(
      "<struct><member><name>faultCode</name><value><int>4</int></value></member>"
      "<member><name>faultString</name><value>" +
      value + "</value></member></struct>");
}

// Parses one row into a result that already holds a value, then judges both ways out: a normal
// return and a COrvException. Starting from a known value is what lets Unchanged rows and failed
// reads be told apart from reads that wrote something.
void CheckResponse(const ResponseRow& row) {
  SCOPED_TRACE(row.name);
  const XMLRPCValue before("untouched");
  XMLRPCValue result = before;
  try {
    XMLRPCClientImpl::ParseMethodResponse(row.response.c_str(), result);
    if (row.outcome == Outcome::Value) {
      EXPECT_EQ(result.ToXML(), row.expected);
    } else if (row.outcome == Outcome::Unchanged) {
      EXPECT_EQ(result, before);
    } else {
      // Reached when a row that expects a fault, a message or a read error returns normally.
      ADD_FAILURE() << "no exception";
    }
  } catch (const orvan::COrvException& e) {
    // Checked for every exception, whatever its kind: the caller's value may be replaced only by a
    // read that succeeds.
    EXPECT_EQ(result, before) << "a failed read changed the result";
    if (row.outcome == Outcome::Fault) {
      // The handler catches the base type so that one block can judge all failures. The pointer
      // form of dynamic_cast gives null for another type instead of throwing, so a wrong type
      // shows as a failed check.
      EXPECT_NE(dynamic_cast<const Orv_Net_XMLRPC::XMLRPCFault*>(&e), nullptr);
      EXPECT_EQ(Narrow(e.GetMessage()), row.expected);
      EXPECT_EQ(e.GetInnerException(), nullptr);
    } else if (row.outcome == Outcome::Message) {
      orvtest::ExpectCatalogText(e, row.id);
    } else if (row.outcome == Outcome::ReadError) {
      orvtest::ExpectMessageWithInsert(e, msg::kResponseReadFailed, row.expected);
    } else {
      // Value and Unchanged rows end here if the parser raises.
      ADD_FAILURE() << "unexpected exception: " << Narrow(e.GetMessage());
    }
  }
}

// The rows fix several reading rules. Element names match in any case, the first of several params
// is taken, and a methodResponse may follow another element. White space around a type element is
// dropped, but in a plain text value it is kept. A fault wins even when params come before it, and
// a fault of the wrong shape raises the value's own type message instead of a fault.
TEST(ParseMethodResponse, ReadsValuesFaultsAndFailures) {
  const std::string intParam = "<params><param><value><int>5</int></value></param></params>";
  const std::vector<ResponseRow> rows = {
      {"canonical", Params("<int>5</int>"), Outcome::Value, "<int>5</int>"},
      {"upper-case names",
       "<METHODRESPONSE><Params><PARAM><Value><INT>5</INT></Value></PARAM></Params>"
       "</METHODRESPONSE>",
       Outcome::Value, "<int>5</int>"},
      {"two params",
       Response("<params><param><value><int>5</int></value></param>"
                "<param><value><int>6</int></value></param></params>"),
       Outcome::Value, "<int>5</int>"},
      {"methodResponse after another element", "<other/>" + Params("<int>5</int>"), Outcome::Value,
       "<int>5</int>"},
      {"plain text value", Params(" plain\n text "), Outcome::Value,
       "<string> plain\n text </string>"},
      {"white space around a type element", Params("\n  <int>5</int>\n"), Outcome::Value,
       "<int>5</int>"},
      {"empty value", Params(""), Outcome::Value, ""},
      {"nested struct",
       Params("<struct><member><name>list</name><value><array><data><value><i4>1</i4></value>"
              "<value>two</value></data></array></value></member></struct>"),
       Outcome::Value,
       "<struct><member><name>list</name><value><array><data><value><int>1</int></value>"
       "<value><string>two</string></value></data></array></value></member></struct>"},

      {"canonical fault", FaultString("<string>boom</string>"), Outcome::Fault, "boom"},
      {"fault string with spaces and a line break",
       FaultString("<string>  too\n   many  </string>"), Outcome::Fault, "  too\n   many  "},
      {"fault string as plain text", FaultString("no type"), Outcome::Fault, "no type"},
      {"fault and params",
       "<methodResponse>" + intParam +
           "<fault><value><struct><member><name>faultString</name><value><string>first"
           "</string></value></member></struct></value></fault></methodResponse>",
       Outcome::Fault, "first"},
      {"fault that is an int", Fault("<int>4</int>"), Outcome::Message, "", msg::kNotStruct},
      {"fault without faultString",
       Fault("<struct><member><name>faultCode</name><value><int>4</int></value></member>"
             "</struct>"),
       Outcome::Message, "", msg::kNotString},
      {"faultString that is an int", FaultString("<int>1</int>"), Outcome::Message, "",
       msg::kNotString},
      {"empty fault value", Fault(""), Outcome::Message, "", msg::kNotStruct},

      {"params without param", Response("<params></params>"), Outcome::ReadError, "No such node"},
      {"param without value", Response("<params><param></param></params>"), Outcome::ReadError,
       "No such node"},
      {"plain text body", "Internal error, try later", Outcome::ReadError, "expected <"},
      {"unclosed element", "<methodResponse><params>", Outcome::ReadError,
       "unexpected end of data"},
      {"unknown value type", Params("<nil/>"), Outcome::Message, "", msg::kUnknownValueType},
      {"undecodable date", Params("<dateTime.iso8601>soon</dateTime.iso8601>"), Outcome::Message,
       "", msg::kInvalidDate},

      // What is no XML-RPC response at all (a proxy's error page, nothing)
      // is refused; a methodResponse without a fault or params is a method
      // that returns nothing.
      {"HTML page", "<html><head><title>Hi</title></head><body><p>x</p></body></html>",
       Outcome::ReadError, "No such node (methodResponse)"},
      {"no fault and no params", Response(""), Outcome::Unchanged, ""},
      {"empty text", "", Outcome::ReadError, "No such node (methodResponse)"},
      {"white space only", " \r\n ", Outcome::ReadError, "No such node (methodResponse)"},
  };
  for (const ResponseRow& row : rows) {
    CheckResponse(row);
  }
}

// In the second row the faultCode value has no type element, so it is read as a string. The code
// is then 0 and not 4: the text is not converted to a number, and the fault itself is still
// raised.
TEST(ParseMethodResponse, FaultCarriesAnIntFaultCodeOrZero) {
  const std::vector<std::pair<std::string, int>> rows = {
      {FaultString("<string>x</string>"), 4},
      {Fault("<struct><member><name>faultString</name><value>x</value></member>"
             "<member><name>faultCode</name><value>4</value></member></struct>"),
       0},
  };
  for (const auto& [response, code] : rows) {
    XMLRPCValue result;
    try {
      XMLRPCClientImpl::ParseMethodResponse(response.c_str(), result);
      // A non-fatal failure, so the remaining rows still run.
      ADD_FAILURE() << "no fault";
    } catch (const Orv_Net_XMLRPC::XMLRPCFault& e) {
      EXPECT_EQ(e.GetFaultCode(), code);
    }
  }
}

// The reverse of the method name's path: the fault string arrives as narrow bytes and the message
// is wide, so C3 BC must be decoded in the thread's locale to give U+00FC.
TEST(ParseMethodResponse, FaultStringKeepsNonASCIITextInAUTF8Locale) {
  orvtest::ThreadLocale utf8("C.UTF-8");
  XMLRPCValue result;
  try {
    // The temporary string lives until the end of this full expression, so the pointer from c_str
    // stays valid for the whole parse.
    XMLRPCClientImpl::ParseMethodResponse(
        FaultString("<string>Gr\xC3\xBC\xC3\x9F</string>").c_str(), result);
    ADD_FAILURE() << "no fault";
  } catch (const orvan::COrvException& e) {
    EXPECT_EQ(e.GetMessage(), L"Gr\u00FC\u00DF");
  }
}

// An HTTP client that answers every request from a script and keeps what
// it was sent.
class ScriptedHTTPClient : public Orv_Net_HTTP::IHTTPClient {
 public:
  struct Answer {
    // A plain integer instead of the enumeration, so that a test can script numbers such as 199 or
    // 999.
    std::int32_t status = 200;
    std::string body;  // stored as the body, without a zero byte added
    bool transportFails = false;
  };

  // Keeps a reference to the caller's list, which must therefore outlive this client.
  explicit ScriptedHTTPClient(std::vector<HTTPRequestMessage>& sent) : m_sent(sent) {}

  // The answer stays in force for every later request until another one is scripted.
  void Script(Answer answer) { m_answer = std::move(answer); }

  void SetCredentials(const wchar_t*, const wchar_t*, int) override {}
  void SetSessionToken(const wchar_t*) override {}
  // The request is recorded before the outcome is decided, so a call whose transport fails is in
  // the list as well.
  void SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) override {
    m_sent.push_back(request);
    if (m_answer.transportFails) {
      orvan::ThrowLastSystemError();
    }
    response.SetStatusCode(static_cast<HTTPStatusCode>(m_answer.status));
    std::vector<char>& bytes = response.Content();
    // Replaces whatever the response held, and adds no closing zero byte, so the client meets
    // bodies both with and without one.
    bytes.assign(m_answer.body.begin(), m_answer.body.end());
  }

 private:
  std::vector<HTTPRequestMessage>& m_sent;
  Answer m_answer;
};

class ExecuteTest : public ::testing::Test {
 protected:
  ExecuteTest() {
    auto http = std::make_unique<ScriptedHTTPClient>(m_sent);
    // The raw pointer has to be taken before the move below, after which the local owner is null.
    // It stays usable for as long as m_client lives, since the client then owns the object.
    m_http = http.get();
    m_client = std::make_unique<XMLRPCClientImpl>(L"/RPC2", std::move(http));
  }

  void Answer(std::int32_t status, std::string body) {
    m_http->Script({status, std::move(body), false});
  }
  void Call() { m_client->Execute(L"m", {XMLRPCValue(1)}, m_result); }

  // A well-formed response holding one int, closed by a zero byte. The zero is appended as a
  // string of length one, because appending the literal "\0" would stop at the zero and add
  // nothing.
  std::string Ok(int n) {
    return Response("<params><param><value><int>" + std::to_string(n) +
                    "</int></value></param></params>") +
           std::string(1, '\0');
  }

  // Declared before m_client so that it is destroyed after it: the HTTP client owned there holds a
  // reference to this list.
  std::vector<HTTPRequestMessage> m_sent;
  ScriptedHTTPClient* m_http = nullptr;
  std::unique_ptr<XMLRPCClientImpl> m_client;
  // Starts with content, so that a test can see whether a failed call wrote to it.
  XMLRPCValue m_result{"untouched"};
};

TEST_F(ExecuteTest, PostsTheDocumentAsTextXML) {
  Answer(200, Ok(7));
  Call();
  EXPECT_EQ(m_result, XMLRPCValue(7));
  // Fatal on purpose, since the next line indexes the list.
  ASSERT_EQ(m_sent.size(), 1u);
  const HTTPRequestMessage& request = m_sent[0];
  EXPECT_EQ(request.GetMethod(), L"POST");
  EXPECT_EQ(request.GetRequestURI(), L"/RPC2");
  // Compares the whole map, so any further header fails as well.
  EXPECT_EQ(request.GetHeaders(), (Orv_Net_HTTP::HTTPHeaderMap{{L"Accept", L"text/*"}}));
  EXPECT_EQ(request.GetContent().GetContentType(), L"text/xml");
  const std::vector<char>& body = request.GetContent().GetContent();
  // Built from the full byte range, so a trailing zero byte in the request body would make the
  // texts differ.
  EXPECT_EQ(std::string(body.begin(), body.end()),
            XMLRPCClientImpl::BuildMethodCall(L"m", {XMLRPCValue(1)}));
}

// The client writes each document into the buffer of its earlier calls:
// a short call after a long one must send nothing of the long one.
TEST_F(ExecuteTest, EachCallSendsItsOwnDocumentWhole) {
  // The order matters: 3000 characters first, then a single int, then no parameters, so each
  // document is shorter than the one before and leftovers would show at its end.
  const std::vector<std::vector<XMLRPCValue>> calls = {
      {XMLRPCValue(std::string(3000, 'x').c_str())}, {XMLRPCValue(1)}, {}};
  for (const std::vector<XMLRPCValue>& params : calls) {
    Answer(200, Ok(1));
    m_client->Execute(L"m", params, m_result);
    // Fetched anew in each round, because recording another request may reallocate the list and
    // leave older references dangling.
    const std::vector<char>& body = m_sent.back().GetContent().GetContent();
    EXPECT_EQ(std::string(body.begin(), body.end()),
              XMLRPCClientImpl::BuildMethodCall(L"m", params));
  }
}

TEST_F(ExecuteTest, StatusOutsideTwoHundredsRaisesItWithItsDescription) {
  // 199 and 300 are the nearest numbers on either side of the accepted range 200 to 299.
  for (std::int32_t status : {199, 300, 404, 500, 999}) {
    SCOPED_TRACE(status);
    // The body is a valid response holding 7, so a client that read it despite the status would
    // change m_result and fail the check below.
    Answer(status, Ok(7));
    try {
      Call();
      ADD_FAILURE() << "no exception";
    } catch (const orvan::COrvException& e) {
      EXPECT_EQ(e.GetMessage(), orvan::FormatMessageById(
                                    msg::kHTTPErrorStatus,
                                    {status, Orv_Net_HTTP::HTTPUtil::GetHTTPStatusCodeDescription(
                                                 static_cast<HTTPStatusCode>(status))}));
    }
    EXPECT_EQ(m_result, XMLRPCValue("untouched"));
  }
  // The 404 text names the code and the catalog's description of it.
  Answer(404, "");
  try {
    Call();
    ADD_FAILURE() << "no exception";
  } catch (const orvan::COrvException& e) {
    const std::wstring text = e.GetMessage();
    EXPECT_NE(text.find(L"404"), std::wstring::npos);
    const std::wstring description =
        Orv_Net_HTTP::HTTPUtil::GetHTTPStatusCodeDescription(Orv_Net_HTTP::NotFound);
    // Needed before the search below, since an empty text is found in every string and would let
    // that check pass without proving anything.
    EXPECT_FALSE(description.empty());
    EXPECT_NE(text.find(description), std::wstring::npos);
  }
}

// In the second row the text after the zero byte would be malformed XML if it were read, so
// getting 4 shows that reading stopped at the zero. The first row shows that a body without a zero
// is read to its end.
TEST_F(ExecuteTest, BodyIsReadUpToItsFirstZeroByte) {
  struct Row {
    const char* name;
    std::int32_t status;
    std::string body;
    XMLRPCValue expected;
  };
  const std::vector<Row> rows = {
      {"body without the closing zero", 200,
       Response("<params><param><value><int>3</int>"
                "</value></param></params>"),
       XMLRPCValue(3)},
      {"text after a zero byte is ignored", 200, Ok(4) + "<garbage", XMLRPCValue(4)},
      {"206 is a success too", 206, Ok(5), XMLRPCValue(5)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Reset for each row, so that a value left by the previous call cannot pass for this one's.
    m_result = XMLRPCValue("untouched");
    Answer(row.status, row.body);
    Call();
    EXPECT_EQ(m_result, row.expected);
  }
  // No body is no response, whatever the status says.
  m_result = XMLRPCValue("untouched");
  Answer(204, "");
  // 204 passes the status check, so the failure comes from reading the empty text, with the same
  // message the parser gives for an empty string.
  EXPECT_RAISES_MESSAGE_WITH(Call(), msg::kResponseReadFailed, "No such node (methodResponse)");
  EXPECT_EQ(m_result, XMLRPCValue("untouched"));
}

TEST_F(ExecuteTest, TransportFailurePassesThroughAndTheClientStaysUsable) {
  // Scripted directly because the fixture's Answer helper always sets the transport to succeed.
  m_http->Script({200, "", true});
  auto e = orvtest::CatchPointer<GenericException>([this] { Call(); });
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(m_result, XMLRPCValue("untouched"));

  // A second failure of another kind, this time in reading the body after a good transport. The
  // call after it must still succeed, which shows that neither failure leaves the client in a
  // state that spoils later calls.
  Answer(200, "not xml");
  EXPECT_THROW(Call(), orvan::COrvException);
  Answer(200, Ok(9));
  Call();
  EXPECT_EQ(m_result, XMLRPCValue(9));
}

}  // namespace
