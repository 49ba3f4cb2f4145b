// The XML-RPC client's retries against servers of the tests' own on
// 127.0.0.1: which failures are tried again, with and without the call
// marked idempotent, how often the server then receives the call, what the
// exchange observer sees, and the waits between tries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackPort.h"
#include "TestServer.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "http/HTTPClientSettings.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/client/Retry.h"

namespace {

using namespace Orv_Net_XMLRPC;
using orvtest::Reply;
using orvtest::ServerConnection;
using orvtest::TestServer;
using Cause = GenericException::Cause;
using std::chrono::milliseconds;

// What the server does with one request.
enum class Step {
  kAnswer,     // a value
  kFault,      // a fault
  kStatus500,  // statuses without a value
  kStatus502,
  kStatus503,
  kStatus503After1,    // 503 with Retry-After: 1
  kStatus503After120,  // 503 with Retry-After: 120
  kStatus504,
  kReset,            // resets the connection without an answer
  kCloseUnanswered,  // closes the connection without an answer
  kSilent,           // says nothing until the client gives up
};

const std::string kValue =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><int>7</int></value></param>"
    "</params></methodResponse>";
const std::string kFault =
    "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name>"
    "<value><int>4</int></value></member><member><name>faultString</name><value>no</value>"
    "</member></struct></value></fault></methodResponse>";

// Serves steps in order, one per request received on any connection, and
// answers with a value once they run out; received counts the requests.
TestServer::Handler Scripted(std::vector<Step> steps, std::shared_ptr<std::atomic<int>> received) {
  return [steps, received](ServerConnection& connection) {
    while (connection.ReadRequest()) {
      const auto index = static_cast<std::size_t>((*received)++);
      const Step step = index < steps.size() ? steps[index] : Step::kAnswer;
      std::string reply;
      switch (step) {
        case Step::kAnswer:
          reply = Reply(200, kValue, "Content-Type: text/xml\r\n");
          break;
        case Step::kFault:
          reply = Reply(200, kFault, "Content-Type: text/xml\r\n");
          break;
        case Step::kStatus500:
          reply = Reply(500, "broken");
          break;
        case Step::kStatus502:
          reply = Reply(502, "bad gateway");
          break;
        case Step::kStatus503:
          reply = Reply(503, "busy");
          break;
        case Step::kStatus503After1:
          reply = Reply(503, "busy", "Retry-After: 1\r\n");
          break;
        case Step::kStatus503After120:
          reply = Reply(503, "busy", "Retry-After: 120\r\n");
          break;
        case Step::kStatus504:
          reply = Reply(504, "gateway time-out");
          break;
        case Step::kReset:
          connection.Reset();
          return;
        case Step::kCloseUnanswered:
          connection.Close();
          return;
        case Step::kSilent:
          connection.WaitForClientClose();
          return;
      }
      if (!connection.Write(reply)) {
        return;
      }
    }
  };
}

// What a call ended in: its value, or its error's number, cause and status.
struct Outcome {
  bool succeeded = false;
  unsigned int messageId = 0;
  Cause cause = Cause::None;
  int status = 0;
  bool fault = false;
};

Outcome Call(XMLRPCClient& client, const XMLRPCRetryPolicy* retry) {
  Outcome outcome;
  XMLRPCValue result;
  try {
    if (retry != nullptr) {
      client.ExecuteRequest(std::string("m"), {}, result, *retry);
    } else {
      client.ExecuteRequest(std::string("m"), {}, result);
    }
    outcome.succeeded = result.GetType() == XMLRPCValue::TypeInt && static_cast<int>(result) == 7;
  } catch (GenericException* e) {
    outcome.messageId = e->GetMessageId();
    outcome.cause = e->GetCause();
    e->Delete();
  } catch (const XMLRPCStatusError& e) {
    outcome.messageId = e.GetMessageId();
    outcome.status = e.GetStatus();
  } catch (const XMLRPCFault& e) {
    outcome.fault = true;
    outcome.messageId = e.GetMessageId();
  } catch (const orvan::COrvException& e) {
    outcome.messageId = e.GetMessageId();
  }
  return outcome;
}

class XMLRPCRetryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::signal(SIGPIPE, SIG_IGN);
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    setenv("no_proxy", "*", 1);
  }

  // Three tries with the least waits.
  static XMLRPCRetryPolicy Quick(bool idempotent) {
    XMLRPCRetryPolicy retry;
    retry.attempts = 3;
    retry.initialBackoff = milliseconds(1);
    retry.maxBackoff = milliseconds(1);
    retry.idempotent = idempotent;
    return retry;
  }
};

