// The library's readers side by side on the codec payloads, in one run: the
// plain form's reader with the builder behind it (what FromXML runs), the
// builder over the whole text, and the builder fed the text in the pieces
// that a transport hands over.
#include "BenchReport.h"
#include "Payloads.h"
#include "ValueDecode.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/IncrementalReader.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCValue;

// The receive buffer that libcurl hands the body over in.
constexpr std::size_t kPiece = 16 * 1024;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const orvbench::ValuePayload& payload : orvbench::ValuePayloads()) {
    const std::string& name = payload.name;
    const std::size_t bytes = payload.bytes;
    const std::size_t values = payload.values;
    const auto& text = payload.text;
    benchmark::RegisterBenchmark(
        orvbench::CaseName("decode", "orvnet-plain-then-builder", name).c_str(),
        [text, bytes, values](benchmark::State& state) {
          orvbench::DecodeValues(state, bytes, values, [&text](XMLRPCValue& v) {
            Orv_Net_XMLRPC::ReadValueOnce(v, text->c_str());
            return true;
          });
        });
    benchmark::RegisterBenchmark(orvbench::CaseName("decode", "orvnet-builder", name).c_str(),
                                 [text, bytes, values](benchmark::State& state) {
                                   orvbench::DecodeValues(
                                       state, bytes, values, [&text](XMLRPCValue& v) {
                                         Orv_Net_XMLRPC::BuildValue(v, text->c_str());
                                         return true;
                                       });
                                 });
    benchmark::RegisterBenchmark(
        orvbench::CaseName("decode", "orvnet-builder-in-pieces", name).c_str(),
        [text, bytes, values](benchmark::State& state) {
          orvbench::DecodeValues(state, bytes, values, [&text](XMLRPCValue& v) {
            Orv_Net_XMLRPC::IncrementalReader reader(v, Orv_Net_XMLRPC::XMLRPCTextSettings());
            for (std::size_t at = 0; at < text->size(); at += kPiece) {
              reader.Feed(text->data() + at, std::min(kPiece, text->size() - at));
            }
            reader.Finish();
            return true;
          });
        });
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
