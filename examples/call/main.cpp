// Calls add(2, 3) and fail(4, "on purpose") on the example server
// (examples/server/xmlrpc_server.py) and prints what came back.
//
//   call HOST PORT
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCFault;
using Orv_Net_XMLRPC::XMLRPCValue;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: call HOST PORT\n";
    return 2;
  }
  const std::string host = argv[1];
  const std::wstring wideHost(host.begin(), host.end());
  XMLRPCClient client(wideHost.c_str(), std::atoi(argv[2]), L"/RPC2", false);

  try {
    XMLRPCValue sum;
    client.ExecuteRequest(L"add", {XMLRPCValue(2), XMLRPCValue(3)}, sum);
    std::cout << "add(2, 3) = " << static_cast<int&>(sum) << "\n";

    XMLRPCValue point;
    point["x"] = XMLRPCValue(1);
    point["label"] = XMLRPCValue("origin");
    XMLRPCValue echoed;
    client.ExecuteRequest(L"echo", {point}, echoed);
    std::cout << "echo(point) = " << echoed.ToXML() << "\n";
    std::cout << "  label: " << static_cast<std::string&>(echoed["label"]) << "\n";

    XMLRPCValue ignored;
    client.ExecuteRequest(L"fail", {XMLRPCValue(4), XMLRPCValue("on purpose")}, ignored);
  } catch (const XMLRPCFault& fault) {
    std::wcout << L"fault " << fault.GetFaultCode() << L": " << fault.GetMessage() << L"\n";
    return 0;
  } catch (const orvan::COrvException& e) {
    std::wcerr << L"error: " << e.GetMessage() << L"\n";
    return 1;
  } catch (GenericException* e) {
    std::wcerr << L"transport error: " << e->m_message << L"\n";
    e->Delete();
    return 1;
  }
  std::cerr << "fail() did not fail\n";
  return 1;
}
