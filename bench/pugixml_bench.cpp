// The codec limits: a pugixml DOM parse of the payload text, which builds the
// tree and nothing more (a reader that also makes values has more to do),
// and pugixml writing that tree back to text, without indentation, into
// one string.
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

// Appends what pugixml writes to a string.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : m_out(out) {}
  void write(const void* data, std::size_t size) override {
    m_out.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& m_out;
};

void Write(benchmark::State& state, const pugi::xml_document& tree, std::size_t bytes,
           std::size_t values) {
  for (auto _ : state) {
    std::string text;
    StringWriter writer(text);
    tree.save(writer, "", pugi::format_raw);
    benchmark::DoNotOptimize(text);
  }
  orvbench::ReportCodec(state, bytes, values);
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
    auto tree = std::make_shared<pugi::xml_document>();
    if (tree->load_buffer(document->data(), document->size())) {
      const std::size_t bytes = document->size();
      benchmark::RegisterBenchmark(
          orvbench::CaseName("encode", "pugixml", name).c_str(),
          [tree, bytes, values](benchmark::State& state) { Write(state, *tree, bytes, values); });
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