// Each failure, once, before an answer; the call is first made on a fresh
// connection, so that a close unanswered there is a reset, and on a kept
// one, where it is the close after the request was sent.
TEST_F(XMLRPCRetryTest, EachFailureIsTriedAgainOnlyWhereThePolicyAllows) {
  struct Row {
    const char* name;
    Step step;
    bool onKeptConnection;
    // Tried again without the call marked idempotent; always when marked,
    // unless never.
    bool safe;
    bool never;
    // What the call raises when it is not tried again.
    Cause cause;
    int status;
  };
  const Row rows[] = {
      {"503", Step::kStatus503, false, true, false, Cause::None, 503},
      {"502", Step::kStatus502, false, false, false, Cause::None, 502},
      {"504", Step::kStatus504, false, false, false, Cause::None, 504},
      {"reset before an answer", Step::kReset, false, false, false, Cause::Reset, 0},
      {"closed after the request on a kept connection", Step::kCloseUnanswered, true, false, false,
       Cause::ClosedAfterSent, 0},
      {"silent past the idle time-out", Step::kSilent, false, false, false, Cause::IdleTimeout, 0},
      {"a fault", Step::kFault, false, false, true, Cause::None, 0},
      {"500", Step::kStatus500, false, false, true, Cause::None, 500},
  };
  for (const Row& row : rows) {
    for (const bool idempotent : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (idempotent ? ", idempotent" : ""));
      auto received = std::make_shared<std::atomic<int>>(0);
      std::vector<Step> steps;
      if (row.onKeptConnection) {
        steps.push_back(Step::kAnswer);
      }
      steps.push_back(row.step);
      TestServer server(Scripted(steps, received));
      XMLRPCClient client("http://127.0.0.1:" + std::to_string(server.Port()) + "/RPC2");
      Orv_Net_HTTP::HTTPClientSettings settings;
      settings.idleTimeout = milliseconds(300);
      client.SetClientSettings(settings);
      int exchanges = 0;
      client.SetExchangeObserver([&exchanges](const XMLRPCExchange&) { ++exchanges; });
      if (row.onKeptConnection) {
        ASSERT_TRUE(Call(client, nullptr).succeeded);
        exchanges = 0;
      }
      client.SetRetryPolicy(Quick(idempotent));
      const Outcome outcome = Call(client, nullptr);
      const bool triedAgain = !row.never && (row.safe || idempotent);
      const int expected = triedAgain ? 2 : 1;
      EXPECT_EQ(received->load() - (row.onKeptConnection ? 1 : 0), expected)
          << "receipts of the call";
      EXPECT_EQ(exchanges, expected) << "tries shown to the observer";
      EXPECT_EQ(outcome.succeeded, triedAgain);
      if (!triedAgain) {
        EXPECT_EQ(outcome.cause, row.cause);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.fault, row.step == Step::kFault);
      }
    }
  }
}

