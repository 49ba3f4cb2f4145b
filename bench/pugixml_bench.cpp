// The decode limit: a pugixml DOM parse of the payload text, which builds the
// tree and nothing more. A reader that also makes values cannot beat it.
#include "BenchReport.h"
#include "Payloads.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

namespace {

void Parse(benchmark::State& state, const std::string& document, std::size_t values) {
  for (auto _ : state) {
    pugi::xml_document tree;
    const pugi::xml_parse_result result = tree.load_buffer(document.data(), document.size());
    if (!result) {
      state.SkipWithError(result.description());
      break;
    }
    benchmark::DoNotOptimize(tree.first_child().type());
  }
  orvbench::ReportCodec(state, document.size(), values);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const std::string& name : orvbench::CodecPayloadNames()) {
    auto document = std::make_shared<std::string>(orvbench::LoadPayload(name));
    const std::size_t values = orvbench::CountValues(*document);
    benchmark::RegisterBenchmark(
        orvbench::CaseName("decode", "pugixml", name).c_str(),
        [document, values](benchmark::State& state) { Parse(state, *document, values); });
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
