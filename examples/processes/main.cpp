// Lists the processes of a supervisor-like XML-RPC server, with the
// supervisor's own state, in one request: a client made from a URL (user
// information in it becomes Basic credentials), a time-out for the whole
// call, and a typed batch of supervisor.getState and
// supervisor.getAllProcessInfo, whose processes come as a vector of a
// plain struct. The example server (examples/server/xmlrpc_server.py)
// answers a multicall in the standard form of its results, supervisord in
// the bare one; the batch's form is found from its results.
//
//   processes [URL]          the URL defaults to http://127.0.0.1:9001/RPC2
//
// Prints "supervisor RUNNING", then one line a process, its name, state and
// description: "web RUNNING pid 4711, uptime 1:02:03".
#include <iostream>
#include <string>
#include <vector>

#include <orvnet/xmlrpc/XMLRPCClient.h>

using namespace Orv_Net_XMLRPC;

struct SupervisorState {
  std::string statename;
};
ORVNET_XMLRPC_STRUCT(SupervisorState, statename)

struct ProcessInfo {
  std::string name, statename, description;
};
ORVNET_XMLRPC_STRUCT(ProcessInfo, name, statename, description)

int main(int argc, char** argv) try {
  XMLRPCClient client(std::string(argc > 1 ? argv[1] : "http://127.0.0.1:9001/RPC2"));
  Orv_Net_HTTP::HTTPClientSettings settings;
  settings.totalTimeout = std::chrono::seconds(5);  // connecting included
  client.SetClientSettings(settings);
  TypedMulticall batch;
  auto state = batch.Add<SupervisorState>("supervisor.getState");
  auto processes = batch.Add<std::vector<ProcessInfo>>("supervisor.getAllProcessInfo");
  client.Execute(batch);
  // Get() throws its call's fault, to the catch below.
  std::cout << "supervisor " << state.Get().statename << "\n";
  for (const ProcessInfo& process : processes.Get())
    std::cout << process.name << " " << process.statename << " " << process.description << "\n";
} catch (const std::exception& e) {  // a fault, the transport, an HTTP status
  std::cerr << "error: " << e.what() << "\n";
  return 1;
}
