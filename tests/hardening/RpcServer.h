// A small HTTP/1.1 server on 127.0.0.1 for the hardening tests. It listens on
// a free port, serves each connection on a thread of its own (requests one
// after another, kept alive), and hands every request to the test's handler,
// which answers with the bytes to write and what to do with the connection
// then: keep it, close it, or reset it. It can stop listening and start
// again on the same port, so that a client sees its connection refused. Every
// wait is bounded and the destructor stops everything.
#ifndef ORVNET_TESTS_HARDENING_RPCSERVER_H
#define ORVNET_TESTS_HARDENING_RPCSERVER_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvtest {

struct Reply {
  enum class After { Keep, Close, Reset };
  std::string bytes;
  After after = After::Keep;
};

// A complete HTTP response with the given status and body.
Reply HTTPReply(int status, const std::string& body);

// The XML-RPC pieces of a request body written by the library's client.
struct RpcRequest {
  std::string methodName;
  std::string firstParam;  // the text inside the first <param><value>, or empty
};
RpcRequest ParseRpcRequest(const std::string& body);

class RpcServer {
 public:
  using Handler = std::function<Reply(const std::string& body)>;

  explicit RpcServer(Handler handler);
  ~RpcServer();
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;

  int Port() const { return m_port; }
  // Closes the listening socket and every open connection: connecting is
  // refused until StartListening.
  void StopListening();
  // Listens again, on the same port.
  void StartListening();

 private:
  void Listen();
  void AcceptLoop();
  void Serve(int socket);

  Handler m_handler;
  int m_port = 0;
  std::mutex m_mutex;  // guards m_listener, m_sockets, m_workers
  int m_listener = -1;
  std::vector<int> m_sockets;  // open connections
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> m_workers;  // joined once done, so that they do not pile up
  std::atomic<bool> m_stopping{false};
  std::thread m_acceptor;
};

}  // namespace orvtest

#endif