TEST_F(XMLRPCRetryTest, FailuresBeforeAnyServerAreTriedEveryAttemptAndTheLastOneRaised) {
  const orvtest::LoopbackPort refusing(false);
  struct Row {
    const char* name;
    std::string url;
    Cause cause;
  };
  const Row rows[] = {
      {"a refused connection", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/RPC2",
       Cause::Connect},
      {"a name that does not resolve", "http://no-such-host.invalid:8080/RPC2", Cause::Resolve},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XMLRPCClient client(row.url);
    int exchanges = 0;
    client.SetExchangeObserver([&exchanges](const XMLRPCExchange& x) {
      ++exchanges;
      EXPECT_EQ(x.statusCode, 0);
    });
    const XMLRPCRetryPolicy retry = Quick(false);
    // Given to the call alone, the client's own policy (one try) aside.
    const Outcome outcome = Call(client, &retry);
    EXPECT_EQ(outcome.cause, row.cause);
    EXPECT_EQ(exchanges, 3);
    exchanges = 0;
    Call(client, nullptr);
    EXPECT_EQ(exchanges, 1) << "the client's policy";
  }
}

TEST_F(XMLRPCRetryTest, RetryAfterIsWaitedOutUpToTheCap) {
  {
    auto received = std::make_shared<std::atomic<int>>(0);
    TestServer server(Scripted({Step::kStatus503After1}, received));
    XMLRPCClient client("http://127.0.0.1:" + std::to_string(server.Port()) + "/RPC2");
    XMLRPCRetryPolicy retry = Quick(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Call(client, &retry).succeeded);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(1000)) << "not waited out";
    EXPECT_EQ(received->load(), 2);
  }
  {
    // Asked to wait past the cap, the client gives up at once with the 503.
    auto received = std::make_shared<std::atomic<int>>(0);
    TestServer server(Scripted({Step::kStatus503After120}, received));
    XMLRPCClient client("http://127.0.0.1:" + std::to_string(server.Port()) + "/RPC2");
    const XMLRPCRetryPolicy retry = Quick(true);
    EXPECT_EQ(Call(client, &retry).status, 503);
    EXPECT_EQ(received->load(), 1);
  }
}

TEST(RetryWaits, BackoffDoublesUpToItsCeilingWithinItsJitter) {
  XMLRPCRetryPolicy policy;
  policy.initialBackoff = milliseconds(100);
  policy.maxBackoff = milliseconds(1000);
  struct Row {
    int retry;
    double unit;
    long long expected;
  };
  const Row rows[] = {
      {1, 0.0, 50},  {1, 1.0, 100},  {2, 0.0, 100}, {2, 0.5, 150},   {3, 1.0, 400},
      {4, 1.0, 800}, {5, 1.0, 1000}, {5, 0.0, 500}, {60, 1.0, 1000}, {1000000, 0.0, 500},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.retry);
    EXPECT_EQ(BackoffBefore(policy, row.retry, row.unit).count(), row.expected);
  }
  // The jitter spreads the waits over the whole range.
  bool low = false;
  bool high = false;
  for (int i = 0; i < 200; ++i) {
    const long long wait = BackoffBefore(policy, 1, JitterUnit()).count();
    ASSERT_GE(wait, 50);
    ASSERT_LE(wait, 100);
    low = low || wait < 65;
    high = high || wait > 85;
  }
  EXPECT_TRUE(low && high);
}

TEST(RetryWaits, RetryAfterReadsSecondsAndDates) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const std::time_t date = 784111777;
  struct Row {
    const char* value;
    std::time_t now;
    long long expected;  // ms; -1: no wait asked for
  };
  const Row rows[] = {
      {"5", 0, 5000},
      {" 120 ", 0, 120000},
      {"0", 0, 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT", date - 30, 30000},
      {"Sun, 06 Nov 1994 08:49:37 GMT", date + 30, 0},
      {"-1", 0, -1},
      {"soon", 0, -1},
      {"", 0, -1},
      {"Sun, 06 Nov 1994 08:49:37 GMT junk", date, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const auto wait = RetryAfterWait(row.value, row.now);
    EXPECT_EQ(wait ? wait->count() : -1, row.expected);
  }
  EXPECT_EQ(RetryAfterWait("99999999999999999999", 0), milliseconds::max());
}

}  // namespace
