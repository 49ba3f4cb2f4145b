// How every benchmark program names its cases and reports its figures, so
// that bench/report.py can put the library and its peers side by side.
//
// Names are "<operation>/<implementation>/<case>": decode/xmlrpc-c/P2,
// encode/orvnet/P1, call/curl/64k. Codec rates are taken over the bytes of the
// payload document for every implementation, whatever text it writes or
// reads itself, so that their ratios are ratios of time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace orvbench {

inline std::string CaseName(const std::string& operation, const std::string& implementation,
                            const std::string& payload) {
  return operation + "/" + implementation + "/" + payload;
}

// MB/s of text and seconds per value (shown in ns by report.py).
inline void ReportCodec(benchmark::State& state, std::size_t bytes, std::size_t values) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  state.counters["s_per_value"] = benchmark::Counter(
      static_cast<double>(values),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace orvbench
