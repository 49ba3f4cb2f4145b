// What XMLRPCClient puts on the wire around the document, checked against a
// canned server on 127.0.0.1: the endpoint and credentials of a URL, UTF-8
// method names and credentials, custom headers, and what the exchange
// observer is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CannedHTTPServer.h"
#include "ExceptionAssertions.h"
#include "ThreadLocale.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "frame/ErrorReporting.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCCall;
using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCExchange;
using Orv_Net_XMLRPC::XMLRPCValue;
using Headers = std::vector<std::pair<std::string, std::string>>;
namespace msg = orvan::msg;

const std::string kOK = "HTTP/1.1 200 OK\r\nContent-Type: text/xml";
const std::string kFive =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><int>5</int></value></param>"
    "</params></methodResponse>";

std::string Document(const std::string& escapedName) {
  return "<?xml version=\"1.0\"?><methodCall><methodName>" + escapedName +
         "</methodName><params></params></methodCall>";
}

// The header lines of a request head, without the request line.
Headers HeaderLines(const std::string& head) {
  Headers lines;
  std::size_t at = head.find("\r\n") + 2;
  for (std::size_t end; (end = head.find("\r\n", at)) != std::string::npos && end > at;
       at = end + 2) {
    const std::string line = head.substr(at, end - at);
    const std::size_t colon = line.find(':');
    const std::size_t value = std::min(line.find_first_not_of(' ', colon + 1), line.size());
    lines.emplace_back(line.substr(0, colon), line.substr(value));
  }
  return lines;
}

std::string RequestLine(const std::string& head) {
  return head.substr(0, head.find("\r\n"));
}

class RequestTest : public ::testing::Test {
 protected:
  RequestTest() { m_server.Reply(kOK, kFive); }

  std::string Local(const std::string& rest = "") const {
    return "http://127.0.0.1:" + std::to_string(m_server.Port()) + rest;
  }

  // Calls method on client and gives back the head that the server read.
  std::string Call(XMLRPCClient& client, const std::string& method = "m") {
    XMLRPCValue result;
    client.ExecuteRequest(method, result);
    EXPECT_EQ(result, XMLRPCValue(5));
    return m_server.LastHead();
  }

  orvtest::CannedHTTPServer m_server;
};

