// The loop of a library decode case: read(value) into a fresh value per
// iteration, an error or a text handed back (read returns false) ending the
// case with its message.
#ifndef ORVNET_BENCH_VALUEDECODE_H
#define ORVNET_BENCH_VALUEDECODE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <errors/COrvException.h>
#include <xmlrpc/XMLRPCValue.h>

#include "BenchReport.h"
#include "Payloads.h"

namespace orvbench {

// A codec payload as the library's decode cases read it: the returned
// value's text, with the size and value count of the whole document.
struct ValuePayload {
  std::string name;
  std::shared_ptr<const std::string> text;
  std::size_t bytes;
  std::size_t values;
};

inline std::vector<ValuePayload> ValuePayloads() {
  std::vector<ValuePayload> payloads;
  for (const std::string& name : CodecPayloadNames()) {
    const std::string document = LoadPayload(name);
    payloads.push_back({name, std::make_shared<const std::string>(ResultValueText(document)),
                        document.size(), CountValues(document)});
  }
  return payloads;
}

template <typename Read>
void DecodeValues(benchmark::State& state, std::size_t bytes, std::size_t values, Read read) {
  for (auto _ : state) {
    Orv_Net_XMLRPC::XMLRPCValue value;
    try {
      if (!read(value)) {
        state.SkipWithError("handed back");
        break;
      }
    } catch (const orvan::COrvException& e) {
      state.SkipWithError(Printable(e.GetFullMessage()).c_str());
      break;
    }
    benchmark::DoNotOptimize(value.GetType());
  }
  ReportCodec(state, bytes, values);
}

}  // namespace orvbench

#endif
