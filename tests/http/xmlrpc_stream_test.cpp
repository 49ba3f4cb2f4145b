// The XML-RPC client's streamed calls against a server of the tests' own
// that sends its body in chunks, each only once the client has handed out
// the values before it: the elements come out as they arrive and in order,
// and whatever ends a response after some of them ends the streamed call
// as it ends ExecuteRequest on the same response, fed or read whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestServer.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "http/HTTPClientSettings.h"
#include "xmlrpc/XMLRPCClient.h"

namespace {

using namespace Orv_Net_XMLRPC;
using orvtest::ServerConnection;
using orvtest::TestServer;

// A piece of the body, written once the client has handed out `after`
// values. The reader takes a tag that ends a piece only once a byte after
// it has come, so a piece that is to close an element goes on a little
// past its </value>.
struct Piece {
  // May hold several elements or only part of one, as pieces are cut where a test wants the client
  // to wait, not at element borders.
  std::string bytes;
  // Compared with the shared counter, not with this response's own count. 0 sends the piece at
  // once, and a number the client can't reach holds it back until the handler's time limit.
  int after = 0;
};

// Counts what the client handed out; the server's pieces wait for it.
using Counter = std::shared_ptr<std::atomic<int>>;

// Answers every request with pieces as chunks; cut: the connection closes
// after the last piece, before the body's end.
TestServer::Handler Pieces(std::vector<Piece> pieces, Counter handed, bool cut = false) {
  // The handler shares the counter with the test through the shared_ptr and never resets it. A
  // second request to the same server therefore starts from the count that the first one left.
  return [pieces = std::move(pieces), handed, cut](ServerConnection& connection) {
    while (connection.ReadRequest()) {
      if (!connection.Write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n")) {
        return;
      }
      for (const Piece& piece : pieces) {
        // Each piece gets its own limit of ten seconds. A client that hands nothing out still gets
        // the piece in the end, so the test fails on its expectations instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (handed->load() < piece.after && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A chunk opens with its length in hexadecimal: a piece of 129 bytes is announced as 81.
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.bytes.size());
        if (!connection.Write(size + piece.bytes + "\r\n")) {
          return;
        }
      }
      // Without the closing chunk of length zero the client can tell that the body is incomplete.
      if (cut) {
        connection.Close();
        return;
      }
      // The empty chunk completes the body and leaves the connection open, so the loop can answer
      // another request on it.
      if (!connection.Write("0\r\n\r\n")) {
        return;
      }
    }
  };
}

// Leaves the data element open. Tests append value elements and then kArrayEnd, or stop short of
// it to end the response in the middle.
const std::string kArrayStart =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data>";
const std::string kArrayEnd = "</data></array></value></param></params></methodResponse>";
// Outcome turns this into "fault 4 late".
const std::string kFault =
    "<fault><value><struct><member><name>faultCode</name><value><int>4</int></value></member>"
    "<member><name>faultString</name><value>late</value></member></struct></value></fault>";

std::string Int(int number) {
  return "<value><i4>" + std::to_string(number) + "</i4></value>";
}

// What a call ended in: "ok", or its exception's kind, number and text.
template <typename Call>
std::string Outcome(Call&& call) {
  // Handlers are tried from top to bottom, so the fault is matched before COrvException and
  // std::exception takes only what the others leave. The text must come out the same for equal
  // failures, as tests compare two calls by it.
  try {
    call();
    return "ok";
  } catch (GenericException* e) {
    // The exception is thrown as a pointer and the catcher must release it, so the text is built
    // before Delete.
    std::string text = "transport " + std::to_string(e->GetMessageId()) + " cause " +
                       std::to_string(static_cast<int>(e->GetCause()));
    e->Delete();
    return text;
  } catch (const XMLRPCFault& fault) {
    return "fault " + std::to_string(fault.GetFaultCode()) + " " + fault.GetMessageUTF8();
  } catch (const orvan::COrvException& e) {
    return std::to_string(e.GetMessageId()) + " " + e.GetMessageUTF8();
  } catch (const std::exception& e) {
    return std::string("std ") + e.what();
  }
}

std::string URL(const TestServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.Port()) + "/RPC2";
}

struct StreamRow {
  const char* name;
  std::vector<Piece> pieces;
  bool cut;
  std::vector<int> handed;        // the elements handed out, in order
  // Matched as a prefix. The space after a bare number such as "12816 " keeps a longer number from
  // matching.
  const char* outcome;            // how the outcome begins; ExecuteRequest's is the same
  std::size_t responseLimit = 0;  // 0: the default
};

