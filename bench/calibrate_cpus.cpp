// Which processors are quickest at this moment. On a shared machine a
// processor's speed swings with the load of its neighbours (on this kind of
// host by three quarters within seconds), and a benchmark process keeps the
// processor it started on; scripts/bench runs each round of programs on the
// processors this names, so that the library and its peers meet the same
// conditions.
//
//   orvnet-bench-calibrate [COUNT]   prints the COUNT quickest (default 2),
//                                    quickest first, one a line
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// A fixed amount of work that stays in registers: the time it takes is the
// processor's speed and nothing else.
std::uint64_t Spin(std::uint64_t rounds) {
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (std::uint64_t i = 0; i < rounds; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  return x;
}

// The best of a few short timings on cpu, in seconds; negative when the
// process may not run there.
double Time(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) {
    return -1;
  }
  double best = 1e9;
  volatile std::uint64_t sink = 0;
  for (int trial = 0; trial < 3; ++trial) {
    const auto start = std::chrono::steady_clock::now();
    sink = sink + Spin(2'000'000);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const long wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return 1;
  }
  std::vector<std::pair<double, int>> timings;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      const double seconds = Time(cpu);
      if (seconds >= 0) {
        timings.emplace_back(seconds, cpu);
      }
    }
  }
  std::sort(timings.begin(), timings.end());
  for (std::size_t i = 0; i < timings.size() && static_cast<long>(i) < wanted; ++i) {
    std::printf("%d\n", timings[i].second);
  }
  return timings.empty() ? 1 : 0;
}
