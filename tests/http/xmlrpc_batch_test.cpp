// Concurrent batches against servers of the tests' own on 127.0.0.1, each
// with a set delay and a set answer: results in the entries' order with
// their own errors, entries on one client in order on one connection, both
// deadlines, cancelling from the result callback, the concurrency bound (the
// servers count the calls they hold at once), the connections kept between
// batches, batches on several threads at once, and the descriptors that
// clients hold: one per client between calls, so that a batch over 900
// servers fits the default limit of 1,024.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "TestServer.h"
#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "errors/MessageIds.h"
#include "xmlrpc/XMLRPCBatch.h"
#include "xmlrpc/XMLRPCClient.h"

namespace {

using namespace Orv_Net_XMLRPC;
using orvtest::Reply;
using orvtest::ServerConnection;
using orvtest::TestServer;
using Cause = GenericException::Cause;
using Outcome = XMLRPCBatchResult::Outcome;
using std::chrono::milliseconds;

enum class Answer { kValue, kFault, kStatus500, kReset, kDeep, kBusyTwice };

// The calls that the servers hold at once, across all of them, and the
// most they held.
struct Load {
  std::atomic<int> now{0};
  std::atomic<int> peak{0};
};

std::string ValueResponse(int value) {
  return "<?xml version=\"1.0\"?><methodResponse><params><param><value><int>" +
         std::to_string(value) + "</int></value></param></params></methodResponse>";
}

const std::string kFault =
    "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>faultCode</name>"
    "<value><int>4</int></value></member><member><name>faultString</name><value>no</value>"
    "</member></struct></value></fault></methodResponse>";

// Arrays nested depth deep around an int, the deepest a reader takes.
std::string DeepResponse(int depth) {
  std::string value;
  for (int i = 0; i < depth; ++i) {
    value += "<value><array><data>";
  }
  value += "<value><int>1</int></value>";
  for (int i = 0; i < depth; ++i) {
    value += "</data></array></value>";
  }
  return "<?xml version=\"1.0\"?><methodResponse><params><param>" + value +
         "</param></params></methodResponse>";
}

// A server that answers every request after delay: the value id, a fault,
// a 500, a reset, a deeply nested value, or two 503s before the value.
std::unique_ptr<TestServer> Node(int id, Answer answer, milliseconds delay, Load& load) {
  auto served = std::make_shared<std::atomic<int>>(0);
  return std::make_unique<TestServer>([=, &load](ServerConnection& connection) {
    while (connection.ReadRequest()) {
      const int request = (*served)++;
      const int held = ++load.now;
      int peak = load.peak.load();
      while (held > peak && !load.peak.compare_exchange_weak(peak, held)) {
      }
      std::this_thread::sleep_for(delay);
      --load.now;
      switch (answer) {
        case Answer::kValue:
          connection.Write(Reply(200, ValueResponse(id), "Content-Type: text/xml\r\n"));
          break;
        case Answer::kFault:
          connection.Write(Reply(200, kFault, "Content-Type: text/xml\r\n"));
          break;
        case Answer::kStatus500:
          connection.Write(Reply(500, "broken"));
          break;
        case Answer::kReset:
          connection.Reset();
          return;
        case Answer::kDeep:
          connection.Write(Reply(200, DeepResponse(250), "Content-Type: text/xml\r\n"));
          break;
        case Answer::kBusyTwice:
          connection.Write(request < 2
                               ? Reply(503, "busy")
                               : Reply(200, ValueResponse(id), "Content-Type: text/xml\r\n"));
          break;
      }
    }
  });
}

int IntOf(XMLRPCValue value) {
  return static_cast<int&>(value);
}

std::string URL(int port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/RPC2";
}

struct Expected {
  Outcome outcome;
  int value;  // the value, the fault code or the HTTP status
  unsigned int messageId;
  Cause cause;
};

void ExpectResult(const XMLRPCBatchResult& result, const Expected& expected, std::size_t index) {
  SCOPED_TRACE("entry " + std::to_string(index) + ": " + result.messageUTF8);
  ASSERT_EQ(result.outcome, expected.outcome);
  switch (expected.outcome) {
    case Outcome::Value:
      EXPECT_EQ(IntOf(result.value), expected.value);
      break;
    case Outcome::Fault:
      EXPECT_EQ(result.faultCode, expected.value);
      EXPECT_EQ(result.faultStringUTF8, "no");
      break;
    case Outcome::Error:
      EXPECT_EQ(result.messageId, expected.messageId);
      EXPECT_EQ(result.cause, expected.cause);
      EXPECT_EQ(result.httpStatus, expected.value);
      EXPECT_FALSE(result.messageUTF8.empty());
      break;
  }
}

TEST(XMLRPCBatch, ResultsComeInOrderEachWithItsOwnError) {
  Load load;
  std::vector<std::unique_ptr<TestServer>> servers;
  servers.push_back(Node(0, Answer::kValue, milliseconds(200), load));
  servers.push_back(Node(1, Answer::kFault, milliseconds(0), load));
  servers.push_back(Node(2, Answer::kStatus500, milliseconds(50), load));
  servers.push_back(Node(3, Answer::kReset, milliseconds(0), load));
  servers.push_back(Node(4, Answer::kValue, milliseconds(0), load));
  orvtest::LoopbackPort refusing(false);

  XMLRPCBatch batch;
  for (const auto& server : servers) {
    batch.Add(URL(server->Port()), {"node.id"});
  }
  batch.Add(URL(refusing.Port()), {"node.id"});
  batch.Add("nonsense", {"node.id"});
  std::vector<std::size_t> ended;
  batch.SetResultCallback(
      [&](std::size_t index, const XMLRPCBatchResult&) { ended.push_back(index); });
  const std::vector<XMLRPCBatchResult> results = batch.Run();

  const std::vector<Expected> expected = {
      {Outcome::Value, 0, 0, Cause::None},        {Outcome::Fault, 4, 0, Cause::None},
      {Outcome::Error, 500, 0, Cause::None},  // the status' number: below
      {Outcome::Error, 0, 12811, Cause::Reset},   {Outcome::Value, 4, 0, Cause::None},
      {Outcome::Error, 0, 12811, Cause::Connect}, {Outcome::Error, 0, 13120, Cause::None},
  };
  ASSERT_EQ(results.size(), expected.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    Expected row = expected[i];
    if (row.value == 500) {
      // The same number as the single call's XMLRPCStatusError.
      XMLRPCClient single(URL(servers[2]->Port()));
      XMLRPCValue ignored;
      try {
        single.ExecuteRequest("node.id", {}, ignored);
        ADD_FAILURE() << "a 500 raised nothing";
      } catch (const XMLRPCStatusError& e) {
        row.messageId = e.GetMessageId();
      }
    }
    ExpectResult(results[i], row, i);
  }
  // Every entry was reported once; the slow one last of the servers'.
  ASSERT_EQ(ended.size(), results.size());
  std::vector<std::size_t> sorted = ended;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(sorted[i], i);
  }
  EXPECT_EQ(std::find(ended.begin(), ended.end(), 0U) - ended.begin(),
            static_cast<std::ptrdiff_t>(ended.size() - 1));

