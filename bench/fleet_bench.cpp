// The fleet: 1,000 calls to 50 local servers that each answer after 20 ms,
// 50 at a time, through the library's batch and through xmlrpc-c's
// asynchronous client on the same servers in the same run; and the calling
// thread's CPU time per call, in the batch and in a loop of single calls.
//
//   orvnet-bench-fleet [--rounds N] [--out FILE]
//
// The servers run in this process, a thread per connection, so that their
// work never counts in the calling thread's CPU time. Each round is one
// batch of every call; the figures are the medians over the rounds, after
// one round that warms the connections and heaps. FILE gets one JSON object.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <xmlrpc-c/client.hpp>
#include <xmlrpc-c/client_transport.hpp>

#include "xmlrpc/XMLRPCBatch.h"
#include "xmlrpc/XMLRPCClient.h"

namespace {

constexpr int kServers = 50;
constexpr int kCalls = 1000;
constexpr std::size_t kConcurrency = 50;
constexpr auto kAnswerDelay = std::chrono::milliseconds(20);
constexpr int kSingleCalls = 50;

using Clock = std::chrono::steady_clock;

double ThreadCPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A server on 127.0.0.1 that answers every call with an int after the
// delay, keeping connections open.
class DelayedServer {
 public:
  DelayedServer() {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("listen");
      std::exit(1);
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
  }
  ~DelayedServer() {
    m_stopping = true;
    shutdown(m_listener, SHUT_RDWR);
    close(m_listener);
    m_acceptor.join();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (int fd : m_connections) {
        shutdown(fd, SHUT_RDWR);
      }
    }
    for (std::thread& t : m_threads) {
      t.join();
    }
  }
  int Port() const { return m_port; }

 private:
  void Accept() {
    while (!m_stopping) {
      const int fd = accept(m_listener, nullptr, nullptr);
      if (fd < 0) {
        return;
      }
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::lock_guard<std::mutex> lock(m_mutex);
      m_connections.push_back(fd);
      m_threads.emplace_back([fd] { Serve(fd); });
    }
  }
  static void Serve(int fd) {
    const std::string body =
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><int>1</int></value>"
        "</param></params></methodResponse>";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string pending;
    char buffer[8192];
    for (;;) {
      // One request: the head, then the body by its Content-Length.
      std::size_t end = std::string::npos;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          close(fd);
          return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
      }
      std::size_t length = 0;
      const char* field = strcasestr(pending.c_str(), "content-length:");
      if (field != nullptr && field < pending.c_str() + end) {
        length = std::strtoul(field + 15, nullptr, 10);
      }
      while (pending.size() < end + 4 + length) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          close(fd);
          return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
      }
      pending.erase(0, end + 4 + length);
      std::this_thread::sleep_for(kAnswerDelay);
      if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(reply.size())) {
        close(fd);
        return;
      }
    }
  }

  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::vector<int> m_connections;
  std::vector<std::thread> m_threads;
};

