// Heap allocations per value of the library's codec: how many blocks one
// FromXML of each payload's value asks the allocator for, how many its
// destruction gives back to it, and how many one ToXML asks for; each after
// one reading and release of the same payload, as a client reads one
// response after another. Untimed: the counting hook below
// would cost the timed benchmarks their figures.
//
//   orvnet-bench-allocs [--out FILE.json] [--repeat N] [CASE...]
//
// Every payload by default, or the cases named. --repeat runs each decode
// and encode N times more without counting, for instruction counts under
// valgrind --tool=callgrind (A/B comparisons on a shared machine).
//
// With the local nginx's port in $ORVNET_BENCH_PORT, also the allocations
// of one client's calls (the small call and the 1 MiB response of the call
// benchmarks), per call, after a few calls that warm the client up.
//
// The hook replaces malloc and its relatives in this executable; the shared
// library and the C++ library bind to it, so operator new counts as well.
#include "Payloads.h"

#include <benchmark/benchmark.h>

#include <errors/COrvException.h>
#include <xmlrpc/XMLRPCClient.h>
#include <xmlrpc/XMLRPCValue.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::size_t> g_allocations{0};
std::atomic<std::size_t> g_frees{0};

struct Counts {
  std::size_t allocations = 0;
  std::size_t frees = 0;
};

Counts Now() {
  return {g_allocations.load(std::memory_order_relaxed), g_frees.load(std::memory_order_relaxed)};
}

Counts Since(const Counts& before) {
  const Counts now = Now();
  return {now.allocations - before.allocations, now.frees - before.frees};
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  // A move to a new block is one allocation, whether or not it happens in
  // place: the caller asked for one.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (block != nullptr) {
    g_frees.fetch_add(1, std::memory_order_relaxed);
  }
  return __libc_realloc(block, size);
}

void free(void* block) {
  if (block != nullptr) {
    g_frees.fetch_add(1, std::memory_order_relaxed);
  }
  __libc_free(block);
}

}  // extern "C"

namespace {

using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCValue;

// The allocations of calls calls on client of method at path, after warm
// calls that are not counted; the number of calls made, 0 on a failure.
std::size_t CountCalls(const wchar_t* path, int warm, int calls, std::size_t& allocations) {
  XMLRPCClient client(L"127.0.0.1", orvbench::ServerPort(), path, false);
  const std::vector<XMLRPCValue> params = {XMLRPCValue(42)};
  try {
    for (int i = 0; i < warm; ++i) {
      XMLRPCValue result;
      client.ExecuteRequest(L"bench.small", params, result);
    }
    const Counts before = Now();
    for (int i = 0; i < calls; ++i) {
      XMLRPCValue result;
      client.ExecuteRequest(L"bench.small", params, result);
    }
    allocations = Since(before).allocations;
    return static_cast<std::size_t>(calls);
  } catch (const orvan::COrvException& e) {
    std::printf("calls to %ls: %s\n", path, orvbench::Printable(e.GetFullMessage()).c_str());
    return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string outPath;
  int repeat = 0;
  std::vector<std::string> cases;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      outPath = argv[++i];
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
    } else {
      cases.emplace_back(argv[i]);
    }
  }
  if (cases.empty()) {
    cases = orvbench::CodecPayloadNames();
  }

  std::string json = "{\"allocations\": [\n";
  bool first = true;
  auto add = [&json, &first](const std::string& name, std::size_t values, std::size_t count) {
    char line[256];
    std::snprintf(line, sizeof line, "%s  {\"name\": \"%s\", \"values\": %zu, \"count\": %zu}",
                  first ? "" : ",\n", name.c_str(), values, count);
    json += line;
    first = false;
  };
  std::printf("%-8s %8s %14s %14s %14s\n", "case", "values", "decode allocs", "release frees",
              "encode allocs");
  for (const std::string& name : cases) {
    const std::string document = orvbench::LoadPayload(name);
    const std::size_t values = orvbench::CountValues(document);
    const std::string text = orvbench::ResultValueText(document);
    try {
      Counts decode;
      Counts release;
      Counts encode;
      {
        // Once before counting, as a client reads one response after
        // another: the counts are those of a thread that has released a
        // value before.
        XMLRPCValue warm;
        warm.FromXML(text.c_str());
      }
      {
        XMLRPCValue value;
        const Counts before = Now();
        value.FromXML(text.c_str());
        decode = Since(before);
        const Counts beforeEncode = Now();
        std::string written = value.ToXML();
        encode = Since(beforeEncode);
        const Counts beforeRelease = Now();
        value = XMLRPCValue();
        release = Since(beforeRelease);
      }
      for (int i = 0; i < repeat; ++i) {
        XMLRPCValue value;
        value.FromXML(text.c_str());
        std::string written = value.ToXML();
        benchmark::DoNotOptimize(written);
      }
      std::printf("%-8s %8zu %14.2f %14.2f %14.2f\n", name.c_str(), values,
                  static_cast<double>(decode.allocations) / static_cast<double>(values),
                  static_cast<double>(release.frees) / static_cast<double>(values),
                  static_cast<double>(encode.allocations) / static_cast<double>(values));
      add("decode/orvnet/" + name, values, decode.allocations);
      add("release/orvnet/" + name, values, release.frees);
      add("encode/orvnet/" + name, values, encode.allocations);
    } catch (const orvan::COrvException& e) {
      std::printf("%-8s %s\n", name.c_str(), orvbench::Printable(e.GetFullMessage()).c_str());
    }
  }
  if (orvbench::ServerPort() != 0) {
    const struct {
      const char* name;
      const wchar_t* path;
      int calls;
    } callCases[] = {{"small", L"/RPC2", 1000}, {"1m", L"/1m", 50}};
    for (const auto& call : callCases) {
      std::size_t allocations = 0;
      const std::size_t made = CountCalls(call.path, 10, call.calls, allocations);
      if (made > 0) {
        std::printf("call %-5s %8zu %14.2f allocations per call\n", call.name, made,
                    static_cast<double>(allocations) / static_cast<double>(made));
        add(std::string("call/orvnet/") + call.name, made, allocations);
      }
    }
  }
  json += "\n]}\n";
  if (!outPath.empty()) {
    FILE* out = std::fopen(outPath.c_str(), "w");
    if (out == nullptr || std::fwrite(json.data(), 1, json.size(), out) != json.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "orvnet-bench-allocs: cannot write %s\n", outPath.c_str());
      return 1;
    }
  }
  return 0;
}