  // Rethrow throws what the single call throws.
  EXPECT_THROW(results[1].Rethrow(), XMLRPCFault);
  EXPECT_THROW(results[2].Rethrow(), XMLRPCStatusError);
  try {
    results[3].Rethrow();
    ADD_FAILURE() << "nothing thrown";
  } catch (GenericException* e) {
    EXPECT_EQ(e->GetMessageId(), 12811U);
    EXPECT_EQ(e->GetCause(), Cause::Reset);
    e->Delete();
  }
}

// Typed entries: arguments converted as a typed call converts them, and
// each result read as the type asked for, or raised as the typed call's
// XMLRPCError with its kind and number.
TEST(XMLRPCBatch, TypedEntriesConvertAsTypedCalls) {
  Load load;
  auto value = Node(7, Answer::kValue, milliseconds(0), load);
  auto fault = Node(1, Answer::kFault, milliseconds(0), load);
  orvtest::LoopbackPort refusing(false);
  XMLRPCClient valueClient(URL(value->Port()));
  XMLRPCClient faultClient(URL(fault->Port()));
  XMLRPCClient refusingClient(URL(refusing.Port()));
  XMLRPCBatch batch;
  const std::vector<std::string> names = {"a", "b"};
  const std::size_t sum = batch.Add(valueClient, MakeCall(valueClient, "node.id", 2, names));
  const std::size_t faulty = batch.Add(faultClient, MakeCall(faultClient, "node.id"));
  const std::size_t refused = batch.Add(refusingClient, MakeCall(refusingClient, "node.id"));
  const std::vector<XMLRPCBatchResult> results = batch.Run();
  EXPECT_EQ(results[sum].Get<int>(), 7);
  EXPECT_EQ(results[sum].Get<long long>(), 7);
  EXPECT_EQ(static_cast<int>(results[sum].Get().GetType()), static_cast<int>(XMLRPCValue::TypeInt));
  const struct {
    std::function<void()> read;
    XMLRPCError::Kind kind;
    unsigned int messageId;
  } failures[] = {
      {[&] { results[sum].Get<std::string>(); }, XMLRPCError::Kind::Conversion,
       orvan::msg::kTypedWrongKind},
      {[&] { results[faulty].Get<int>(); }, XMLRPCError::Kind::Fault, orvan::msg::kTypedFault},
      {[&] { results[refused].Get<int>(); }, XMLRPCError::Kind::Transport, 12811},
      {[&] { MakeCall(valueClient, "node.id", std::optional<int>()); },
       XMLRPCError::Kind::Conversion, orvan::msg::kTypedNilWithoutExtensions},
  };
  for (const auto& failure : failures) {
    try {
      failure.read();
      ADD_FAILURE() << "raised nothing: " << failure.messageId;
    } catch (const XMLRPCError& e) {
      EXPECT_EQ(e.GetKind(), failure.kind) << e.what();
      EXPECT_EQ(e.GetMessageId(), failure.messageId) << e.what();
    }
  }
}