TEST_F(RequestTest, AURLGivesTheEndpointAndTheCredentials) {
  struct Row {
    const char* name;
    std::string rest;  // after "http://127.0.0.1:<port>"
    std::string requestLine;
  };
  const std::vector<Row> rows = {
      {"no path: /RPC2", "", "POST /RPC2 HTTP/1.1"},
      {"root path", "/", "POST / HTTP/1.1"},
      {"path and query as they stand, UTF-8 percent-encoded",
       "/r\xC3\xBC/x%2Fy?q=%41&\xE2\x82\xAC#f", "POST /r%C3%BC/x%2Fy?q=%41&%E2%82%AC HTTP/1.1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XMLRPCClient client(Local(row.rest));
    const std::string head = Call(client);
    EXPECT_EQ(RequestLine(head), row.requestLine);
    EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
  }
  const std::string port = std::to_string(m_server.Port());
  // base64("user:pa:ss")
  XMLRPCClient withUser("http://user:pa%3Ass@127.0.0.1:" + port);
  EXPECT_NE(Call(withUser).find("\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\n"),
            std::string::npos);
  // base64("me:")
  XMLRPCClient withoutPassword("http://me@127.0.0.1:" + port + "/");
  EXPECT_NE(Call(withoutPassword).find("\r\nAuthorization: Basic bWU6\r\n"), std::string::npos);
  const std::wstring wide = L"HTTP://127.0.0.1:" + std::wstring(port.begin(), port.end()) + L"/w";
  XMLRPCClient fromWide(wide.c_str());
  EXPECT_EQ(RequestLine(Call(fromWide)), "POST /w HTTP/1.1");
}

TEST_F(RequestTest, AMalformedURLIsACallersErrorWithItsMessage) {
  const std::vector<std::pair<std::string, unsigned int>> rows = {
      {"127.0.0.1:80/RPC2", msg::kURLNoScheme},
      {"http://h:70000/", msg::kURLBadPort},
      {"http://h/a b", msg::kURLControlCharacter},
  };
  for (const auto& [url, id] : rows) {
    SCOPED_TRACE(url);
    try {
      XMLRPCClient client(url);
      ADD_FAILURE() << "no exception";
    } catch (const orvan::COrvException& e) {
      EXPECT_EQ(e.GetMessageId(), id);
    }
  }
  try {
    XMLRPCClient client(L"smtp://user:secret@h/");
    ADD_FAILURE() << "no exception";
  } catch (const orvan::COrvException& e) {
    EXPECT_EQ(e.GetMessage(),
              orvan::FormatMessageById(msg::kURLUnknownScheme, {"\"smtp://user:********@h/\""}));
  }
}

TEST_F(RequestTest, AUTF8MethodNameGoesOutAsItsBytes) {
  XMLRPCClient client(Local());
  Call(client, "sum.\xC3\xBC<&>\t\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
  EXPECT_EQ(m_server.LastBody(),
            Document("sum.\xC3\xBC&lt;&amp;&gt;\t\xEF\xBF\xBD\xF4\x8F\xBF\xBF"));
}

// A method name or parameter that XML cannot carry is refused before
// anything is sent, with the message that says where; a NUL in the name
// keeps the message of the bytes that are not UTF-8.
TEST_F(RequestTest, TextThatXMLCannotCarryIsNeverSent) {
  XMLRPCClient client(Local());
  int exchanges = 0;
  client.SetExchangeObserver([&exchanges](const XMLRPCExchange&) { ++exchanges; });
  Call(client, "first");
  XMLRPCValue member;
  member["k"] = "a\x1B";
  XMLRPCValue name;
  name["a\x01"] = 1;
  const struct {
    const char* name;
    std::string method;
    std::vector<XMLRPCValue> params;
    std::wstring expected;
  } rows[] = {
      {"not UTF-8",
       "a\xFF",
       {},
       orvan::FormatMessageById(msg::kMethodNameNotUTF8, {"a\\xFF", "1", "0xFF"})},
      {"a surrogate",
       "a\xED\xA0\x80",
       {},
       orvan::FormatMessageById(msg::kMethodNameNotUTF8,
                                {"a\\xED\\xA0\\x80", "1", "0xED 0xA0 0x80"})},
      {"a NUL",
       std::string("a\0b", 3),
       {},
       orvan::FormatMessageById(msg::kMethodNameNotUTF8, {"a\\x00b", "1", "U+0000"})},
      {"a control character",
       "ab\x01",
       {},
       orvan::FormatMessageById(msg::kMethodNameNotXMLCharacter, {"ab\\x01", "2", "U+0001"})},
      {"U+FFFF",
       "\xEF\xBF\xBF",
       {},
       orvan::FormatMessageById(msg::kMethodNameNotXMLCharacter,
                                {"\\xEF\\xBF\\xBF", "0", "U+FFFF"})},
      {"a string parameter",
       "m",
       {XMLRPCValue(1), XMLRPCValue(std::string("\xC0\x80"))},
       orvan::FormatMessageById(msg::kStringNotUTF8, {"params[1]", "0", "0xC0 0x80"})},
      {"a member's string",
       "m",
       {XMLRPCValue(1), member},
       orvan::FormatMessageById(msg::kStringNotXMLCharacter, {"params[1][\"k\"]", "1", "U+001B"})},
      {"a member name",
       "m",
       {name},
       orvan::FormatMessageById(msg::kMemberNameNotXMLCharacter,
                                {"a\\x01", "1", "U+0001", "params[0]"})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    XMLRPCValue result(1);
    EXPECT_EQ(
        orvtest::RaisedMessage([&] { client.ExecuteRequest(row.method, row.params, result); }),
        row.expected);
    EXPECT_EQ(result, XMLRPCValue(1));
  }
  // The wide name, converted, is checked as well.
  XMLRPCValue result(1);
  EXPECT_EQ(orvtest::RaisedMessage([&] { client.ExecuteRequest(L"w\x1Fw", result); }),
            orvan::FormatMessageById(msg::kMethodNameNotXMLCharacter, {"w\\x1Fw", "1", "U+001F"}));
  EXPECT_EQ(exchanges, 1);
  EXPECT_EQ(m_server.LastBody(), Document("first")) << "nothing was sent";
  // The client is unharmed.
  Call(client, "next");
  EXPECT_EQ(exchanges, 2);
}

TEST_F(RequestTest, CustomHeadersAreSentReplacedAndRemoved) {
  XMLRPCClient client(Local());
  client.SetHeader("X-Api-Key", "k1");
  client.SetHeader("Cookie", "a=b; c=\xC3\xBC");
  client.SetHeader("x-api-key", "k2");
  client.SetHeader("X-Empty", "");
  const Headers lines = HeaderLines(Call(client));
  // After Host, User-Agent and Accept; in the order of the names, capitals
  // first; then the body's lines.
  ASSERT_GE(lines.size(), 6u);
  const Headers tail(lines.end() - 6, lines.end());
  EXPECT_EQ(tail, (Headers{{"Accept", "text/*"},
                           {"Cookie", "a=b; c=\xC3\xBC"},
                           {"X-Empty", ""},
                           {"x-api-key", "k2"},
                           {"Content-Type", "text/xml"},
                           {"Content-Length", std::to_string(Document("m").size())}}));
  client.RemoveHeader("COOKIE");
  client.RemoveHeader("X-Never-Set");
  const std::string head = Call(client);
  EXPECT_EQ(head.find("Cookie"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nx-api-key: k2\r\n"), std::string::npos) << head;
  // A header set after calls goes with the next one.
  client.SetHeader("X-Late", "3");
  EXPECT_NE(Call(client).find("\r\nX-Late: 3\r\n"), std::string::npos);
}

TEST_F(RequestTest, HeaderTextThatTheClientCannotSendIsRefusedAtOnce) {
  struct Row {
    std::string name;
    std::string value;
    unsigned int id;
  };
  const std::vector<Row> rows = {
      {"", "v", msg::kHeaderNameInvalid},
      {"X Y", "v", msg::kHeaderNameInvalid},
      {"X:Y", "v", msg::kHeaderNameInvalid},
      {"X\r\nInjected", "v", msg::kHeaderNameInvalid},
      {"\xC3\x9C", "v", msg::kHeaderNameInvalid},
      {"X-A", "v\r\nInjected: 1", msg::kHeaderValueInvalid},
      {"X-A", "v\nw", msg::kHeaderValueInvalid},
      {"X-A", std::string("v\0w", 3), msg::kHeaderValueInvalid},
      {"X-A", "\xFF", msg::kHeaderValueInvalid},
      {"host", "evil", msg::kHeaderComposed},
      {"Content-Length", "1", msg::kHeaderComposed},
      {"content-type", "text/plain", msg::kHeaderComposed},
      {"Transfer-Encoding", "chunked", msg::kHeaderComposed},
      {"User-Agent", "me", msg::kHeaderComposed},
      {"Accept", "*/*", msg::kHeaderComposed},
      {"Accept-Encoding", "gzip", msg::kHeaderComposed},
      {"Connection", "close", msg::kHeaderComposed},
  };
  XMLRPCClient client(Local());
  client.SetHeader("X-Kept", "1");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + ": " + row.value);
    try {
      client.SetHeader(row.name, row.value);
      ADD_FAILURE() << "no exception";
    } catch (const orvan::COrvException& e) {
      const std::wstring expected = row.id == msg::kHeaderNameInvalid
                                        ? orvan::LoadMessageText(row.id)
                                        : orvan::FormatMessageById(row.id, {row.name});
      EXPECT_EQ(e.GetMessage(), expected);
    }
  }
  const std::string head = Call(client);
  EXPECT_EQ(head.find("Injected"), std::string::npos) << head;
  EXPECT_EQ(head.find("evil"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Kept: 1\r\n"), std::string::npos) << head;
}

TEST_F(RequestTest, AuthorizationIsEitherSetByHandOrFromTheCredentials) {
  XMLRPCClient client(Local());
  client.SetHeader("Authorization", "Bearer abc");
  EXPECT_NE(Call(client).find("\r\nAuthorization: Bearer abc\r\n"), std::string::npos);
  // Credentials take its place ...
  client.SetCredentials(L"user", L"pa:ss", 1);
  std::string head = Call(client);
  EXPECT_EQ(head.find("Bearer"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\n"), std::string::npos) << head;
  // ... and while they are set, it cannot be set by hand.
  EXPECT_RAISES_MESSAGE(client.SetHeader("authorization", "Bearer x"),
                        msg::kHeaderAuthorizationWithCredentials);
  client.SetCredentials(nullptr, nullptr, 0);
  client.SetHeader("Authorization", "Bearer def");
  head = Call(client);
  EXPECT_NE(head.find("\r\nAuthorization: Bearer def\r\n"), std::string::npos) << head;
}

// Each UTF-8 form puts on the wire what its wide twin puts there, in the C
// locale, where the wide forms convert as UTF-8 too.
TEST_F(RequestTest, EachUTF8FormSendsWhatItsWideTwinSends) {
  const orvtest::ThreadLocale c("C");
  using Use = std::function<void(XMLRPCClient&)>;
  const auto call = [this](XMLRPCClient& client) { Call(client); };
  // The answer (an int) is no array and no string: what was sent counts.
  const auto ignoringAnswer = [](const std::function<void()>& send) {
    try {
      send();
    } catch (const orvan::COrvException&) {
    }
  };
  struct Row {
    const char* name;
    Use wide;
    Use utf8;
  };
  const std::vector<Row> rows = {
      {"credentials",
       [&](XMLRPCClient& client) {
         client.SetCredentials(L"\u00FCser", L"p\u00E4ss:\u6771", 1);
         call(client);
       },
       [&](XMLRPCClient& client) {
         client.SetCredentials(std::string("\xC3\xBCser"), std::string("p\xC3\xA4ss:\xE6\x9D\xB1"),
                               1);
         call(client);
       }},
      {"session token",
       [&](XMLRPCClient& client) {
         client.SetCredentials(nullptr, nullptr, 1);
         client.SetSessionToken(L"t\u00F6k-\u6771");
         call(client);
       },
       [&](XMLRPCClient& client) {
         client.SetCredentials(std::string(), std::string(), 1);
         client.SetSessionToken(std::string("t\xC3\xB6k-\xE6\x9D\xB1"));
         call(client);
       }},
      {"a batch's method names",
       [&](XMLRPCClient& client) {
         ignoringAnswer([&] {
           client.ExecuteMulticall({{L"n\u00F6pe-\u6771", {XMLRPCValue(1)}}, {L"status", {}}});
         });
       },
       [&](XMLRPCClient& client) {
         ignoringAnswer([&] {
           client.ExecuteMulticall(
               {{"n\xC3\xB6pe-\xE6\x9D\xB1", {XMLRPCValue(1)}}, {"status", {}}});
         });
       }},
      {"method help",
       [&](XMLRPCClient& client) { ignoringAnswer([&] { client.MethodHelp(L"h\u00E9lp"); }); },
       [&](XMLRPCClient& client) {
         ignoringAnswer([&] { client.MethodHelp(std::string("h\xC3\xA9lp")); });
       }},
      {"method signature", [&](XMLRPCClient& client) { client.MethodSignature(L"s\u00EFg"); },
       [&](XMLRPCClient& client) { client.MethodSignature(std::string("s\xC3\xAFg")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XMLRPCClient wide(Local());
    row.wide(wide);
    const std::string wideRequest = m_server.LastHead() + m_server.LastBody();
    XMLRPCClient utf8(Local());
    row.utf8(utf8);
    EXPECT_EQ(m_server.LastHead() + m_server.LastBody(), wideRequest);
  }
  // The credentials' bytes are UTF-8 on the wire: base64("üser:päss:東").
  XMLRPCClient client(Local());
  client.SetCredentials(std::string("\xC3\xBCser"), std::string("p\xC3\xA4ss:\xE6\x9D\xB1"), 1);
  EXPECT_NE(Call(client).find("\r\nAuthorization: Basic w7xzZXI6cMOkc3M65p2x\r\n"),
            std::string::npos);
}

// A UTF-8 credential that is not UTF-8, or that a NUL would cut short, is
// refused with its number and leaves the credentials as they were.
TEST_F(RequestTest, ARefusedUTF8CredentialChangesNothing) {
  XMLRPCClient client(Local());
  client.SetCredentials(L"user", L"pa:ss", 1);
  const std::string kept = "\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\n";
  struct Row {
    const char* name;
    std::function<void()> set;
    unsigned int id;
  };
  const std::vector<Row> rows = {
      {"user name not UTF-8",
       [&] { client.SetCredentials(std::string("\xC3("), std::string(), 0); },
       msg::kUserNameNotUTF8},
      {"user name with a NUL",
       [&] { client.SetCredentials(std::string("a\0b", 3), std::string(), 0); },
       msg::kUserNameNotUTF8},
      {"password not UTF-8 (a surrogate)",
       [&] { client.SetCredentials(std::string("u"), std::string("\xED\xA0\x80"), 0); },
       msg::kPasswordNotUTF8},
      {"password with a NUL",
       [&] { client.SetCredentials(std::string("u"), std::string("x\0", 2), 0); },
       msg::kPasswordNotUTF8},
      {"token not UTF-8", [&] { client.SetSessionToken(std::string("\xFF")); },
       msg::kSessionTokenNotUTF8},
      {"token with a NUL", [&] { client.SetSessionToken(std::string("\0t", 2)); },
       msg::kSessionTokenNotUTF8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_RAISES_MESSAGE(row.set(), row.id);
    const std::string head = Call(client);
    EXPECT_NE(head.find(kept), std::string::npos) << head;
  }
}

class ObserverTest : public RequestTest {
 protected:
  void Observe(XMLRPCClient& client) {
    client.SetExchangeObserver(
        [this](const XMLRPCExchange& exchange) { m_seen.push_back(exchange); });
  }
  std::vector<XMLRPCExchange> m_seen;
};

TEST_F(ObserverTest, SeesEachRequestAsSentWithItsSecretsMasked) {
  XMLRPCClient client(Local("/RPC2?k=1"));
  Observe(client);
  client.SetCredentials(L"user", L"secret", 1);
  client.SetHeader("X-Trace", "t");
  const std::string head = Call(client);
  ASSERT_EQ(m_seen.size(), 1u);
  const XMLRPCExchange& seen = m_seen[0];
  EXPECT_EQ(seen.requestLine, RequestLine(head));
  EXPECT_EQ(seen.requestLine, "POST /RPC2?k=1 HTTP/1.1");
  // What the server read, without the transport's Host and User-Agent, the
  // credential masked.
  Headers onTheWire = HeaderLines(head);
  onTheWire.erase(onTheWire.begin(), onTheWire.begin() + 2);
  for (auto& [name, value] : onTheWire) {
    if (name == "Authorization") {
      value = "Basic ********";
    }
  }
  EXPECT_EQ(seen.requestHeaders, onTheWire);
  EXPECT_EQ(seen.requestBody, m_server.LastBody());
  EXPECT_EQ(seen.statusCode, 200);
  const Headers answered = {{"Content-Type", "text/xml"},
                            {"Connection", "close"},
                            {"Content-Length", std::to_string(kFive.size())}};
  EXPECT_EQ(seen.responseHeaders, answered);
  EXPECT_EQ(seen.responseBody, kFive);

  client.SetSessionToken(L"t0ken");
  client.SetCredentials(nullptr, nullptr, 0);
  client.SetHeader("Authorization", "Bearer abc");
  client.SetCredentials(L"user", L"secret", 1);
  Call(client);
  ASSERT_EQ(m_seen.size(), 2u);
  for (const auto& [name, value] : m_seen[1].requestHeaders) {
    if (name == "Authorization") {
      EXPECT_EQ(value, "Session ********");
    }
    EXPECT_EQ(value.find("t0ken"), std::string::npos);
    EXPECT_EQ(value.find("abc"), std::string::npos);
  }
}

TEST_F(ObserverTest, SeesTheResponseHeadersWithTheCookiesMasked) {
  m_server.Reply(kOK +
                     "\r\nSet-Cookie: sid=s3cret; Path=/; HttpOnly\r\nset-cookie: s3cret\r\n"
                     "X-Note: sid=visible",
                 kFive);
  XMLRPCClient client(Local());
  Observe(client);
  Call(client);
  ASSERT_EQ(m_seen.size(), 1u);
  const Headers expected = {
      {"Content-Type", "text/xml"}, {"Set-Cookie", "sid=********"},
      {"set-cookie", "********"},   {"X-Note", "sid=visible"},
      {"Connection", "close"},      {"Content-Length", std::to_string(kFive.size())}};
  EXPECT_EQ(m_seen[0].responseHeaders, expected);
}

TEST_F(ObserverTest, SeesAHandSetAuthorizationMasked) {
  XMLRPCClient client(Local());
  Observe(client);
  client.SetHeader("Authorization", "Bearer abc");
  Call(client);
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_NE(std::find(m_seen[0].requestHeaders.begin(), m_seen[0].requestHeaders.end(),
                      std::make_pair(std::string("Authorization"), std::string("Bearer ********"))),
            m_seen[0].requestHeaders.end());
}

TEST_F(ObserverTest, SeesEveryRequestOnceAndFailuresToo) {
  XMLRPCClient client(Local());
  Observe(client);
  m_server.Reply(kOK,
                 "<methodResponse><params><param><value><array><data>"
                 "<value><array><data><value><int>5</int></value></data></array></value>"
                 "</data></array></value></param></params></methodResponse>");
  client.ExecuteMulticall({XMLRPCCall{L"a", {}}});
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_NE(m_seen[0].requestBody.find("system.multicall"), std::string::npos);

  m_server.Reply("HTTP/1.1 500 Internal Server Error", "oops");
  XMLRPCValue result(1);
  EXPECT_THROW(client.ExecuteRequest("m", result), orvan::COrvException);
  ASSERT_EQ(m_seen.size(), 2u);
  EXPECT_EQ(m_seen[1].statusCode, 500);
  EXPECT_EQ(m_seen[1].responseBody, "oops");

  // A port where nothing listens: the transport fails, and the observer
  // sees the request without a response.
  int port = 0;
  {
    orvtest::CannedHTTPServer probe;
    port = probe.Port();
  }
  XMLRPCClient nowhere("http://127.0.0.1:" + std::to_string(port));
  Observe(nowhere);
  const auto e =
      orvtest::CatchPointer<GenericException>([&] { nowhere.ExecuteRequest("m", result); });
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(m_seen.size(), 3u);
  EXPECT_EQ(m_seen[2].statusCode, 0);
  EXPECT_EQ(m_seen[2].requestLine, "POST /RPC2 HTTP/1.1");
  EXPECT_TRUE(m_seen[2].responseBody.empty());
}

TEST_F(ObserverTest, WhatTheObserverThrowsEndsTheCall) {
  XMLRPCClient client(Local());
  client.SetExchangeObserver([](const XMLRPCExchange&) { throw std::runtime_error("observer"); });
  XMLRPCValue result(1);
  EXPECT_THROW(client.ExecuteRequest("m", result), std::runtime_error);
  EXPECT_EQ(result, XMLRPCValue(1));
  // Also in place of a transport failure, whose exception is released
  // (the sanitizer runs find a leak otherwise).
  int port = 0;
  {
    orvtest::CannedHTTPServer probe;
    port = probe.Port();
  }
  XMLRPCClient nowhere("http://127.0.0.1:" + std::to_string(port));
  nowhere.SetExchangeObserver([](const XMLRPCExchange&) { throw std::runtime_error("observer"); });
  EXPECT_THROW(nowhere.ExecuteRequest("m", result), std::runtime_error);
  // An empty function removes the observer; the client goes on.
  client.SetExchangeObserver(nullptr);
  Call(client);
}

}  // namespace
