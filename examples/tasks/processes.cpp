// A process supervisor's processes and their states, then the end of one
// process's log. processes.py is the same program in Python.
//
//   processes URL NAME
#include <iostream>

#include <orvnet/xmlrpc/XMLRPCClient.h>

using Orv_Net_XMLRPC::XMLRPCValue;

int main(int, char** argv) try {
  Orv_Net_XMLRPC::XMLRPCClient server{std::string(argv[1])};
  for (XMLRPCValue& process : server.Call<std::vector<XMLRPCValue>>("supervisor.getAllProcessInfo"))
    std::cout << process["name"].AsString() << " " << process["statename"].AsString() << "\n";
  std::cout << server.Call<std::string>("supervisor.readProcessStdoutLog", argv[2], -200, 0);
} catch (const std::exception& e) {
  std::cerr << "error: " << e.what() << "\n";
  return 1;
}