TEST(XMLRPCBatch, EntriesOnOneClientRunInOrderOnItsConnection) {
  Load load;
  auto server = Node(7, Answer::kValue, milliseconds(20), load);
  XMLRPCClient client(URL(server->Port()));
  XMLRPCBatch batch;
  for (const char* name : {"first", "second", "third"}) {
    batch.Add(client, {name});
  }
  for (int round = 0; round < 2; ++round) {
    for (const XMLRPCBatchResult& result : batch.Run()) {
      EXPECT_EQ(result.outcome, Outcome::Value) << result.messageUTF8;
    }
  }
  const std::vector<std::string> requests = server->Requests();
  ASSERT_EQ(requests.size(), 6U);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const char* name = i % 3 == 0 ? "first" : i % 3 == 1 ? "second" : "third";
    EXPECT_NE(requests[i].find(std::string("<methodName>") + name + "<"), std::string::npos);
  }
  EXPECT_EQ(load.peak.load(), 1);
  // One connection served both batches, and the single call after them.
  XMLRPCValue result;
  client.ExecuteRequest("after", {}, result);
  EXPECT_EQ(server->ConnectionsAccepted(), 1);
}

// An entry keeps its client's retry policy, each try shown to the
// client's observer, and a value nested as deep as a reader goes is read on
// a batch's stack as on the caller's.
TEST(XMLRPCBatch, EntriesKeepTheirClientsRetriesAndReadDeepValues) {
  Load load;
  auto busy = Node(3, Answer::kBusyTwice, milliseconds(0), load);
  auto deep = Node(0, Answer::kDeep, milliseconds(0), load);
  XMLRPCClient client(URL(busy->Port()));
  XMLRPCRetryPolicy retry;
  retry.attempts = 3;
  retry.initialBackoff = milliseconds(10);
  client.SetRetryPolicy(retry);
  int exchanges = 0;
  client.SetExchangeObserver([&](const XMLRPCExchange&) { ++exchanges; });
  XMLRPCBatch batch;
  batch.Add(client, {"node.id"});
  batch.Add(URL(deep->Port()), {"node.id"});
  const auto results = batch.Run();
  ExpectResult(results[0], {Outcome::Value, 3, 0, Cause::None}, 0);
  EXPECT_EQ(exchanges, 3);
  ASSERT_EQ(results[1].outcome, Outcome::Value) << results[1].messageUTF8;
  EXPECT_TRUE(results[1].value.IsArray());
}