struct Round {
  double seconds;
  double cpuPerCall;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Round OrvNetRound(Orv_Net_XMLRPC::XMLRPCBatch& batch) {
  const double cpu = ThreadCPUSeconds();
  const auto start = Clock::now();
  const auto results = batch.Run();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpuPerCall = (ThreadCPUSeconds() - cpu) / kCalls;
  for (const auto& result : results) {
    if (!result.Ok()) {
      std::fprintf(stderr, "orvnet: a call failed: %s\n", result.messageUTF8.c_str());
      std::exit(1);
    }
  }
  return {seconds, cpuPerCall};
}

// xmlrpc-c's asynchronous client: one call per server started at once,
// finished together, as many times as there are calls per server.
Round XmlrpcCRound(xmlrpc_c::client_xml& client, const std::vector<std::string>& urls) {
  const double cpu = ThreadCPUSeconds();
  const auto start = Clock::now();
  for (int wave = 0; wave < kCalls / kServers; ++wave) {
    std::vector<std::unique_ptr<xmlrpc_c::carriageParm_curl0>> parms;
    std::vector<xmlrpc_c::rpcPtr> rpcs;
    for (const std::string& url : urls) {
      parms.push_back(std::make_unique<xmlrpc_c::carriageParm_curl0>(url));
      xmlrpc_c::rpcPtr rpc("node.id", xmlrpc_c::paramList());
      rpc->start(&client, parms.back().get());
      rpcs.push_back(rpc);
    }
    client.finishAsync(xmlrpc_c::timeout());
    for (auto& rpc : rpcs) {
      if (!rpc->isSuccessful()) {
        std::fprintf(stderr, "xmlrpc-c: a call failed\n");
        std::exit(1);
      }
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {seconds, (ThreadCPUSeconds() - cpu) / kCalls};
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string out;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--out") == 0) {
      out = argv[i + 1];
    }
  }
  std::vector<std::unique_ptr<DelayedServer>> servers;
  std::vector<std::string> urls;
  for (int i = 0; i < kServers; ++i) {
    servers.push_back(std::make_unique<DelayedServer>());
    urls.push_back("http://127.0.0.1:" + std::to_string(servers.back()->Port()) + "/RPC2");
  }

  Orv_Net_XMLRPC::XMLRPCBatch batch;
  batch.SetConcurrency(kConcurrency);
  for (int call = 0; call < kCalls; ++call) {
    batch.Add(urls[static_cast<std::size_t>(call % kServers)], {"node.id"});
  }
  xmlrpc_c::clientXmlTransport_curl transport;
  xmlrpc_c::client_xml xmlrpcClient(&transport);

  // The two take turns, a round each, after a round each that warms up.
  OrvNetRound(batch);
  XmlrpcCRound(xmlrpcClient, urls);
  std::vector<double> orvSeconds, orvCPU, peerSeconds, peerCPU;
  for (int round = 0; round < rounds; ++round) {
    const Round orv = OrvNetRound(batch);
    orvSeconds.push_back(orv.seconds);
    orvCPU.push_back(orv.cpuPerCall);
    const Round peer = XmlrpcCRound(xmlrpcClient, urls);
    peerSeconds.push_back(peer.seconds);
    peerCPU.push_back(peer.cpuPerCall);
  }

  // Single calls in a loop on one kept client: the CPU time of one call.
  Orv_Net_XMLRPC::XMLRPCClient single(urls[0]);
  Orv_Net_XMLRPC::XMLRPCValue result;
  single.ExecuteRequest("node.id", {}, result);
  std::vector<double> singleCPU;
  for (int round = 0; round < rounds; ++round) {
    const double cpu = ThreadCPUSeconds();
    for (int i = 0; i < kSingleCalls; ++i) {
      single.ExecuteRequest("node.id", {}, result);
    }
    singleCPU.push_back((ThreadCPUSeconds() - cpu) / kSingleCalls);
  }

  const double ideal =
      static_cast<double>(kCalls) / kServers * std::chrono::duration<double>(kAnswerDelay).count();
  char json[1024];
  std::snprintf(json, sizeof json,
                "{\"calls\":%d,\"servers\":%d,\"concurrency\":%zu,\"ideal_s\":%.4f,"
                "\"orvnet_s\":%.4f,\"xmlrpcc_s\":%.4f,\"orvnet_cpu_per_call_us\":%.2f,"
                "\"xmlrpcc_cpu_per_call_us\":%.2f,\"single_cpu_per_call_us\":%.2f,"
                "\"rounds\":%d}\n",
                kCalls, kServers, kConcurrency, ideal, Median(orvSeconds), Median(peerSeconds),
                Median(orvCPU) * 1e6, Median(peerCPU) * 1e6, Median(singleCPU) * 1e6, rounds);
  std::fputs(json, stdout);
  if (!out.empty()) {
    std::ofstream(out) << json;
  }
  return 0;
}
