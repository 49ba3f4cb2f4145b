// Lists the processes of a supervisor-like XML-RPC server, with the
// supervisor's own state, in one request: a client made from a URL (user
// information in it becomes Basic credentials), a time-out for the whole
// call, and a multicall of supervisor.getState and
// supervisor.getAllProcessInfo. The example server
// (examples/server/xmlrpc_server.py) offers both in the standard form of a
// multicall's results, supervisord in the bare one; the batch's form is
// found from its results.
//
//   processes [URL]          the URL defaults to http://127.0.0.1:9001/RPC2
//
// Prints "supervisor RUNNING", then one line a process, its name, state and
// description: "web RUNNING pid 4711, uptime 1:02:03".
#include <iostream>

#include "errors/GenericException.h"
#include "xmlrpc/XMLRPCClient.h"

using namespace Orv_Net_XMLRPC;

int main(int argc, char** argv) try {
  XMLRPCClient client(std::string(argc > 1 ? argv[1] : "http://127.0.0.1:9001/RPC2"));
  Orv_Net_HTTP::HTTPClientSettings settings;
  settings.totalTimeout = std::chrono::seconds(5);  // connecting included
  client.SetClientSettings(settings);
  std::vector<XMLRPCCallResult> results = client.ExecuteMulticall(
      {{L"supervisor.getState", {}}, {L"supervisor.getAllProcessInfo", {}}});
  // Value() throws a call's fault, to the first catch below.
  std::cout << "supervisor " << static_cast<std::string&>(results[0].Value()["statename"]) << "\n";
  for (XMLRPCValue& process : results[1].Value().Elements())
    std::cout << static_cast<std::string&>(process["name"]) << " "
              << static_cast<std::string&>(process["statename"]) << " "
              << static_cast<std::string&>(process["description"]) << "\n";
} catch (const orvan::COrvException& e) {  // a fault, a bad URL, an HTTP error
  std::wcerr << L"error: " << e.GetMessage() << L"\n";
  return 1;
} catch (GenericException* e) {  // the transport: no connection, a time-out
  std::wcerr << L"error: " << e->m_message << L"\n";
  e->Delete();
  return 1;
}
