// nlohmann/json's trees, whose values hold their scalars in place, as the
// peer of the library's value in building, copying and releasing records.
#include "TreeBench.h"

#include <nlohmann/json.hpp>

namespace {

nlohmann::json BuildTree() {
  nlohmann::json tree = nlohmann::json::array();
  for (int i = 0; i < orvbench::kTreeRecords; ++i) {
    nlohmann::json& record = tree.emplace_back(nlohmann::json::object());
    record["id"] = i;
    record["name"] = orvbench::RecordName(i);
    record["size"] = std::int64_t{1} << 33;
    record["done"] = i % 2 == 0;
    record["ratio"] = 0.5 * i;
    record["path"] = orvbench::RecordPath(i);
  }
  return tree;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  orvbench::RegisterTreeBenchmarks<nlohmann::json>("nlohmann", BuildTree);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