TEST(StreamedCallTest, EndsAsTheWholeCallEndsAfterTheElementsBefore) {
  // Closes a value that the piece before it has opened. It is 4025 bytes long, while the first
  // piece of its row has 129 (72 for kArrayStart, 25 for each Int and 7 for the open tag), so a
  // limit of 1000 is passed only after both elements were handed out.
  const std::string padding = "<string>" + std::string(4000, 'x') + "</string></value>";
  // In the first row, element 1 is complete and followed by a byte, so it is handed out and the
  // count of 1 releases the second piece. That piece completes element 2, and the count of 2
  // releases the third. In the cut row the last piece completes element 3 and opens another value,
  // so three elements arrive before the connection closes. In the row with the failing value, the
  // good element 4 behind it must not be handed out.
  const std::vector<StreamRow> rows = {
      {"whole",
       {{kArrayStart + Int(1) + "<value>", 0},
        {"<i4>2</i4></value><value>", 1},
        {"<i4>3</i4></value>" + kArrayEnd, 2}},
       false,
       {1, 2, 3},
       "ok"},
      {"a fault after them",
       {{kArrayStart + Int(1) + Int(2) + "</data>", 0},
        {"</array></value></param></params>" + kFault + "</methodResponse>", 2}},
       false,
       {1, 2},
       "fault 4 late"},
      {"a cut connection",
       {{kArrayStart + Int(1) + Int(2) + "<value>", 0}, {"<i4>3</i4></value><value>", 2}},
       true,
       {1, 2, 3},
       "transport 12811"},
      {"a syntax error",
       {{kArrayStart + Int(1) + Int(2) + "<value>", 0}, {"<x</value>" + kArrayEnd, 2}},
       false,
       {1, 2},
       "12816 "},
      {"a value that fails",
       {{kArrayStart + Int(1) + Int(2) + "<value>", 0},
        {"<i4>x</i4></value>" + Int(4) + kArrayEnd, 2}},
       false,
       {1, 2},
       "13006 "},
      {"the response limit",
       {{kArrayStart + Int(1) + Int(2) + "<value>", 0}, {padding + kArrayEnd, 2}},
       false,
       {1, 2},
       "transport 12811",
       1000},
  };
  for (const StreamRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row needs a counter of its own starting at 0, or its later pieces would go out without
    // waiting.
    const Counter handed = std::make_shared<std::atomic<int>>(0);
    TestServer server(Pieces(row.pieces, handed, row.cut));
    XMLRPCClient client(URL(server));
    if (row.responseLimit != 0) {
      // Changes a copy of the client's settings and sets it back, so everything but the limit
      // stays as it was.
      Orv_Net_HTTP::HTTPClientSettings settings = client.GetClientSettings();
      settings.responseLimit = row.responseLimit;
      client.SetClientSettings(settings);
    }
    std::vector<int> elements;
    // The element is recorded before the counter goes up, since the increment is what lets the
    // server send on. If the client held elements back until the body's end, the pieces would
    // leave only at their time limits.
    const std::string streamed = Outcome([&] {
      client.StreamElements("list", {}, [&](XMLRPCValue&& element) {
        elements.push_back(element.AsInt());
        ++*handed;
      });
    });
    EXPECT_EQ(elements, row.handed);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(streamed.rfind(row.outcome, 0), 0u) << streamed;
    // The same response read whole: the pieces no longer wait. Chunked, it
    // is fed to the reader as it arrives; with its length, read whole.
    handed->store(1000);
    XMLRPCValue result;
    // Compared in full and not by prefix: kind, number and text must all equal those of the
    // streamed call.
    EXPECT_EQ(Outcome([&] { client.ExecuteRequest("list", {}, result); }), streamed);
    // A cut has no counterpart here, because this reply is built from the complete body.
    if (!row.cut) {
      std::string body;
      for (const Piece& piece : row.pieces) {
        body += piece.bytes;
      }
      TestServer whole(orvtest::Answer(orvtest::Reply(200, body, "Content-Type: text/xml\r\n")));
      XMLRPCClient wholeClient(URL(whole));
      // Carries the response limit over, so that its row fails here too.
      wholeClient.SetClientSettings(client.GetClientSettings());
      EXPECT_EQ(Outcome([&] { wholeClient.ExecuteRequest("list", {}, result); }), streamed);
    }
  }
}

