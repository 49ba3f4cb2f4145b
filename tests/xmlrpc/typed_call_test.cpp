// Typed calls against Python's xmlrpc.server (the example server) and a
// server of canned bytes: results bound to structs, a batch that mixes a
// struct and a vector, and every kind of failure caught both as
// std::exception and as XMLRPCError, with its kind, number and path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CannedHTTPServer.h"
#include "LoopbackPort.h"
#include "ServerProcess.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCTyped.h"

using Orv_Net_XMLRPC::TypedMulticall;
using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCError;
using Orv_Net_XMLRPC::XMLRPCValue;
using Kind = XMLRPCError::Kind;

namespace supervisor {

struct State {
  int statecode = 0;
  std::string statename;
};
ORVNET_XMLRPC_STRUCT(State, statecode, statename)

struct ProcessInfo {
  std::string name;
  std::string statename;
  int pid = 0;
  std::optional<std::string> spawnerr;  // the example server sends none
};
ORVNET_XMLRPC_STRUCT(ProcessInfo, name, statename, pid, spawnerr)

struct Everything {
  int i = 0;
  bool boolean = false;
  std::string string;
  double d = 0;
  std::chrono::system_clock::time_point dateTime;
  std::vector<std::uint8_t> base64;
  std::map<std::string, int> point;
  std::vector<XMLRPCValue> array;
};

// Member names that are no C++ names: a conversion pair of its own.
void from_xmlrpc(const XMLRPCValue& value, Everything& all) {
  // Ties each response name to its C++ member: "int" goes to i, "double" to d, "struct" to point.
  // The function sits in Everything's namespace, where argument-dependent lookup finds it.
  Orv_Net_XMLRPC::typed::StructReader reader(value);
  reader.Get("int", all.i);
  reader.Get("boolean", all.boolean);
  reader.Get("string", all.string);
  reader.Get("double", all.d);
  reader.Get("dateTime", all.dateTime);
  reader.Get("base64", all.base64);
  reader.Get("struct", all.point);
  reader.Get("array", all.array);
}

}  // namespace supervisor

namespace {

// Returns only once the server has printed its port, so a client can connect straight away; throws
// if it does not start.
std::unique_ptr<orvtest::ServerProcess> StartExampleServer() {
  return std::make_unique<orvtest::ServerProcess>(std::vector<std::string>{
      ORVNET_PYTHON, ORVNET_TEST_DATA_DIR "/../examples/server/xmlrpc_server.py"});
}

std::string URL(int port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/RPC2";
}

// One server process serves the whole suite, while each test gets a fresh client, so settings
// changed in one test do not reach the next.
class TypedCallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = StartExampleServer().release(); }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  // Reads s_server when the fixture is built, which works because SetUpTestSuite runs before the
  // first fixture object exists.
  XMLRPCClient m_client{URL(s_server->Port())};
  static orvtest::ServerProcess* s_server;
};

orvtest::ServerProcess* TypedCallTest::s_server = nullptr;

