// The fibers of FiberGroup: ucontext switches on stacks of their own, and
// one poll(2) over what every waiting fiber waits for.
#include "platform/Fibers.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cxxabi.h>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_FIBERS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_FIBERS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORV_FIBERS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORV_FIBERS_TSAN 1
#endif
#endif
#ifdef ORV_FIBERS_ASAN
#include <sanitizer/asan_interface.h>
#endif
#ifdef ORV_FIBERS_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace orvplatform {
namespace {

using Clock = FiberGroup::Clock;

// Room for a call's reading and its callbacks; the pages are only taken
// as they are touched.
constexpr std::size_t kStackBytes = std::size_t{1} << 20;

// The C++ runtime keeps the exceptions being handled per thread; each
// fiber has its own, swapped in and out with it, so that a fiber that
// waits inside a handler does not see another fiber's.
struct ExceptionState {
  void* caught = nullptr;
  unsigned int uncaught = 0;
};

// Stores the thread's present state in save, then installs load. The cast relies on the Itanium
// C++ ABI, where the globals begin with these two fields in this order, so their types and order
// must stay as they are.
void SwapExceptionState(ExceptionState& save, const ExceptionState& load) {
  auto* globals = reinterpret_cast<ExceptionState*>(abi::__cxa_get_globals());
  save = *globals;
  *globals = load;
}

// One task with its saved context, its stack and the terms of its present wait. fds, count and
// wake hold for a single wait: FiberWait sets them before Yield and resets them afterwards.
// deadline stays in force until SetFiberDeadline changes it. Fiber does not unmap its stack
// itself; Release hands the mapping to spareStacks.
struct Fiber {
  ucontext_t context{};
  char* mapping = nullptr;  // the guard page, then the stack
  std::size_t index = 0;
  bool done = false;
  // What the fiber waits for while it is switched out.
  pollfd* fds = nullptr;
  std::size_t count = 0;
  Clock::time_point wake = Clock::time_point::max();
  Clock::time_point deadline = Clock::time_point::max();
  // Written by Run's loop just before it resumes the fiber, and returned from there by FiberWait.
  WaitEnd end = WaitEnd::Ready;
  ExceptionState exceptions;
  void* tsanFiber = nullptr;

  void* StackBottom() const { return mapping + Page(); }
  static std::size_t Page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
};

// The state of one Run on one thread. It holds references to the group and the task, so both must
// outlive it, and its own address must not change, since Entry receives it as a number.
struct Scheduler {
  Scheduler(FiberGroup& g, const std::function<void(std::size_t)>& t) : group(g), task(t) {}
  ~Scheduler() {
    for (char* mapping : spareStacks) {
      munmap(mapping, kStackBytes + Fiber::Page());
    }
  }

  // A fiber for task index, or null when no stack could be had.
  std::unique_ptr<Fiber> Make(std::size_t index);
  void Release(std::unique_ptr<Fiber> fiber);
  // Runs fiber until it waits or ends.
  void Resume(Fiber& fiber);
  // From within the running fiber: back to Run's loop.
  void Yield(Fiber& fiber, bool ending);
  static void Entry(unsigned int high, unsigned int low);

  FiberGroup& group;
  const std::function<void(std::size_t)>& task;
  ucontext_t main{};
  ExceptionState mainExceptions;
  // Set only between the two switches of Resume. Null therefore means that the thread is on its
  // own stack, where a wait has to block.
  Fiber* current = nullptr;
  std::vector<char*> spareStacks;
  void* tsanMain = nullptr;
  const void* mainStackBottom = nullptr;
  std::size_t mainStackSize = 0;
};

// Set while Run is active on this thread, except while a task runs without a stack of its own.
thread_local Scheduler* t_scheduler = nullptr;

std::unique_ptr<Fiber> Scheduler::Make(std::size_t index) {
  std::unique_ptr<Fiber> fiber(new (std::nothrow) Fiber);
  if (!fiber) {
    return nullptr;
  }
  const std::size_t page = Fiber::Page();
  // A reused mapping still has its guard page protected, so only a new one needs mprotect.
  if (!spareStacks.empty()) {
    fiber->mapping = spareStacks.back();
    spareStacks.pop_back();
  } else {
    void* mapping = mmap(nullptr, kStackBytes + page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) {
      return nullptr;
    }
    // A fiber that overruns its stack faults on the guard page instead of
    // writing over what lies below.
    mprotect(mapping, page, PROT_NONE);
    fiber->mapping = static_cast<char*>(mapping);
  }
  fiber->index = index;
  if (getcontext(&fiber->context) != 0) {
    spareStacks.push_back(fiber->mapping);
    return nullptr;
  }
  fiber->context.uc_stack.ss_sp = fiber->StackBottom();
  fiber->context.uc_stack.ss_size = kStackBytes;
  // With no successor context the thread would exit if Entry returned, so Entry ends in a Yield
  // that is never resumed.
  fiber->context.uc_link = nullptr;
  // makecontext passes int arguments, so the pointer travels in two halves: 0x7f0012345678 becomes
  // 0x7f00 and 0x12345678, which Entry joins again.
  const auto self = reinterpret_cast<std::uintptr_t>(this);
  makecontext(&fiber->context, reinterpret_cast<void (*)()>(&Scheduler::Entry), 2,
              static_cast<unsigned int>(self >> 32), static_cast<unsigned int>(self));
#ifdef ORV_FIBERS_TSAN
  fiber->tsanFiber = __tsan_create_fiber(0);
#endif
  return fiber;
}

void Scheduler::Release(std::unique_ptr<Fiber> fiber) {
#ifdef ORV_FIBERS_TSAN
  __tsan_destroy_fiber(fiber->tsanFiber);
#endif
  // Only for a fiber that is done: the next Make may hand this stack to another task.
  spareStacks.push_back(fiber->mapping);
}

// Returns once the fiber calls Yield. The first switch enters Entry, later ones continue after the
// swapcontext in Yield. current must be set before the switch because Entry finds its fiber
// through it.
void Scheduler::Resume(Fiber& fiber) {
  current = &fiber;
  SwapExceptionState(mainExceptions, fiber.exceptions);
#ifdef ORV_FIBERS_ASAN
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, fiber.StackBottom(), kStackBytes);
#endif
#ifdef ORV_FIBERS_TSAN
  __tsan_switch_to_fiber(fiber.tsanFiber, 0);
#endif
  swapcontext(&main, &fiber.context);
#ifdef ORV_FIBERS_ASAN
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
  current = nullptr;
}

