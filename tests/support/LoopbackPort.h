// A socket bound to a free port of 127.0.0.1, for the tests that need a
// port refusing connections or a server that never answers.
#ifndef ORVNET_TESTS_SUPPORT_LOOPBACKPORT_H
#define ORVNET_TESTS_SUPPORT_LOOPBACKPORT_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvtest {

// A socket bound to a free port of 127.0.0.1 while the object lives. One
// that does not listen refuses every connection, and no server that
// another test starts meanwhile can take its port; one that listens and
// never accepts is a server that never answers: the kernel completes the
// connection, and nothing comes. Connections that it never accepts stay in
// its queue, so the queue is long enough for every row of a table to add
// some: a full queue would leave the next connect unanswered (a connect
// time-out, not silence).
class LoopbackPort {
 public:
  static constexpr int kQueue = 128;

  explicit LoopbackPort(bool listening) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(m_fd, kQueue) != 0) ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no socket on 127.0.0.1";
    }
    m_port = ntohs(address.sin_port);
  }
  ~LoopbackPort() { close(m_fd); }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  int Port() const { return m_port; }
  int Descriptor() const { return m_fd; }

 private:
  int m_fd;
  int m_port = 0;
};

}  // namespace orvtest

#endif
