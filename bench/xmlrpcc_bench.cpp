// The xmlrpc-c peer: its C++ value API decoding and encoding the payloads,
// and its curl client calling the local nginx.
#include "BenchReport.h"
#include "Payloads.h"

#include <xmlrpc-c/base.h>
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/client.hpp>
#include <xmlrpc-c/client_transport.hpp>
#include <xmlrpc-c/xml.hpp>

#include <climits>
#include <memory>
#include <string>

namespace {

using orvbench::CaseName;

// Timing covers the parse, the building of the value and the freeing of both, since outcome and
// result are local to the loop body.
void Decode(benchmark::State& state, const std::string& document, std::size_t values) {
  for (auto _ : state) {
    xmlrpc_c::rpcOutcome outcome;
    xmlrpc_c::xml::parseResponse(document, &outcome);
    // getResult throws when the document holds a fault. main makes the same call on each payload
    // before it registers the encode case, so a payload timed here has already passed it once.
    xmlrpc_c::value result = outcome.getResult();
    benchmark::DoNotOptimize(result.type());
  }
  orvbench::ReportCodec(state, document.size(), values);
}

// bytes is the size of the document that value was decoded from, not the length of the text
// written here, so a payload's encode and decode rates rest on the same size.
void Encode(benchmark::State& state, const xmlrpc_c::value& value, std::size_t bytes,
            std::size_t values) {
  for (auto _ : state) {
    std::string text;
    xmlrpc_c::xml::generateResponse(xmlrpc_c::rpcOutcome(value), &text);
    benchmark::DoNotOptimize(text.data());
  }
  orvbench::ReportCodec(state, bytes, values);
}

// One client and one transport for the whole run, as an application keeps them.
struct Caller {
  // The transport must stay declared before the client: members are built in this order and
  // destroyed in reverse, so the pointer the client gets is valid for its whole life.
  xmlrpc_c::clientXmlTransport_curl transport;
  xmlrpc_c::client_xml client{&transport};
};

void Call(benchmark::State& state, const std::string& path, const std::string& method,
          const xmlrpc_c::paramList& params) {
  if (orvbench::ServerPort() == 0) {
    state.SkipWithError("ORVNET_BENCH_PORT is not set: no server to call");
    return;
  }
  // Built by the first run that gets past the port check, then shared by the later runs of all
  // three call cases, so its set-up falls outside the timed loop.
  static Caller caller;
  xmlrpc_c::carriageParm_curl0 parm(orvbench::ServerURL(path));
  for (auto _ : state) {
    // An xmlrpc-c rpc object can be executed only once, so each iteration needs a new one, and
    // making it is part of the measured time.
    xmlrpc_c::rpcPtr rpc(method, params);
    try {
      rpc->call(&caller.client, &parm);
      // getResult throws if the server answered with a fault, so a fault ends the case with an
      // error just as a transport failure does.
      benchmark::DoNotOptimize(rpc->getResult().type());
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The payloads are far above the default 512 KiB document size and 64
  // levels of nesting that xmlrpc-c accepts.
  xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, 1UL << 30);
  // Both limits are global to the process and have to be raised before the loop below, which
  // already parses every payload while registering.
  xmlrpc_limit_set(XMLRPC_NESTING_LIMIT_ID, 100000);

  for (const std::string& name : orvbench::CodecPayloadNames()) {
    // The benchmarks run only after this loop has ended, so the lambdas share ownership of the
    // document and the value instead of referring to locals.
    auto document = std::make_shared<std::string>(orvbench::LoadPayload(name));
    const std::size_t values = orvbench::CountValues(*document);
    benchmark::RegisterBenchmark(
        CaseName("decode", "xmlrpc-c", name).c_str(),
        [document, values](benchmark::State& state) { Decode(state, *document, values); });
    // Decoded once, outside any timing, to give the encode case a value to write.
    xmlrpc_c::rpcOutcome outcome;
    xmlrpc_c::xml::parseResponse(*document, &outcome);
    auto value = std::make_shared<xmlrpc_c::value>(outcome.getResult());
    const std::size_t bytes = document->size();
    benchmark::RegisterBenchmark(
        CaseName("encode", "xmlrpc-c", name).c_str(),
        [value, bytes, values](benchmark::State& state) { Encode(state, *value, bytes, values); });
  }

  xmlrpc_c::paramList small;
  small.add(xmlrpc_c::value_int(42));
  xmlrpc_c::paramList large;
  large.add(xmlrpc_c::value_string(orvbench::LargeCallString()));
  // Real time is used because a call mostly waits for the server, which the CPU time of this
  // process would leave out.
  benchmark::RegisterBenchmark("call/xmlrpc-c/small", [small](benchmark::State& state) {
    Call(state, "/RPC2", "bench.small", small);
  })->UseRealTime();
  benchmark::RegisterBenchmark("call/xmlrpc-c/64k", [large](benchmark::State& state) {
    Call(state, "/RPC2", "bench.large", large);
  })->UseRealTime();
  // The request is the same small one as above; only the path differs, so the size under test is
  // that of the reply.
  benchmark::RegisterBenchmark("call/xmlrpc-c/1m", [small](benchmark::State& state) {
    Call(state, "/1m", "bench.small", small);
  })->UseRealTime();

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
