// The library's client: one XMLRPCClient calling the local nginx with the same
// three calls as the peers and the bare libcurl loop; then the typed calls
// beside ExecuteRequest: the small call, and the 1 MiB response of records
// read into a vector of bound structs, against the same program written
// with ExecuteRequest and its members read by hand.
#include "BenchReport.h"
#include "Payloads.h"

#include <errors/COrvException.h>
#include <xmlrpc/XMLRPCClient.h>
#include <xmlrpc/XMLRPCTyped.h>
#include <xmlrpc/XMLRPCValue.h>

#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// One record of the 1 MiB response, bound as a typed call reads it.
struct Record {
  int id = 0;
  std::string name;
  double score = 0;
  bool active = false;
  std::tm when{};
  std::vector<std::uint8_t> blob;
};
ORVNET_XMLRPC_STRUCT(Record, id, name, score, active, when, blob)

namespace {

using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCValue;

// Runs call once an iteration on a client of path; a failure ends the
// benchmark with its text.
template <typename CallOnce>
void Calls(benchmark::State& state, const wchar_t* path, CallOnce call) {
  if (orvbench::ServerPort() == 0) {
    state.SkipWithError("ORVNET_BENCH_PORT is not set: no server to call");
    return;
  }
  XMLRPCClient client(L"127.0.0.1", orvbench::ServerPort(), path, false);
  for (auto _ : state) {
    try {
      call(client);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
}

// The records of value, their members read by hand, as a program without
// the typed calls reads them.
std::vector<Record> ReadByHand(const XMLRPCValue& value) {
  std::vector<Record> records;
  records.reserve(value.Length());
  for (const XMLRPCValue& element : value.Elements()) {
    Record record;
    record.id = element.GetMember("id").AsInt();
    record.name = element.GetMember("name").AsString();
    record.score = element.GetMember("score").AsDouble();
    record.active = element.GetMember("active").AsBool();
    record.when = element.GetMember("when").AsDateTime();
    record.blob = element.GetMember("blob").AsBytes();
    records.push_back(std::move(record));
  }
  return records;
}

void Call(benchmark::State& state, const wchar_t* path, const wchar_t* method,
          const std::vector<XMLRPCValue>& params) {
  if (orvbench::ServerPort() == 0) {
    state.SkipWithError("ORVNET_BENCH_PORT is not set: no server to call");
    return;
  }
  XMLRPCClient client(L"127.0.0.1", orvbench::ServerPort(), path, false);
  for (auto _ : state) {
    XMLRPCValue result;
    try {
      client.ExecuteRequest(method, params, result);
    } catch (const orvan::COrvException& e) {
      state.SkipWithError(orvbench::Printable(e.GetFullMessage()).c_str());
      break;
    } catch (...) {
      state.SkipWithError("the call raised an exception other than COrvException");
      break;
    }
    benchmark::DoNotOptimize(result.GetType());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto small = std::make_shared<std::vector<XMLRPCValue>>();
  small->push_back(XMLRPCValue(42));
  auto large = std::make_shared<std::vector<XMLRPCValue>>();
  large->push_back(XMLRPCValue(orvbench::LargeCallString().c_str()));
  benchmark::RegisterBenchmark("call/orvnet/small", [small](benchmark::State& state) {
    Call(state, L"/RPC2", L"bench.small", *small);
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/orvnet/64k", [large](benchmark::State& state) {
    Call(state, L"/RPC2", L"bench.large", *large);
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/orvnet/1m", [small](benchmark::State& state) {
    Call(state, L"/1m", L"bench.small", *small);
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/orvnet-typed/small", [](benchmark::State& state) {
    Calls(state, L"/RPC2", [](XMLRPCClient& client) {
      benchmark::DoNotOptimize(client.Call<std::string>("bench.small", 42));
    });
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/orvnet-typed/1m", [](benchmark::State& state) {
    Calls(state, L"/1m", [](XMLRPCClient& client) {
      benchmark::DoNotOptimize(client.Call<std::vector<Record>>("bench.small", 42));
    });
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/orvnet-byhand/1m", [small](benchmark::State& state) {
    Calls(state, L"/1m", [small](XMLRPCClient& client) {
      XMLRPCValue result;
      client.ExecuteRequest(std::string("bench.small"), *small, result);
      benchmark::DoNotOptimize(ReadByHand(result));
    });
  })->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