TEST(StreamedCallTest, ASilenceAfterSomeElementsEndsTheCall) {
  const Counter handed = std::make_shared<std::atomic<int>>(0);
  // Only two elements can be handed out before the second piece, so its 1000 is out of reach and
  // the server stays silent.
  TestServer server(Pieces(
      {{kArrayStart + Int(1) + Int(2) + "<value>", 0}, {"<i4>3</i4></value>" + kArrayEnd, 1000}},
      handed));
  XMLRPCClient client(URL(server));
  Orv_Net_HTTP::HTTPClientSettings settings = client.GetClientSettings();
  // Far below the ten seconds the server waits, so the client gives up first.
  settings.idleTimeout = std::chrono::milliseconds(300);
  client.SetClientSettings(settings);
  std::vector<int> elements;
  // The number is the one a cut connection gives; the cause is what tells the time-out apart.
  EXPECT_EQ(Outcome([&] {
              client.StreamElements("list", {}, [&](XMLRPCValue&& element) {
                elements.push_back(element.AsInt());
                ++*handed;
              });
            }),
            "transport 12811 cause " +
                std::to_string(static_cast<int>(GenericException::Cause::IdleTimeout)));
  EXPECT_EQ(elements, (std::vector<int>{1, 2}));
  // Releases the handler, which would otherwise wait on until its own time limit.
  handed->store(1000);
}

TEST(StreamedCallTest, WhatTheFunctionThrowsStopsTheCallAndTheConnectionGoes) {
  const Counter handed = std::make_shared<std::atomic<int>>(0);
  // The second piece waits for three values, but the function counts only the first. The response
  // is thus still unfinished when the exception is thrown.
  TestServer server(Pieces(
      {{kArrayStart + Int(1) + Int(2) + "<value>", 0}, {"<i4>3</i4></value>" + kArrayEnd, 3}},
      handed));
  XMLRPCClient client(URL(server));
  EXPECT_EQ(Outcome([&] {
              client.StreamElements("list", {}, [&](XMLRPCValue&& element) {
                // Throws before the increment, so the second element is handed out but not counted
                // and the counter stays at 1.
                if (element.AsInt() == 2) {
                  throw std::runtime_error("enough");
                }
                ++*handed;
              });
            }),
            "std enough");
  EXPECT_EQ(handed->load(), 1);
  handed->store(1000);
  XMLRPCValue result;
  // The same client must stay usable after the exception. The counter now lets every piece
  // through, so the whole array of three is read.
  client.ExecuteRequest("list", {}, result);
  EXPECT_EQ(result.Length(), 3u);
  // One connection for each call: the first still had the rest of the abandoned response to come,
  // and reusing it would have mixed that into the second answer.
  EXPECT_EQ(server.ConnectionsAccepted(), 2);
}

TEST(StreamedCallTest, MembersComeAsTheyCameDuplicatesIncluded) {
  const Counter handed = std::make_shared<std::atomic<int>>(0);
  const auto member = [](const char* name, int number) {
    return std::string("<member><name>") + name + "</name>" + Int(number) + "</member>";
  };
  // The first piece ends inside the third member, whose name arrives only after the two before it
  // were handed out.
  TestServer server(Pieces(
      {{"<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>" + member("b", 1) +
            member("a", 2) + "<member>",
        0},
       {"<name>b</name>" + Int(3) + "</member></struct></value></param></params></methodResponse>",
        2}},
      handed));
  XMLRPCClient client(URL(server));
  // A vector of pairs keeps both the order and the second "b", which a map would lose.
  std::vector<std::pair<std::string, int>> members;
  client.StreamMembers("get", {}, [&](std::string&& name, XMLRPCValue&& value) {
    members.emplace_back(std::move(name), value.AsInt());
    ++*handed;
  });
  const std::vector<std::pair<std::string, int>> expected = {{"b", 1}, {"a", 2}, {"b", 3}};
  EXPECT_EQ(members, expected);

  // A struct where an array was asked for fails at its first member.
  handed->store(1000);
  // Must stay 0: the call is refused before any value reaches the function.
  int elements = 0;
  EXPECT_EQ(Outcome([&] { client.StreamElements("get", {}, [&](XMLRPCValue&&) { ++elements; }); }),
            "13245 The result of the streamed call is no array but struct.");
  EXPECT_EQ(elements, 0);
}

TEST(StreamedCallTest, AResultOfAnotherKindIsRefused) {
  const Counter handed = std::make_shared<std::atomic<int>>(0);
  // A single int is neither array nor struct, so one response serves to test both refusals.
  TestServer server(Pieces({{"<?xml version=\"1.0\"?><methodResponse><params><param>" + Int(5) +
                                 "</param></params></methodResponse>",
                             0}},
                           handed));
  XMLRPCClient client(URL(server));
  EXPECT_EQ(Outcome([&] { client.StreamElements("get", {}, [](XMLRPCValue&&) {}); }),
            "13245 The result of the streamed call is no array but int 5.");
  EXPECT_EQ(Outcome([&] { client.StreamMembers("get", {}, [](std::string&&, XMLRPCValue&&) {}); }),
            "13246 The result of the streamed call is no struct but int 5.");
}

struct Entry {
  int id = 0;
  std::string name;
};
// Stream<Entry> fills the fields named here from the struct members of the same names.
ORVNET_XMLRPC_STRUCT(Entry, id, name)