void Scheduler::Yield(Fiber& fiber, bool ending) {
  SwapExceptionState(fiber.exceptions, mainExceptions);
#ifdef ORV_FIBERS_ASAN
  void* fakeStack = nullptr;
  // A null save slot tells AddressSanitizer that the fiber is ending, so that it frees the fiber's
  // fake stack.
  __sanitizer_start_switch_fiber(ending ? nullptr : &fakeStack, mainStackBottom, mainStackSize);
#else
  (void)ending;
#endif
#ifdef ORV_FIBERS_TSAN
  __tsan_switch_to_fiber(tsanMain, 0);
#endif
  swapcontext(&fiber.context, &main);
#ifdef ORV_FIBERS_ASAN
  __sanitizer_finish_switch_fiber(fakeStack, &mainStackBottom, &mainStackSize);
#endif
}

void Scheduler::Entry(unsigned int high, unsigned int low) {
  auto* scheduler = reinterpret_cast<Scheduler*>((static_cast<std::uintptr_t>(high) << 32) |
                                                 static_cast<std::uintptr_t>(low));
#ifdef ORV_FIBERS_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &scheduler->mainStackBottom, &scheduler->mainStackSize);
#endif
  Fiber& fiber = *scheduler->current;
  try {
    scheduler->task(fiber.index);
  } catch (...) {
    // A task's exception has no stack left to unwind into.
    std::terminate();
  }
  fiber.done = true;
  scheduler->Yield(fiber, true);
}

