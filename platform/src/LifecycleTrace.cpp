#include "platform/LifecycleTrace.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace orvplatform {

namespace {

// Enough for many load and unload rounds of a handful of modules, small
// enough to cost nothing in a process that never reads it.
constexpr std::size_t kMaxEvents = 256;

struct Trace {
  std::mutex lock;
  std::deque<std::string> events;
};

Trace& GetTrace() {
  // Never destroyed: modules record their shut-down while the process exits,
  // possibly after this library's own static objects would have gone.
  static Trace* trace = new Trace();
  return *trace;
}

}  // namespace

void RecordLifecycleEvent(const std::string& event) {
  try {
    Trace& trace = GetTrace();
    std::lock_guard<std::mutex> guard(trace.lock);
    if (trace.events.size() == kMaxEvents) {
      trace.events.pop_front();
    }
    trace.events.push_back(event);
  } catch (...) {
    // A record that cannot be kept is dropped: the trace must never disturb
    // the start-up or shut-down that it records.
  }
}

std::vector<std::string> LifecycleEvents() {
  Trace& trace = GetTrace();
  std::lock_guard<std::mutex> guard(trace.lock);
  return std::vector<std::string>(trace.events.begin(), trace.events.end());
}

void ClearLifecycleEvents() {
  Trace& trace = GetTrace();
  std::lock_guard<std::mutex> guard(trace.lock);
  trace.events.clear();
}

}  // namespace orvplatform
