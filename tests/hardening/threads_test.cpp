// Distinct clients and distinct values share nothing: several threads at
// once, each with its own locale, client and values, make calls, receive
// faults and HTTP errors, fail to connect and misuse values, and each gets
// exactly its own results and messages (so that the message lookup, the
// formatting and the code-page conversions run concurrently). Run also
// under ThreadSanitizer, which must report nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClientFailures.h"
#include "RpcServer.h"
#include "ThreadLocale.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "frame/ErrorReporting.h"
#include "platform/CException.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCValue;

constexpr int kThreads = 8;
constexpr int kRounds = 100;

// "thread.fault" answers with a fault whose faultString is the call's
// string parameter; everything else goes by the failure rows.
orvtest::Reply Answer(const std::string& body) {
  const orvtest::RpcRequest request = orvtest::ParseRpcRequest(body);
  if (request.methodName == "thread.fault") {
    return orvtest::HTTPReply(
        200, "<methodResponse><fault><value><struct><member><name>faultString</name><value>" +
                 request.firstParam +
                 "</value></member></struct></value></fault></methodResponse>");
  }
  return orvtest::AnswerByRow(body);
}

// A port on which nothing listens.
int ClosedPort() {
  orvtest::RpcServer server(orvtest::AnswerByRow);
  return server.Port();
}

XMLRPCValue OwnValue(int thread, int round) {
  XMLRPCValue value;
  value["thread"] = XMLRPCValue(thread);
  value["round"] = XMLRPCValue(round);
  value["name"] = XMLRPCValue(("worker " + std::to_string(thread)).c_str());
  struct tm when = {};
  when.tm_year = 100 + thread;
  when.tm_mon = round % 12;
  when.tm_mday = 1 + round % 28;
  when.tm_wday = when.tm_yday = when.tm_isdst = -1;  // as reading leaves them
  value["when"] = XMLRPCValue(when);
  const std::vector<unsigned char> bytes(static_cast<std::size_t>(thread + round), 0xA5);
  value["bytes"] = XMLRPCValue(bytes);
  value["list"].AddElement(XMLRPCValue(thread * 0.5));
  return value;
}

// One thread's work; the failures it saw, empty when none.
std::vector<std::string> Work(int thread, int port, int closedPort) {
  std::vector<std::string> failures;
  auto fail = [&](const std::string& what) {
    if (failures.size() < 10) {
      failures.push_back("thread " + std::to_string(thread) + ": " + what);
    }
  };
  const orvtest::ThreadLocale locale(thread % 2 == 0 ? "C.UTF-8" : "de_DE.UTF-8");
  XMLRPCClient client(L"127.0.0.1", port, L"/RPC2", false);
  XMLRPCClient unreachable(L"127.0.0.1", closedPort, L"/RPC2", false);
  const auto& rows = orvtest::FailureRows();

  for (int round = 0; round < kRounds; ++round) {
    const XMLRPCValue own = OwnValue(thread, round);
    XMLRPCValue result;
    client.ExecuteRequest(L"row.ok", {own}, result);
    if (!(result == own)) {
      fail("the echo is not the thread's own value");
    }

    // A fault with the thread's own text, outside ASCII, through the
    // thread's code page.
    const std::string faultText = "Fehler \xC3\xA4 " + std::to_string(thread);
    const std::wstring expectedFault = L"Fehler \u00e4 " + std::to_wstring(thread);
    try {
      client.ExecuteRequest(L"thread.fault", {XMLRPCValue(faultText.c_str())}, result);
      fail("no fault");
    } catch (const orvan::COrvException& e) {
      if (e.GetMessage() != expectedFault) {
        fail("another fault text");
      }
    }

    for (const char* name : {"http-404", "fault-not-struct", "truncated-xml", "reset-mid-body"}) {
      for (const orvtest::FailureRow& row : rows) {
        if (std::string(row.name) == name) {
          const std::string failure = orvtest::CallRow(client, row, own);
          if (!failure.empty()) {
            fail(failure);
          }
        }
      }
    }

    const std::string refused = orvtest::CallRefused(unreachable);
    if (!refused.empty()) {
      fail(refused);
    }

    // Misused values raise their own messages.
    XMLRPCValue number(thread);
    try {
      static_cast<void>(static_cast<std::string&>(number));
      fail("a number converted to a string");
    } catch (const orvan::COrvException& e) {
      if (e.GetMessage() != orvan::LoadMessageText(12596)) {
        fail("another message for a number read as a string");
      }
    }
    try {
      number.FromXML("<int>1</in");
      fail("a broken text was read");
    } catch (const orvan::COrvException& e) {
      if (e.GetMessageId() != 12814 || !(number == thread)) {
        fail("a broken text raised another message or changed the value");
      }
    }
  }
  return failures;
}

TEST(ThreadsTest, DistinctClientsAndValuesOnManyThreadsAreIndependent) {
  orvtest::RpcServer server(Answer);
  const int closedPort = ClosedPort();
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      try {
        failures[t] = Work(t, server.Port(), closedPort);
      } catch (const orvan::COrvException& e) {
        failures[t].push_back("thread " + std::to_string(t) + ": unexpected message");
      } catch (GenericException* e) {
        e->Delete();
        failures[t].push_back("thread " + std::to_string(t) + ": unexpected transport error");
      } catch (CException* e) {
        e->Delete();
        failures[t].push_back("thread " + std::to_string(t) + ": unexpected platform exception");
      } catch (const std::exception& e) {
        failures[t].push_back("thread " + std::to_string(t) + ": " + e.what());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const auto& list : failures) {
    for (const std::string& failure : list) {
      ADD_FAILURE() << failure;
    }
  }
}

}  // namespace