TEST_F(TypedCallTest, ArgumentsAndResultsConvert) {
  EXPECT_EQ(m_client.Call<int>("add", 2, 3), 5);
  EXPECT_EQ(m_client.Call<double>("add", 2, 0.5), 2.5);
  EXPECT_EQ(m_client.Call("add", 2, 3).AsInt(), 5);  // XMLRPCValue by default
  const std::vector<int> numbers = {1, 2, 3};
  EXPECT_EQ(m_client.Call<std::vector<int>>("echo", numbers), numbers);
  // The markup characters must be escaped on the way out and restored on the way back to compare
  // equal.
  EXPECT_EQ(m_client.Call<std::string>("echo", "<b>plain</b>"), "<b>plain</b>");
  const supervisor::State state = m_client.Call<supervisor::State>("supervisor.getState");
  EXPECT_EQ(state.statename, "RUNNING");
  const auto all =
      m_client.Call<std::vector<supervisor::ProcessInfo>>("supervisor.getAllProcessInfo");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].pid, 4711);
  EXPECT_EQ(all[2].statename, "STOPPED");
  // A member absent from the response leaves the optional empty instead of failing the conversion.
  EXPECT_EQ(all[2].spawnerr, std::nullopt);
  // A struct sent and read back.
  const auto back = m_client.Call<supervisor::ProcessInfo>(
      "echo", supervisor::ProcessInfo{"web", "RUNNING", 7, std::string("none")});
  EXPECT_EQ(back.spawnerr, "none");
  const supervisor::Everything every = m_client.Call<supervisor::Everything>("everything");
  // 900684535 s after the epoch is 1998-07-17 14:08:55 UTC.
  EXPECT_EQ(every.dateTime, std::chrono::system_clock::time_point(std::chrono::seconds(900684535)));
  EXPECT_EQ(every.base64, (std::vector<std::uint8_t>{'H', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(every.point.at("y"), -2);
}

// Add returns a handle that can be read after Execute. A failed entry does not make Execute throw:
// its error waits in its own handle until Get, so the two good results stay readable beside a
// fault and a failed conversion.
TEST_F(TypedCallTest, ABatchMixesAStructAndAVectorAndKeepsEachFault) {
  TypedMulticall batch;
  auto state = batch.Add<supervisor::State>("supervisor.getState");
  auto all = batch.Add<std::vector<supervisor::ProcessInfo>>("supervisor.getAllProcessInfo");
  auto fault = batch.Add<int>("fail", 7, "boom");
  auto wrong = batch.Add<int>("echo", "abc");
  m_client.Execute(batch);
  EXPECT_EQ(state.Get().statename, "RUNNING");
  EXPECT_EQ(all.Get().at(1).name, "worker");
  EXPECT_TRUE(fault.IsFault());
  try {
    fault.Get();
    ADD_FAILURE() << "no fault";
  } catch (const XMLRPCError& e) {
    EXPECT_EQ(e.GetKind(), Kind::Fault);
    EXPECT_EQ(e.GetFaultCode().AsInt(), 7);
    EXPECT_EQ(e.GetFaultString(), "boom");
  }
  // The call itself succeeds and echoes "abc"; only turning that into an int fails. The path
  // starts at this entry's own result and carries no batch index.
  try {
    wrong.Get();
    ADD_FAILURE() << "no error";
  } catch (const XMLRPCError& e) {
    EXPECT_EQ(e.GetPath(), "result");
  }
}

// One way to fail and what the error must report. raise runs later, inside the loop, so whatever
// it captures by reference must outlive the rows. path stays empty for failures not tied to a
// place in a value.
struct FailureRow {
  const char* name;
  std::function<void()> raise;
  Kind kind;
  unsigned int id;
  const char* path = "";
};

// Every kind of failure, caught as std::exception and as XMLRPCError. The
// transport's row is also the one that would leak, under the
// AddressSanitizer, if the GenericException were not released.
TEST_F(TypedCallTest, EveryFailureIsAnXMLRPCError) {
  // Declared ahead of the rows because their lambdas hold references to it and to canned until the
  // loop ends.
  const orvtest::LoopbackPort refusing(false);
  orvtest::CannedHTTPServer canned;
  const std::string cannedURL = URL(canned.Port());
  const FailureRow rows[] = {
      {"no connection", [&] { XMLRPCClient(URL(refusing.Port())).Call<int>("add", 1, 2); },
       Kind::Transport, 12811},
      {"an HTTP status",
       [&] {
         // Set inside the lambda because two rows share the canned server, so each must install
         // its reply just before its call. The head has no final line break, as Reply adds it.
         canned.Reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"",
                      "no entry");
         XMLRPCClient(cannedURL).Call<int>("add", 1, 2);
       },
       Kind::HTTPStatus, 12858},
      {"a fault", [&] { m_client.Call<int>("fail", 42, "no such thing"); }, Kind::Fault, 13307},
      {"an unreadable response",
       [&] {
         // The status is 200, so the failure has to come from the body, which is not an XML-RPC
         // response.
         canned.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/xml", "<html>proxy</html>");
         XMLRPCClient(cannedURL).Call<int>("add", 1, 2);
       },
       Kind::Response, 12816},
      {"a result of another kind", [&] { m_client.Call<int>("echo", "abc"); }, Kind::Conversion,
       13300, "result"},
      {"a parameter that cannot be sent",
       [&] {
         // The path counts from zero: params[0] is the vector, the only argument, and [1] is its
         // empty optional.
         m_client.Call<int>("echo", std::vector<std::optional<int>>{1, std::nullopt});
       },
       Kind::Conversion, 13305, "params[0][1]"},
      {"a parameter that XML cannot carry", [&] { m_client.Call<int>("echo", "\x01"); },
       Kind::Conversion, 13030},
      {"a batch read before it ran",
       [&] {
         // The batch is never passed to Execute, so the handle has no result to give.
         TypedMulticall batch;
         batch.Add<int>("add", 1, 2).Get();
       },
       Kind::Setting, 13308},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.raise();
      ADD_FAILURE() << "nothing was raised";
    } catch (const std::exception& e) {
      // Caught by the base class first, as a caller knowing only std::exception would; the cast
      // then shows that the same object is an XMLRPCError. The ASSERT leaves the whole test, so
      // later rows are not run if it fails.
      const auto* typed = dynamic_cast<const XMLRPCError*>(&e);
      ASSERT_NE(typed, nullptr) << "raised as " << e.what();
      EXPECT_EQ(typed->GetKind(), row.kind);
      EXPECT_EQ(typed->GetMessageId(), row.id);
      EXPECT_EQ(typed->GetPath(), row.path);
      // rfind with position 0 can match only at the start, so this checks that what() begins with,
      // for example, "error 13307: ".
      EXPECT_EQ(std::string(e.what()).rfind("error " + std::to_string(row.id) + ": ", 0), 0u)
          << e.what();
      // The cause, the status with its body, and the fault details are checked only for the kind
      // of failure that each belongs to.
      if (row.kind == Kind::Transport) {
        EXPECT_EQ(typed->GetCause(), GenericException::Cause::Connect);
      }
      if (row.kind == Kind::HTTPStatus) {
        EXPECT_EQ(typed->GetStatus(), 401);
        EXPECT_EQ(typed->GetBody(), "no entry");
      }
      if (row.kind == Kind::Fault) {
        EXPECT_EQ(typed->GetFaultCode().AsInt(), 42);
        EXPECT_EQ(typed->GetFaultString(), "no such thing");
        EXPECT_STREQ(e.what(), "error 13307: The server answered with fault 42: no such thing");
      }
    }
  }
}

// The same call passes with default settings in the first test, so the error comes from the strict
// setting: the server sends members that ProcessInfo does not list. Conversion stops at the first
// array element, hence result[0].
TEST_F(TypedCallTest, UnknownMembersAreAnErrorWhenTheSettingSaysSo) {
  Orv_Net_XMLRPC::XMLRPCConversionSettings strict;
  strict.unknownMembersAreErrors = true;
  m_client.SetConversionSettings(strict);
  try {
    m_client.Call<std::vector<supervisor::ProcessInfo>>("supervisor.getAllProcessInfo");
    ADD_FAILURE() << "no error";
  } catch (const XMLRPCError& e) {
    EXPECT_EQ(e.GetMessageId(), 13303u);
    EXPECT_EQ(e.GetPath(), "result[0]");
  }
  // Still strict, on the same client: State lists every member the server sends, so it converts,
  // and the earlier failure has not spoiled the client.
  EXPECT_EQ(m_client.Call<supervisor::State>("supervisor.getState").statecode, 1);
}

}  // namespace