TEST(XMLRPCBatch, ConcurrencyBoundsTheCallsAtOnce) {
  struct Row {
    std::size_t servers;
    std::size_t concurrency;
  };
  for (const Row row : {Row{6, 3}, Row{4, 16}, Row{3, 1}}) {
    SCOPED_TRACE(std::to_string(row.servers) + " servers, concurrency " +
                 std::to_string(row.concurrency));
    Load load;
    std::vector<std::unique_ptr<TestServer>> servers;
    XMLRPCBatch batch;
    batch.SetConcurrency(row.concurrency);
    for (std::size_t i = 0; i < row.servers; ++i) {
      servers.push_back(Node(static_cast<int>(i), Answer::kValue, milliseconds(300), load));
      batch.Add(URL(servers.back()->Port()), {"node.id"});
    }
    const auto results = batch.Run();
    for (std::size_t i = 0; i < results.size(); ++i) {
      ExpectResult(results[i], {Outcome::Value, static_cast<int>(i), 0, Cause::None}, i);
    }
    EXPECT_EQ(static_cast<std::size_t>(load.peak.load()), std::min(row.servers, row.concurrency));
    // The URL clients keep their connections for the next batch.
    batch.Run();
    for (const auto& server : servers) {
      EXPECT_EQ(server->ConnectionsAccepted(), 1);
    }
  }
}

TEST(XMLRPCBatch, DeadlinesAndCancellingEndTheCallsStillRunning) {
  Load load;
  auto quick = Node(1, Answer::kValue, milliseconds(0), load);
  orvtest::LoopbackPort silentA(true);
  orvtest::LoopbackPort silentB(true);
  struct Row {
    const char* name;
    milliseconds entryDeadline;  // for the silent entries
    milliseconds batchDeadline;
    bool cancelOnQuick;
    unsigned int runningId;  // the silent entries' detail message
    Cause cause;
    unsigned int notSentId;  // the entry queued behind silent A
  };
  const Row rows[] = {
      {"entry deadline", milliseconds(150), milliseconds(0), false, 13191, Cause::Deadline, 0},
      {"batch deadline", milliseconds(0), milliseconds(150), false, 13191, Cause::Deadline, 13253},
      {"cancelled", milliseconds(0), milliseconds(0), true, 13192, Cause::Cancelled, 13252},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XMLRPCBatch batch;
    XMLRPCClient clientA(URL(silentA.Port()));
    batch.Add(URL(quick->Port()), {"node.id"});
    batch.Add(clientA, {"node.id"}, row.entryDeadline);
    batch.Add(URL(silentB.Port()), {"node.id"}, row.entryDeadline);
    // Queued on the silent client A: with its own deadline it is sent and
    // runs out too.
    batch.Add(clientA, {"node.id"}, row.entryDeadline);
    batch.SetDeadline(row.batchDeadline);
    if (row.cancelOnQuick) {
      batch.SetResultCallback([&](std::size_t index, const XMLRPCBatchResult&) {
        if (index == 0) {
          batch.Cancel();
        }
      });
    }
    const auto results = batch.Run();
    ASSERT_EQ(results.size(), 4U);
    ExpectResult(results[0], {Outcome::Value, 1, 0, Cause::None}, 0);
    for (std::size_t i : {1U, 2U}) {
      ExpectResult(results[i], {Outcome::Error, 0, 12811, row.cause}, i);
      const std::string detail =
          row.runningId == 13191 ? "deadline in its batch passed" : "batch was cancelled";
      EXPECT_NE(results[i].messageUTF8.find(detail), std::string::npos) << results[i].messageUTF8;
    }
    if (row.notSentId != 0) {
      ExpectResult(results[3], {Outcome::Error, 0, row.notSentId, row.cause}, 3);
    } else {
      ExpectResult(results[3], {Outcome::Error, 0, 12811, row.cause}, 3);
    }
    // Cancel outside a run does nothing; the quick server still answers.
    batch.Cancel();
    XMLRPCBatch again;
    again.Add(URL(quick->Port()), {"node.id"});
    ExpectResult(again.Run()[0], {Outcome::Value, 1, 0, Cause::None}, 0);
  }
}

