// The rows of the XML-RPC client's failure table as server behaviours: for
// each, what the server answers and what the call must end in. The server's
// handler picks the row by the method name ("row.<name>"), so one client can
// run them in any order against one server.
#ifndef ORVNET_TESTS_HARDENING_CLIENTFAILURES_H
#define ORVNET_TESTS_HARDENING_CLIENTFAILURES_H

#include <functional>
#include <string>
#include <vector>

#include "RpcServer.h"
#include "errors/GenericException.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace orvtest {

struct FailureRow {
  enum class Outcome {
    Value,      // result holds the parameter, echoed
    Unchanged,  // no error, result as it was
    Message,    // orvan::COrvException of number id with exactly the text expected()
    Numbered,   // orvan::COrvException of number id
    Transport,  // GenericException* of number id (12811) and the cause
  };
  const char* name;
  std::function<Reply(const RpcRequest&)> reply;
  Outcome outcome;
  std::function<std::wstring()> expected = nullptr;  // in the calling thread's language
  unsigned int id = 0;                               // 0: a server's fault
  // The HTTP status of an XMLRPCStatusError, the fault code of an XMLRPCFault.
  int status = 0;
  GenericException::Cause cause = GenericException::Cause::None;
};

// Every row; "refused" is not among them, since the server cannot answer it:
// a test stops the server's listening for it (see CallRefused).
const std::vector<FailureRow>& FailureRows();

// The server's handler: answers a request by the row its method names.
Reply AnswerByRow(const std::string& body);

// Calls row on client with param and checks the outcome; empty when it is
// the documented one, otherwise what went wrong.
std::string CallRow(Orv_Net_XMLRPC::XMLRPCClient& client, const FailureRow& row,
                    const Orv_Net_XMLRPC::XMLRPCValue& param);

// A call while the server does not listen: must end in a GenericException
// (message 12811, Cause::Connect, or Cause::Reset on a connection kept from
// before) with result unchanged; empty when it did.
std::string CallRefused(Orv_Net_XMLRPC::XMLRPCClient& client);

}  // namespace orvtest

#endif
