// Calls add(2, 3), echo and everything() on the example server
// (examples/server/xmlrpc_server.py) and prints what came back, walking the
// structs and arrays member by member; then fail(4, "on purpose").
//
//   call HOST PORT
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include <orvnet/errors/COrvException.h>
#include <orvnet/errors/GenericException.h>
#include <orvnet/xmlrpc/XMLRPCClient.h>
#include <orvnet/xmlrpc/XMLRPCValue.h>

using Orv_Net_XMLRPC::XMLRPCClient;
using Orv_Net_XMLRPC::XMLRPCFault;
using Orv_Net_XMLRPC::XMLRPCValue;

// Prints value, a struct or an array with one line for each member or
// element, indented below it.
void Print(XMLRPCValue& value, const std::string& indent) {
  // The tag picks the cast, so each case must name the C++ type that belongs to its tag. No case
  // ends its line: the caller writes the line break after the whole value.
  switch (value.GetType()) {
    case XMLRPCValue::TypeInt:
      std::cout << static_cast<int&>(value);
      break;
    case XMLRPCValue::TypeInt64:
      std::cout << static_cast<std::int64_t&>(value);
      break;
    case XMLRPCValue::TypeBoolean:
      std::cout << (static_cast<bool&>(value) ? "true" : "false");
      break;
    case XMLRPCValue::TypeString:
      std::cout << '"' << static_cast<std::string&>(value) << '"';
      break;
    case XMLRPCValue::TypeDouble:
      std::cout << static_cast<double&>(value);
      break;
    case XMLRPCValue::TypeDateTime: {
      const struct tm& t = value;
      // A date with a four-digit year takes 19 characters and the terminating NUL, which fits in
      // 32.
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
      std::cout << text;
      break;
    }
    case XMLRPCValue::TypeBinary:
      std::cout << "base64 " << value.ToBase64();
      break;
    case XMLRPCValue::TypeStruct:
      std::cout << "struct of " << value.MemberCount();
      for (auto& [name, member] : value.Members()) {
        // The line break comes before the member, so an empty struct prints just "struct of 0" and
        // nested values leave no blank line behind them.
        std::cout << '\n' << indent << "  " << name << ": ";
        // The indent grows by two blanks a level: members of the outermost struct stand at two,
        // those of a struct inside it at four.
        Print(member, indent + "  ");
      }
      break;
    case XMLRPCValue::TypeArray:
      std::cout << "array of " << value.Length();
      for (XMLRPCValue& element : value.Elements()) {
        std::cout << '\n' << indent << "  - ";
        Print(element, indent + "  ");
      }
      break;
    case XMLRPCValue::TypeEmpty:
      std::cout << "nil";
      break;
  }
}

// Exits with 2 on a wrong argument count, 0 when a call ends in a fault, as the last one is meant
// to, and 1 on other errors or if no call throws.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: call HOST PORT\n";
    return 2;
  }
  const std::string host = argv[1];
  // Widens the name byte by byte without decoding it, so the host is expected to be plain ASCII.
  const std::wstring wideHost(host.begin(), host.end());
  XMLRPCClient client(wideHost.c_str(), std::atoi(argv[2]), L"/RPC2", false);

  try {
    XMLRPCValue sum;
    client.ExecuteRequest(L"add", {XMLRPCValue(2), XMLRPCValue(3)}, sum);
    std::cout << "add(2, 3) = " << static_cast<int&>(sum) << "\n";

    XMLRPCValue point;
    // Assigning by name to a default-constructed value builds the struct; no earlier step sets its
    // type.
    point["x"] = XMLRPCValue(1);
    point["label"] = XMLRPCValue("origin");
    XMLRPCValue echoed;
    // The braces make a list of one parameter, the whole struct, rather than one parameter for
    // each member.
    client.ExecuteRequest(L"echo", {point}, echoed);
    std::cout << "echo(point) = ";
    Print(echoed, "");
    std::cout << "\n";

    XMLRPCValue everything;
    client.ExecuteRequest(L"everything", everything);
    std::cout << "everything() = ";
    Print(everything, "");
    std::cout << "\n";

    XMLRPCValue ignored;
    // The result is there only because the call takes one; a normal return leads past the handlers
    // to the failure exit.
    client.ExecuteRequest(L"fail", {XMLRPCValue(4), XMLRPCValue("on purpose")}, ignored);
  } catch (const XMLRPCFault& fault) {
    std::wcout << L"fault " << fault.GetFaultCode() << L": " << fault.GetMessage() << L"\n";
    return 0;
  } catch (const orvan::COrvException& e) {
    std::wcerr << L"error: " << e.GetMessage() << L"\n";
    return 1;
  } catch (GenericException* e) {
    std::wcerr << L"transport error: " << e->m_message << L"\n";
    // The exception is caught by pointer, so this handler has to release it, and only after
    // m_message has been printed.
    e->Delete();
    return 1;
  }
  std::cerr << "fail() did not fail\n";
  return 1;
}
