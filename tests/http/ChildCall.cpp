/*
 * Runs a piece of work in a forked child, so that its time and peak memory can be measured and a
 * hang can be killed. The constructor forks while the process is still single-threaded, and the
 * child then blocks on one pipe until Run sends the argument. It answers on the second pipe with a
 * line of figures followed by the work's report, and its exit ends the stream. Run reads up to
 * that end or the deadline and reaps the child, so one object yields at most one result.
 */
#include "ChildCall.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "SanitizerBuild.h"

#ifdef ORVNET_COVERAGE
// libgcov's: writes the counters of every instrumented module now.
extern "C" void __gcov_dump();
#endif

namespace orvtest {

namespace {

using Clock = std::chrono::steady_clock;

// ThreadSanitizer starts a thread of its own, and sees to it at a fork.
#ifdef ORVTEST_THREAD_SANITIZED
constexpr int kThreadsAllowed = 2;
#else
constexpr int kThreadsAllowed = 1;
#endif

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when absent.
long StatusKiB(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) {
    return 0;
  }
  char line[256];
  long value = 0;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // The line "VmRSS:   1234 kB" gives 1234: strtol skips the blanks and stops at the unit.
    if (std::strncmp(line, field, length) == 0) {
      value = std::strtol(line + length, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return value;
}

int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) {
    return -1;
  }
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') {
      ++count;
    }
  }
  closedir(tasks);
  return count;
}

// A pipe may take fewer bytes than offered, so the rest is written in further turns.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

[[noreturn]] void RunChild(int fromParent, int toParent,
                           const std::function<std::string(int)>& work) {
  int argument = 0;
  // End of file instead of an argument means the parent's end was closed without a call.
  if (read(fromParent, &argument, sizeof argument) != static_cast<ssize_t>(sizeof argument)) {
    _exit(1);
  }
  // Writing 5 to clear_refs sets the peak resident size to the present one.
  const int refs = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (refs >= 0) {
    WriteAll(refs, "5", 1);
    close(refs);
  }
  const long start = StatusKiB("VmRSS:");
  const auto began = Clock::now();
  std::string report;
  // An exception must not leave this function: the stack is a copy of the parent's, and unwinding
  // it would run the parent's code in the child.
  try {
    report = work(argument);
  } catch (...) {
    report = "the work threw";
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
  const std::string message = std::to_string(elapsed.count()) + " " +
                              std::to_string(StatusKiB("VmHWM:") - start) + "\n" + report;
  WriteAll(toParent, message.data(), message.size());
  // No exit handlers: they belong to the parent's test program. The one
  // that writes the coverage counters is called by hand.
#ifdef ORVNET_COVERAGE
  __gcov_dump();
#endif
  _exit(0);
}

}  // namespace

ChildCall::ChildCall(std::function<std::string(int)> work) {
  const int threads = ThreadCount();
  // A fork copies only the calling thread, so a lock held by another would stay locked in the
  // child. A count of -1, when the threads cannot be listed, is refused too.
  if (threads < 1 || threads > kThreadsAllowed) {
    throw std::runtime_error("a child must be forked while the process has one thread");
  }
  int down[2];
  int up[2];
  if (pipe2(down, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  if (pipe2(up, O_CLOEXEC) != 0) {
    close(down[0]);
    close(down[1]);
    throw std::runtime_error("no pipe");
  }
  // What waits in this process's stdio buffers is not the child's to write.
  std::fflush(nullptr);
  m_child = fork();
  if (m_child == 0) {
    close(down[1]);
    close(up[0]);
    RunChild(down[0], up[1], work);
  }
  // Were up[1] kept open here, reading would never reach end of file after the child's exit.
  close(down[0]);
  close(up[1]);
  m_toChild = down[1];
  m_fromChild = up[0];
  // The destructor does not run when a constructor throws, so the pipes are closed by hand.
  if (m_child < 0) {
    close(m_toChild);
    close(m_fromChild);
    throw std::runtime_error("fork failed");
  }
}

ChildCall::~ChildCall() {
  if (m_child > 0) {
    kill(m_child, SIGKILL);
    waitpid(m_child, nullptr, 0);
  }
  if (m_toChild >= 0) {
    close(m_toChild);
  }
  if (m_fromChild >= 0) {
    close(m_fromChild);
  }
}

std::optional<ChildResult> ChildCall::Run(int argument, std::chrono::milliseconds limit) {
  if (m_child <= 0 || !WriteAll(m_toChild, &argument, sizeof argument)) {
    return std::nullopt;
  }
  const auto deadline = Clock::now() + limit;
  std::string message;
  bool ended = false;
  while (!ended) {
    // Recomputed each turn, so that neither signals nor partial data extend the limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd entry{m_fromChild, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    char buffer[4096];
    const ssize_t got = read(m_fromChild, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      ended = true;
    } else {
      message.append(buffer, static_cast<std::size_t>(got));
    }
  }
  if (!ended) {
    // Without the kill, the waitpid below could block for as long as the work runs.
    kill(m_child, SIGKILL);
  }
  int status = 0;
  waitpid(m_child, &status, 0);
  // The pid is reaped and may be reused: the destructor must not signal it, and a second Run
  // returns nothing.
  m_child = -1;
  const std::size_t lineEnd = message.find('\n');
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || lineEnd == std::string::npos) {
    return std::nullopt;
  }
  ChildResult result;
  long elapsed = 0;
  // "12 340\nok" becomes 12 ms, 340 KiB and the report "ok"; later line breaks stay in the report.
  if (std::sscanf(message.c_str(), "%ld %ld", &elapsed, &result.peakGrowthKiB) != 2) {
    return std::nullopt;
  }
  result.elapsed = std::chrono::milliseconds(elapsed);
  result.report = message.substr(lineEnd + 1);
  return result;
}

}  // namespace orvtest
