// The tree benchmarks: building, copying and releasing an array of
// kTreeRecords structs of six members (an id, a name, a size, a flag, a
// ratio and a path), the shape of a listing's records, in each
// implementation's own value type. Names are tree/<implementation>/build,
// .../copy and .../release; each iteration handles the whole tree, and the
// rate is reported per struct.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>

namespace orvbench {

inline constexpr int kTreeRecords = 200000;

// The texts of record i: a name that a string holds in place, and a path
// that is longer.
inline std::string RecordName(int i) {
  return "item-" + std::to_string(i);
}
inline std::string RecordPath(int i) {
  return "/srv/data/archive/2024/" + std::to_string(i) + ".tar.gz";
}

inline void ReportTree(benchmark::State& state) {
  state.counters["s_per_value"] = benchmark::Counter(
      static_cast<double>(kTreeRecords),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times make(), which gives a Tree, and leaves its release out.
template <typename Tree, typename Make>
void TimeMaking(benchmark::State& state, Make make) {
  for (auto _ : state) {
    Tree tree = make();
    benchmark::DoNotOptimize(&tree);
    state.PauseTiming();
    { Tree released = std::move(tree); }
    state.ResumeTiming();
  }
  ReportTree(state);
}

// Registers the three cases of implementation, whose trees build makes.
template <typename Tree>
void RegisterTreeBenchmarks(const std::string& implementation, Tree (*build)()) {
  const std::string prefix = "tree/" + implementation + "/";
  benchmark::RegisterBenchmark((prefix + "build").c_str(), [build](benchmark::State& state) {
    TimeMaking<Tree>(state, build);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((prefix + "copy").c_str(), [build](benchmark::State& state) {
    const Tree source = build();
    TimeMaking<Tree>(state, [&source] { return source; });
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((prefix + "release").c_str(), [build](benchmark::State& state) {
    const Tree source = build();
    for (auto _ : state) {
      state.PauseTiming();
      {
        Tree copy = source;
        state.ResumeTiming();
      }
    }
    ReportTree(state);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace orvbench