// How long poll may wait for until; 0 when it has passed.
int MillisecondsUntil(Clock::time_point until, Clock::time_point now) {
  if (until == Clock::time_point::max()) {
    return -1;
  }
  if (until <= now) {
    return 0;
  }
  // Rounded up, so that 0.4 ms left gives 1 and not 0, which would make Run spin until the time
  // came.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  // The cap keeps the value within int. A wait of 90 s polls for 60 s, finds nothing due, and
  // polls again for the rest.
  return static_cast<int>(std::min<std::int64_t>(left, 60'000));
}

}  // namespace

FiberGroup::FiberGroup() = default;
void FiberGroup::Run(std::size_t count, std::size_t limit,
                     const std::function<void(std::size_t)>& task) {
  // A Run inside a task starts no second scheduler: its tasks run one after another on the calling
  // fiber, and their waits still let the outer group's other fibers proceed.
  if (t_scheduler != nullptr) {
    for (std::size_t i = 0; i < count; ++i) {
      task(i);
    }
    return;
  }
  Scheduler scheduler(*this, task);
  t_scheduler = &scheduler;
  struct Leave {
    ~Leave() { t_scheduler = nullptr; }
  } leave;
#ifdef ORV_FIBERS_TSAN
  scheduler.tsanMain = __tsan_get_current_fiber();
#endif
  // With a limit of 0 no fiber would ever start and the outer loop would not end.
  limit = std::max<std::size_t>(limit, 1);
  std::vector<std::unique_ptr<Fiber>> live;
  std::vector<pollfd> polled;
  std::vector<std::size_t> firsts;
  std::size_t next = 0;
  while (next < count || !live.empty()) {
    while (live.size() < limit && next < count) {
      std::unique_ptr<Fiber> fiber = scheduler.Make(next);
      if (!fiber) {
        // Without a stack of its own the task runs here, holding up the
        // others while it waits, but it runs.
        scheduler.current = nullptr;
        // With no scheduler set, FiberWait blocks in poll instead of switching away from a fiber
        // that does not exist.
        t_scheduler = nullptr;
        task(next++);
        t_scheduler = &scheduler;
        continue;
      }
      ++next;
      scheduler.Resume(*fiber);
      if (fiber->done) {
        scheduler.Release(std::move(fiber));
      } else {
        live.push_back(std::move(fiber));
      }
    }
    if (live.empty()) {
      continue;
    }
    auto now = Clock::now();
    auto until = Clock::time_point::max();
    polled.clear();
    firsts.clear();
    for (const auto& fiber : live) {
      until = std::min({until, fiber->wake, fiber->deadline});
      // Where this fiber's entries begin in polled. Fibers with 2, 0 and 3 descriptors get 0, 2
      // and 2.
      firsts.push_back(polled.size());
      polled.insert(polled.end(), fiber->fds, fiber->fds + fiber->count);
    }
    // After a cancellation poll only looks and returns, since every waiting fiber is about to be
    // resumed anyway.
    const int timeout = m_cancelled ? 0 : MillisecondsUntil(until, now);
    if (poll(polled.data(), polled.size(), timeout) < 0) {
      // A failed poll, for example one interrupted by a signal, reports no descriptor as ready;
      // wake times and deadlines are still checked below.
      for (pollfd& fd : polled) {
        fd.revents = 0;
      }
    }
    now = Clock::now();
    for (std::size_t i = 0; i < live.size(); ++i) {
      Fiber& fiber = *live[i];
      bool ready = now >= fiber.wake;
      for (std::size_t k = 0; k < fiber.count; ++k) {
        fiber.fds[k].revents = polled[firsts[i] + k].revents;
        ready = ready || fiber.fds[k].revents != 0;
      }
      // Cancellation outranks the deadline, and the deadline outranks readiness. A timeout that
      // has run out counts as Ready, with revents left at 0.
      if (m_cancelled) {
        fiber.end = WaitEnd::Cancelled;
      } else if (now >= fiber.deadline) {
        fiber.end = WaitEnd::Deadline;
      } else if (ready) {
        fiber.end = WaitEnd::Ready;
      } else {
        continue;
      }
      scheduler.Resume(fiber);
    }
    // Finished fibers are removed only after the loop above, because firsts is matched to live by
    // index.
    for (auto& fiber : live) {
      if (fiber->done) {
        scheduler.Release(std::move(fiber));
      }
    }
    live.erase(std::remove(live.begin(), live.end(), nullptr), live.end());
  }
}

FiberGroup* CurrentFiberGroup() {
  return t_scheduler != nullptr && t_scheduler->current != nullptr ? &t_scheduler->group : nullptr;
}

// Takes effect at the fiber's next wait, and does nothing outside a fiber.
void SetFiberDeadline(Clock::time_point deadline) {
  if (t_scheduler != nullptr && t_scheduler->current != nullptr) {
    t_scheduler->current->deadline = deadline;
  }
}

// Within a fiber this records the wait and switches to Run's loop, which polls for all fibers
// together. Elsewhere it blocks the thread and returns Ready whatever poll reported, so the caller
// has to look at revents. A negative timeout waits without limit.
WaitEnd FiberWait(pollfd* fds, std::size_t count, int timeoutMilliseconds) {
  Scheduler* scheduler = t_scheduler;
  if (scheduler == nullptr || scheduler->current == nullptr) {
    if (count == 0) {
      if (timeoutMilliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMilliseconds));
      }
    } else {
      poll(fds, count, timeoutMilliseconds);
    }
    return WaitEnd::Ready;
  }
  Fiber& fiber = *scheduler->current;
  const auto now = Clock::now();
  // Checked before switching out, so a cancelled or overdue fiber gets its answer at once and its
  // descriptors are not polled.
  if (scheduler->group.Cancelled()) {
    return WaitEnd::Cancelled;
  }
  if (now >= fiber.deadline) {
    return WaitEnd::Deadline;
  }
  for (std::size_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
  }
  // Run reads and writes this array while the fiber is switched out, so it must stay valid until
  // Yield returns.
  fiber.fds = fds;
  fiber.count = count;
  // A timeout of 0 makes wake equal to now: the fiber still yields for one round of poll, which
  // gives the others a turn.
  fiber.wake = timeoutMilliseconds < 0 ? Clock::time_point::max()
                                       : now + std::chrono::milliseconds(timeoutMilliseconds);
  scheduler->Yield(fiber, false);
  fiber.fds = nullptr;
  fiber.count = 0;
  fiber.wake = Clock::time_point::max();
  return fiber.end;
}

WaitEnd PauseFor(std::chrono::milliseconds wait) {
  // A negative pause becomes 0, since FiberWait would take it as a wait without end; the upper
  // bound keeps the cast to int in range.
  const auto count = std::max<std::int64_t>(wait.count(), 0);
  return FiberWait(nullptr, 0, static_cast<int>(std::min<std::int64_t>(count, INT32_MAX)));
}

}  // namespace orvplatform
