// One XML-RPC client against a server that fails in every way the client's
// failure table names: each row once, then thousands of calls in a random
// order with refused connections among them. Every call must end in its
// documented result or exception, the client must keep working, and memory
// must stay flat. Under the address sanitizer with leak checking, every
// exception path is also checked for leaks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ClientFailures.h"
#include "RpcServer.h"
#include "SanitizerBuild.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCValue;
using orvtest::FailureRow;

// Resident set size in KiB.
long ResidentKiB() {
  long pages = 0;
  long resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) {
    return 0;
  }
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
    resident = 0;
  }
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

XMLRPCValue Param(int i) {
  XMLRPCValue value;
  value["index"] = XMLRPCValue(i);
  value["text"] = XMLRPCValue("call & <answer>");
  value["list"].AddElement(XMLRPCValue(2.5));
  value["list"].AddElement(XMLRPCValue(i % 2 == 0));
  return value;
}

class StressTest : public ::testing::Test {
 protected:
  orvtest::RpcServer m_server{orvtest::AnswerByRow};
  XMLRPCClient m_client{L"127.0.0.1", m_server.Port(), L"/RPC2", false};
};

TEST_F(StressTest, EveryRowEndsAsDocumented) {
  for (const FailureRow& row : orvtest::FailureRows()) {
    EXPECT_EQ(orvtest::CallRow(m_client, row, Param(1)), "");
    // The client stays usable after each of them.
    EXPECT_EQ(orvtest::CallRow(m_client, orvtest::FailureRows().front(), Param(2)), "")
        << "after " << row.name;
  }
  m_server.StopListening();
  EXPECT_EQ(orvtest::CallRefused(m_client), "");
  m_server.StartListening();
  EXPECT_EQ(orvtest::CallRow(m_client, orvtest::FailureRows().front(), Param(3)), "");
}

TEST_F(StressTest, ThousandsOfRandomFailuresLeaveTheClientWorking) {
  const auto& rows = orvtest::FailureRows();
  std::mt19937 random(20240607);  // fixed: a failure names its call
  std::uniform_int_distribution<std::size_t> pick(0, rows.size());  // rows.size(): refused
  constexpr int kCalls = 4000;
  constexpr int kWarmUp = 300;
  // The ordinary build makes all the calls in a few seconds; a sanitizer
  // build stops at the deadline, with enough calls made to cover every row.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);

  long residentAfterWarmUp = 0;
  int calls = 0;
  std::vector<std::string> failures;
  for (; calls < kCalls && std::chrono::steady_clock::now() < deadline; ++calls) {
    if (calls == kWarmUp) {
      residentAfterWarmUp = ResidentKiB();
    }
    const std::size_t which = pick(random);
    std::string failure;
    if (which == rows.size()) {
      m_server.StopListening();
      failure = orvtest::CallRefused(m_client);
      m_server.StartListening();
    } else {
      failure = orvtest::CallRow(m_client, rows[which], Param(calls));
    }
    if (!failure.empty() && failures.size() < 20) {
      failures.push_back("call " + std::to_string(calls) + ": " + failure);
    }
  }
  for (const std::string& failure : failures) {
    ADD_FAILURE() << failure;
  }
  RecordProperty("calls", calls);
  std::printf("%d calls\n", calls);
  EXPECT_GE(calls, 600) << "too few calls to cover the rows";
  EXPECT_EQ(orvtest::CallRow(m_client, rows.front(), Param(-1)), "");

#ifdef ORVTEST_SANITIZED
  static_cast<void>(residentAfterWarmUp);
#else
  // Flat memory: what thousands of calls add after the warm-up stays far
  // below what one leaked response per call would add (a sanitizer's
  // quarantine makes the figure meaningless there; its leak check covers it).
  const long growth = ResidentKiB() - residentAfterWarmUp;
  EXPECT_LT(growth, 8 * 1024) << "resident memory grew by " << growth << " KiB over " << calls
                              << " calls";
#endif
}

}  // namespace