TEST(XMLRPCBatch, RefusesBoundsThatMeanNothing) {
  XMLRPCBatch batch;
  struct Row {
    const char* name;
    std::function<void()> set;
    unsigned int id;
  };
  const Row rows[] = {
      {"concurrency 0", [&] { batch.SetConcurrency(0); }, 13254},
      {"negative batch deadline", [&] { batch.SetDeadline(milliseconds(-1)); }, 13255},
      {"negative entry deadline",
       [&] { batch.Add("http://127.0.0.1:1/", {"x"}, milliseconds(-5)); }, 13255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.set();
      ADD_FAILURE() << "accepted";
    } catch (const orvan::COrvException& e) {
      EXPECT_EQ(e.GetMessageId(), row.id);
    }
  }
  EXPECT_EQ(batch.Size(), 0U);
  EXPECT_TRUE(batch.Run().empty());
}

// Each thread runs batches over servers of its own with clients of its own;
// under ThreadSanitizer this shows that batches share nothing unguarded.
TEST(XMLRPCBatch, BatchesOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  Load load;
  std::vector<std::unique_ptr<TestServer>> servers;
  for (int i = 0; i < kThreads * 2; ++i) {
    servers.push_back(Node(i, Answer::kValue, milliseconds(5), load));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      XMLRPCBatch batch;
      for (int k = 0; k < 2; ++k) {
        for (int call = 0; call < 3; ++call) {
          batch.Add(URL(servers[t * 2 + k]->Port()), {"node.id"});
        }
      }
      for (int round = 0; round < 3; ++round) {
        const auto results = batch.Run();
        for (std::size_t i = 0; i < results.size(); ++i) {
          if (!results[i].Ok() || IntOf(results[i].value) != t * 2 + static_cast<int>(i / 3)) {
            ++wrong;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

// The descriptors this process has open.
int OpenDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) {
    return -1;
  }
  int count = 0;
  while (readdir(folder) != nullptr) {
    ++count;
  }
  closedir(folder);
  return count - 3;  // ".", ".." and the folder's own descriptor
}

// Servers in a process of their own, so that their sockets count against
// no limit of the clients': one port each, every request on it answered
// with the port as its value, connections kept. One poll(2) loop serves
// them all; the process ends when stopped, or after a minute.
class ServerProcess {
 public:
  explicit ServerProcess(int count) {
    int ports[2];
    if (pipe(ports) != 0) {
      return;
    }
    m_pid = fork();
    if (m_pid == 0) {
      close(ports[0]);
      alarm(60);
      Serve(count, ports[1]);
      _exit(0);
    }
    close(ports[1]);
    int port = 0;
    while (m_pid > 0 && static_cast<int>(m_ports.size()) < count &&
           read(ports[0], &port, sizeof port) == sizeof port) {
      m_ports.push_back(port);
    }
    close(ports[0]);
  }
  ~ServerProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Empty when the servers could not be started.
  const std::vector<int>& Ports() const { return m_ports; }

 private:
  static void Serve(int count, int portPipe) {
    std::vector<pollfd> fds;
    std::vector<std::unique_ptr<orvtest::LoopbackPort>> listeners;
    std::map<int, int> portOf;  // every socket's port, listening or not
    std::map<int, std::string> pending;
    for (int i = 0; i < count; ++i) {
      listeners.push_back(std::make_unique<orvtest::LoopbackPort>(true));
      const int port = listeners.back()->Port();
      if (port == 0 || write(portPipe, &port, sizeof port) != sizeof port) {
        _exit(1);
      }
      portOf[listeners.back()->Descriptor()] = port;
      fds.push_back({listeners.back()->Descriptor(), POLLIN, 0});
    }
    close(portPipe);
    for (;;) {
      if (poll(fds.data(), fds.size(), -1) < 0) {
        _exit(1);
      }
      std::vector<pollfd> accepted;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
          continue;
        }
        const int fd = fds[i].fd;
        if (i < listeners.size()) {
          const int connection = accept(fd, nullptr, nullptr);
          if (connection >= 0) {
            portOf[connection] = portOf[fd];
            accepted.push_back({connection, POLLIN, 0});
          }
          continue;
        }
        char bytes[4096];
        const ssize_t got = recv(fd, bytes, sizeof bytes, 0);
        if (got <= 0) {
          close(fd);
          pending.erase(fd);
          fds[i].fd = -1;
          continue;
        }
        std::string& text = pending[fd];
        text.append(bytes, static_cast<std::size_t>(got));
        Answer(fd, portOf[fd], text);
      }
      fds.erase(std::remove_if(fds.begin(), fds.end(), [](const pollfd& p) { return p.fd < 0; }),
                fds.end());
      fds.insert(fds.end(), accepted.begin(), accepted.end());
    }
  }

  // Answers the whole requests at the front of text and drops them.
  static void Answer(int fd, int port, std::string& text) {
    for (;;) {
      const std::size_t headEnd = text.find("\r\n\r\n");
      if (headEnd == std::string::npos) {
        return;
      }
      std::string head = text.substr(0, headEnd);
      std::transform(head.begin(), head.end(), head.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const std::size_t field = head.find("content-length:");
      const std::size_t bodyLength =
          field == std::string::npos ? 0 : std::strtoul(head.c_str() + field + 15, nullptr, 10);
      if (text.size() < headEnd + 4 + bodyLength) {
        return;
      }
      text.erase(0, headEnd + 4 + bodyLength);
      const std::string body = ValueResponse(port);
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
      if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(reply.size())) {
        return;
      }
    }
  }

  pid_t m_pid = -1;
  std::vector<int> m_ports;
};

// Between calls a client holds its kept connection and nothing else; a
// closed client holds none. (The thread keeps one multi handle, with its
// wake-up pair, for its next request: a first call makes it.)
TEST(ClientDescriptors, OneBetweenCallsNoneOnceClosed) {
  ServerProcess servers(3);
  ASSERT_EQ(servers.Ports().size(), 3U);
  XMLRPCValue result;
  XMLRPCClient(URL(servers.Ports()[0])).ExecuteRequest("node.id", {}, result);
  const int before = OpenDescriptors();
  ASSERT_GT(before, 0);
  {
    std::vector<std::unique_ptr<XMLRPCClient>> clients;
    for (int port : servers.Ports()) {
      clients.push_back(std::make_unique<XMLRPCClient>(URL(port)));
      for (int call = 0; call < 3; ++call) {
        clients.back()->ExecuteRequest("node.id", {}, result);
        EXPECT_EQ(IntOf(result), port);
        EXPECT_EQ(OpenDescriptors(), before + static_cast<int>(clients.size()))
            << "client " << clients.size() << ", after call " << call;
      }
    }
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// A batch over 900 servers in a process limited to 1,024 descriptors: every
// entry gets its server's value, in this batch and in the next, which
// reuses the connections kept.
TEST(XMLRPCBatch, NineHundredServersFitTheDefaultDescriptorLimit) {
  constexpr int kServers = 900;
  ServerProcess servers(kServers);
  ASSERT_EQ(servers.Ports().size(), static_cast<std::size_t>(kServers));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      _exit(2);
    }
    XMLRPCBatch batch;
    for (int port : servers.Ports()) {
      batch.Add(URL(port), {"node.id"});
    }
    for (int round = 0; round < 2; ++round) {
      const auto results = batch.Run();
      for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i].Ok() || IntOf(results[i].value) != servers.Ports()[i]) {
          std::fprintf(stderr, "round %d, entry %zu: %s\n", round, i,
                       results[i].messageUTF8.c_str());
          _exit(1);
        }
      }
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the batch's process was ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
