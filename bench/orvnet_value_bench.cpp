// The library's codec: XMLRPCValue::FromXML of each payload's returned value
// and ToXML of the decoded value, on the same payloads as the peers; and
// the trees of TreeBench.h, built as a caller builds them.
#include "BenchReport.h"
#include "Payloads.h"
#include "TreeBench.h"
#include "ValueDecode.h"

#include <errors/COrvException.h>
#include <xmlrpc/XMLRPCValue.h>

#include <memory>
#include <string>

namespace {

using Orv_Net_XMLRPC::XMLRPCValue;

void Decode(benchmark::State& state, const std::string& text, std::size_t bytes,
            std::size_t values) {
  orvbench::DecodeValues(state, bytes, values, [&text](XMLRPCValue& value) {
    value.FromXML(text.c_str());
    return true;
  });
}

void Encode(benchmark::State& state, const XMLRPCValue& value, std::size_t bytes,
            std::size_t values) {
  for (auto _ : state) {
    auto text = value.ToXML();
    benchmark::DoNotOptimize(text);
  }
  orvbench::ReportCodec(state, bytes, values);
}

XMLRPCValue BuildTree() {
  XMLRPCValue tree = XMLRPCValue::EmptyArray();
  for (int i = 0; i < orvbench::kTreeRecords; ++i) {
    tree.AddElement(XMLRPCValue::EmptyStruct());
    XMLRPCValue& record = tree[i];
    record["id"] = XMLRPCValue(i);
    record["name"] = XMLRPCValue(orvbench::RecordName(i));
    record["size"] = XMLRPCValue(std::int64_t{1} << 33);
    record["done"] = XMLRPCValue(i % 2 == 0);
    record["ratio"] = XMLRPCValue(0.5 * i);
    record["path"] = XMLRPCValue(orvbench::RecordPath(i));
  }
  return tree;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const orvbench::ValuePayload& payload : orvbench::ValuePayloads()) {
    const std::string& name = payload.name;
    const std::size_t bytes = payload.bytes;
    const std::size_t values = payload.values;
    const auto& text = payload.text;
    benchmark::RegisterBenchmark(
        orvbench::CaseName("decode", "orvnet", name).c_str(),
        [text, bytes, values](benchmark::State& state) { Decode(state, *text, bytes, values); });
    auto decoded = std::make_shared<XMLRPCValue>();
    try {
      decoded->FromXML(text->c_str());
    } catch (const orvan::COrvException&) {
      // Decode reports the error for this payload; an empty value still
      // lets the encode case run and show that it wrote nothing.
    }
    benchmark::RegisterBenchmark(orvbench::CaseName("encode", "orvnet", name).c_str(),
                                 [decoded, bytes, values](benchmark::State& state) {
                                   Encode(state, *decoded, bytes, values);
                                 });
  }
  orvbench::RegisterTreeBenchmarks<XMLRPCValue>("orvnet", BuildTree);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
