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
#include <cstdlib>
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

void Calls(benchmark::State& state, XMLRPCClient& client, const wchar_t* method,
           const std::vector<XMLRPCValue>& params) {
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

void Call(benchmark::State& state, const wchar_t* path, const wchar_t* method,
          const std::vector<XMLRPCValue>& params) {
  if (orvbench::ServerPort() == 0) {
    state.SkipWithError("ORVNET_BENCH_PORT is not set: no server to call");
    return;
  }
  XMLRPCClient client(L"127.0.0.1", orvbench::ServerPort(), path, false);
  Calls(state, client, method, params);
}

// Runs call once an iteration on a client of path; a failure ends the
// benchmark with its text.
template <typename CallOnce>
void TypedCalls(benchmark::State& state, const wchar_t* path, CallOnce call) {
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

// The small call to the server at the URL that variable gives.
void CallAt(benchmark::State& state, const char* variable, const std::vector<XMLRPCValue>& params) {
  const char* url = std::getenv(variable);
  if (url == nullptr || *url == '\0') {
    state.SkipWithError((std::string(variable) + " is not set: no server to call").c_str());
    return;
  }
  XMLRPCClient client{std::string(url)};
  Calls(state, client, L"bench.small", params);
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
  // The small call through the other transports: HTTP on nginx's Unix
  // socket, SCGI on a 127.0.0.1 port and on a Unix socket.
  for (const auto& [name, variable] :
       {std::pair{"call/orvnet/small-unix", "ORVNET_BENCH_UNIX_URL"},
        std::pair{"call/orvnet/small-scgi", "ORVNET_BENCH_SCGI_URL"},
        std::pair{"call/orvnet/small-scgi-unix", "ORVNET_BENCH_SCGI_UNIX_URL"}}) {
    const char* urlVariable = variable;
    benchmark::RegisterBenchmark(name, [small, urlVariable](benchmark::State& state) {
      CallAt(state, urlVariable, *small);
    })->UseRealTime();
  }
  benchmark::RegisterBenchmark("call/orvnet/64k", [large](benchmark::State& state) {
    Call(state, L"/RPC2", L"bench.large", *large);
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/orvnet/1m", [small](benchmark::State& state) {
    Call(state, L"/1m", L"bench.small", *small);
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/orvnet-typed/small", [](benchmark::State& state) {
    TypedCalls(state, L"/RPC2", [](XMLRPCClient& client) {
      benchmark::DoNotOptimize(client.Call<std::string>("bench.small", 42));
    });
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/orvnet-typed/1m", [](benchmark::State& state) {
    TypedCalls(state, L"/1m", [](XMLRPCClient& client) {
      benchmark::DoNotOptimize(client.Call<std::vector<Record>>("bench.small", 42));
    });
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/orvnet-byhand/1m", [small](benchmark::State& state) {
    TypedCalls(state, L"/1m", [small](XMLRPCClient& client) {
      XMLRPCValue result;
      client.ExecuteRequest(std::string("bench.small"), *small, result);
      benchmark::DoNotOptimize(ReadByHand(result));
    });
  })->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