TEST(StreamedCallTest, TypedElementsConvertAsTheyArrive) {
  const Counter handed = std::make_shared<std::atomic<int>>(1000);
  const auto entry = [](const std::string& id, const char* name) {
    return "<value><struct><member><name>id</name><value><int>" + id +
           "</int></value></member><member><name>name</name><value>" + name +
           "</value></member></struct></value>";
  };
  // The third element's id is the string "x" where an int is needed. It comes last, so the two
  // good entries before it show that conversion goes element by element.
  TestServer server(Pieces({{kArrayStart + entry("1", "a") + entry("2", "b") +
                                 "<value><struct><member><name>id</name><value>x</value>"
                                 "</member></struct></value>" +
                                 kArrayEnd,
                             0}},
                           handed));
  XMLRPCClient client(URL(server));
  std::vector<std::string> names;
  try {
    client.Stream<Entry>("list", [&](Entry&& e) { names.push_back(e.name); });
    ADD_FAILURE() << "the third element converted";
  } catch (const XMLRPCError& e) {
    // The path counts from zero, so the third element is result[2], and it goes on to the member
    // that failed.
    EXPECT_EQ(e.GetPath(), "result[2].id");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  // The caller's own exception passes as it is.
  EXPECT_EQ(Outcome([&] {
              client.Stream<Entry>("list", [](Entry&&) { throw std::runtime_error("mine"); });
            }),
            "std mine");
}

// The results of a multicall, each as "value <int>", "array <length>" or
// "fault <code>".
std::string Describe(const XMLRPCCallResult& result) {
  // Checked first, so the value is read only when the result is no fault.
  if (result.isFault) {
    return "fault " + std::to_string(result.faultCode);
  }
  if (result.value.IsArray()) {
    return "array " + std::to_string(result.value.Length());
  }
  return "value " + std::to_string(result.value.AsInt());
}

TEST(StreamedCallTest, MulticallResultsInEitherForm) {
  const std::string faultStruct =
      "<value><struct><member><name>faultCode</name><value><int>9</int></value></member>"
      "<member><name>faultString</name><value>no</value></member></struct></value>";
  // The standard form puts each result into an array of one element, while the bare form sends the
  // value itself.
  const auto wrapped = [](int number) {
    return "<value><array><data>" + Int(number) + "</data></array></value>";
  };
  struct Row {
    const char* name;
    std::string results;
    MulticallForm form;
    std::vector<std::string> handed;
    const char* outcome;
  };
  // With kDetect a leading wrapped result settles on the standard form, so a bare value after it
  // fails with 13205. A leading fault fits both forms and leaves the wrapped results after it to
  // be unwrapped. A leading bare value settles on the bare form, in which a wrapped 2 is simply an
  // array of length 1. The last two rows answer three calls with four results and with two: what
  // matches a call is handed out before the call fails.
  const std::vector<Row> rows = {
      {"standard, found",
       faultStruct + wrapped(1) + wrapped(2),
       MulticallForm::kDetect,
       {"fault 9", "value 1", "value 2"},
       "ok"},
      {"bare, found",
       Int(1) + wrapped(2) + faultStruct,
       MulticallForm::kDetect,
       {"value 1", "array 1", "fault 9"},
       "ok"},
      {"bare, named",
       wrapped(1) + Int(2) + wrapped(3),
       MulticallForm::kBare,
       {"array 1", "value 2", "array 1"},
       "ok"},
      {"standard, found, then bare",
       wrapped(1) + Int(2) + wrapped(3),
       MulticallForm::kDetect,
       {"value 1"},
       "13205 "},
      {"more results than calls",
       wrapped(1) + wrapped(2) + wrapped(3) + wrapped(4),
       MulticallForm::kDetect,
       {"value 1", "value 2", "value 3"},
       "12816 "},
      {"fewer results than calls",
       wrapped(1) + wrapped(2),
       MulticallForm::kDetect,
       {"value 1", "value 2"},
       "12816 "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Counter handed = std::make_shared<std::atomic<int>>(0);
    TestServer server(Pieces({{kArrayStart + row.results + kArrayEnd, 0}}, handed));
    XMLRPCClient client(URL(server));
    std::vector<std::string> results;
    // The server ignores the method names; only the number of calls matters, as the results are
    // checked against it.
    const std::vector<XMLRPCCall> calls = {{"a", {}}, {"b", {}}, {"c", {}}};
    EXPECT_EQ(Outcome([&] {
                client.StreamMulticall(
                    calls, [&](XMLRPCCallResult&& result) { results.push_back(Describe(result)); },
                    row.form);
              }).rfind(row.outcome, 0),
              0u);
    EXPECT_EQ(results, row.handed);
  }
}

}  // namespace
