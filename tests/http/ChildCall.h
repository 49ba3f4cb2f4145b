// Runs a piece of work in a child process, for tests that must bound what
// a call costs: the child's peak resident memory is the call's own, and a
// call that never returns is killed (by its PID) instead of holding the
// test. The child is forked before the test starts any thread of its own
// (its server, typically), so that it starts with one thread and no lock
// held elsewhere.
#ifndef ORVNET_TESTS_HTTP_CHILDCALL_H
#define ORVNET_TESTS_HTTP_CHILDCALL_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace orvtest {

struct ChildResult {
  std::string report;  // what the work returned
  std::chrono::milliseconds elapsed{0};
  long peakGrowthKiB = 0;  // peak resident memory during the work, above the start
};

class ChildCall {
 public:
  // Forks the child, which waits for Run's argument before it calls
  // work(argument). Throws std::runtime_error when this process has more
  // than one thread or the fork fails.
  explicit ChildCall(std::function<std::string(int)> work);
  ~ChildCall();
  ChildCall(const ChildCall&) = delete;
  ChildCall& operator=(const ChildCall&) = delete;

  // Hands argument to the child and waits up to limit for its result.
  // Nothing when the child did not report in time (it is then killed) or
  // died without reporting.
  std::optional<ChildResult> Run(int argument, std::chrono::milliseconds limit);

 private:
  pid_t m_child = -1;
  int m_toChild = -1;
  int m_fromChild = -1;
};

}  // namespace orvtest

#endif
