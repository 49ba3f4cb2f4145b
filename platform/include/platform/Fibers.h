// Several tasks at once on the calling thread: each runs on a fiber of its
// own, and whenever one waits for a socket or for time the others run. The
// library starts no thread for this; everything, the tasks' callbacks
// included, runs on the thread that called FiberGroup::Run.
//
// A wait made through FiberWait or PauseFor outside a group's fiber simply
// blocks, so the same code serves a single call and a task of a group.
// Whatever waits for the network (the transport's wait loop today; any
// exchange that drives its own socket, the same way) waits through
// FiberWait with its sockets, the events it wants and its next deadline.
#ifndef ORVPLATFORM_FIBERS_H
#define ORVPLATFORM_FIBERS_H

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/PlatformExport.h"

namespace orvplatform {

// How a wait ended: what it waited for happened (or its time passed), the
// task's deadline passed, or its group was cancelled. A task that is told
// Deadline or Cancelled ends what it was doing and returns soon.
enum class WaitEnd { Ready, Deadline, Cancelled };

class ORVPLATFORM_API FiberGroup {
 public:
  using Clock = std::chrono::steady_clock;

  FiberGroup();
  ~FiberGroup() = default;
  FiberGroup(const FiberGroup&) = delete;
  FiberGroup& operator=(const FiberGroup&) = delete;

  // Runs task(0) to task(count - 1), started in that order, at most limit
  // (at least 1) at a time, and returns when all have ended. A task must
  // not throw. One group runs at a time on a thread; Run called from
  // within a task runs the nested tasks one after another.
  void Run(std::size_t count, std::size_t limit, const std::function<void(std::size_t)>& task);
  // Makes every wait of a running task end with Cancelled, now and from
  // now on; tasks not yet started still start (and should end at once).
  // Callable from any task or callback of the group.
  void Cancel() { m_cancelled = true; }
  bool Cancelled() const { return m_cancelled; }

 private:
  bool m_cancelled = false;
};

// The group whose task is running on the calling thread; null outside one.
ORVPLATFORM_API FiberGroup* CurrentFiberGroup();
// Sets when the waits of the running task end with Deadline from now on
// (Clock::time_point::max(): never). Does nothing outside a task.
ORVPLATFORM_API void SetFiberDeadline(FiberGroup::Clock::time_point deadline);
// Waits until one of the count descriptors is ready for its events
// (revents filled in), or timeoutMilliseconds have passed (-1: no bound).
// Outside a task this is poll(2); a failure of poll counts as Ready.
ORVPLATFORM_API WaitEnd FiberWait(pollfd* fds, std::size_t count, int timeoutMilliseconds);
// Waits for the time given, letting the group's other tasks run.
ORVPLATFORM_API WaitEnd PauseFor(std::chrono::milliseconds wait);

}  // namespace orvplatform

#endif
