// What went wrong, told apart: a server that is down, one that answers
// 401, and a fault. errors.py is the same program in Python.
//
//   errors DOWN_URL PRIVATE_URL URL
#include <iostream>

#include <orvnet/xmlrpc/XMLRPCClient.h>

using Orv_Net_XMLRPC::XMLRPCError;

void Report(const char* url, const char* method) try {
  Orv_Net_XMLRPC::XMLRPCClient(std::string(url)).Call(method, 42, "no such thing");
} catch (const XMLRPCError& e) {
  if (e.GetKind() == XMLRPCError::Kind::Fault)
    std::cout << "fault " << e.GetFaultCode().AsInt() << ": " << e.GetFaultString() << "\n";
  else if (e.GetKind() == XMLRPCError::Kind::HTTPStatus)
    std::cout << "status " << e.GetStatus() << "\n";
  else
    std::cout << "down: " << e.what() << "\n";
}

int main(int, char** argv) {
  Report(argv[1], "add");
  Report(argv[2], "add");
  Report(argv[3], "fail");
}
