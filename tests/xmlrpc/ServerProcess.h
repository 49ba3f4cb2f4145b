// A server program run for a test: started with its arguments, its port read
// from the first line it prints ("port N"), stopped by its PID. Every wait
// is bounded.
#ifndef ORVNET_TESTS_XMLRPC_SERVERPROCESS_H
#define ORVNET_TESTS_XMLRPC_SERVERPROCESS_H

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orvtest {

class ServerProcess {
 public:
  // Blocks until the port is known or startTimeout passes. argv needs at least two entries, since
  // argv[1] names the server in the error when no port comes.
  explicit ServerProcess(std::vector<std::string> argv,
                         std::chrono::milliseconds startTimeout = std::chrono::seconds(20)) {
    int out[2];
    if (pipe(out) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Points into argv's own strings, so argv must stay unchanged until the spawn.
    std::vector<char*> args;
    for (std::string& a : argv) {
      args.push_back(a.data());
    }
    args.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a path.
    const int rc = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that exits early ends the pipe, and ReadPort
    // returns at once instead of waiting out the timeout.
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start " + argv[0]);
    }
    m_port = ReadPort(out[0], startTimeout);
    close(out[0]);
    if (m_port == 0) {
      // A constructor that throws gets no destructor call, so the child is stopped and reaped
      // here.
      Stop();
      throw std::runtime_error("the server printed no port in time: " + argv[1]);
    }
  }
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int Port() const { return m_port; }

  // Allows about 5 s after SIGTERM (100 polls, 50 ms apart), then kills. Zeroing m_pid makes a
  // later call, such as the destructor's, do nothing.
  void Stop() {
    if (m_pid <= 0) {
      return;
    }
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }

 private:
  // Returns 0 on a timeout, an early end or a different first line. A read may bring only part of
  // the line, so pieces are gathered up to the newline; "port 8080\n" gives 8080, as stoi stops at
  // the newline.
  static int ReadPort(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return 0;
      }
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return 0;
      }
      char buffer[256];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        return 0;
      }
      line.append(buffer, static_cast<std::size_t>(n));
    }
    if (line.compare(0, 5, "port ") != 0) {
      return 0;
    }
    return std::stoi(line.substr(5));
  }

  pid_t m_pid = 0;
  int m_port = 0;
};

}  // namespace orvtest

#endif
