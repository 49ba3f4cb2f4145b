// An HTTP server on 127.0.0.1 that answers every request with the same
// canned bytes and closes the connection, and keeps the last request it
// read. Runs on a thread of its own; every read and wait is bounded.
#ifndef ORVNET_TESTS_XMLRPC_CANNEDHTTPSERVER_H
#define ORVNET_TESTS_XMLRPC_CANNEDHTTPSERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvtest {

class CannedHTTPServer {
 public:
  CannedHTTPServer() {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~CannedHTTPServer() {
    m_stop = true;
    m_thread.join();
    close(m_listen);
  }
  CannedHTTPServer(const CannedHTTPServer&) = delete;
  CannedHTTPServer& operator=(const CannedHTTPServer&) = delete;

  int Port() const { return m_port; }

  // The status line and headers (without Content-Length and Connection,
  // which are added), then body.
  void Reply(const std::string& head, const std::string& body) {
    std::string reply = head + "\r\nConnection: close\r\n";
    if (!body.empty()) {
      reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = reply + "\r\n" + body;
  }

  // Answers the first request of each connection with head and body and
  // keeps the connection; then reads the next request whole and closes the
  // connection without an answer, as a server that ran it and went away.
  // Requests() counts every request read.
  void KeepThenCloseUnanswered(const std::string& head, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = head + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    m_keepThenClose = true;
  }
  int Requests() const { return m_requests.load(); }

  std::string LastHead() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_head;
  }
  std::string LastBody() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_body;
  }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        continue;
      }
      const int fd = accept(m_listen, nullptr, nullptr);
      if (fd >= 0) {
        Answer(fd);
        close(fd);
      }
    }
  }

  // Reads until the predicate holds, the peer closes, or 5 s pass.
  template <typename Done>
  static bool ReadUntil(int fd, std::string& data, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      pollfd p{fd, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 100) < 0) {
        return false;
      }
      if ((p.revents & POLLIN) == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        return false;
      }
      data.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  static std::size_t ContentLength(const std::string& head) {
    std::string lower;
    for (char c : head) {
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos
               ? 0
               : static_cast<std::size_t>(std::strtoul(head.c_str() + at + 17, nullptr, 10));
  }

  static void SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        return;
      }
      sent += static_cast<std::size_t>(n);
    }
  }

  // Reads one request from fd, data holding what came before it; false
  // when none came whole.
  bool ReadRequest(int fd, std::string& data) {
    if (!ReadUntil(fd, data, [&] { return data.find("\r\n\r\n") != std::string::npos; })) {
      return false;
    }
    const std::size_t headEnd = data.find("\r\n\r\n") + 4;
    const std::string head = data.substr(0, headEnd);
    if (head.find("100-continue") != std::string::npos) {
      SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    const std::size_t length = ContentLength(head);
    if (!ReadUntil(fd, data, [&] { return data.size() >= headEnd + length; })) {
      return false;
    }
    ++m_requests;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_head = head;
    m_body = data.substr(headEnd, length);
    data.erase(0, headEnd + length);
    return true;
  }

  void Answer(int fd) {
    std::string data;
    if (!ReadRequest(fd, data)) {
      return;
    }
    std::string reply;
    bool keepThenClose = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      reply = m_reply;
      keepThenClose = m_keepThenClose;
    }
    SendAll(fd, reply);
    if (keepThenClose) {
      ReadRequest(fd, data);
      return;
    }
    shutdown(fd, SHUT_WR);
  }

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::string m_reply = "HTTP/1.1 500 Not Set\r\nConnection: close\r\n\r\n";
  std::string m_head;
  std::string m_body;
  bool m_keepThenClose = false;
  std::atomic<int> m_requests{0};
  std::thread m_thread;
};

}  // namespace orvtest

#endif
