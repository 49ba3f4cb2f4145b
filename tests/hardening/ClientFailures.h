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
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace orvtest {

struct FailureRow {
  enum class Outcome {
    Value,          // result holds the parameter, echoed
    Unchanged,      // no error, result as it was
    Message,        // orvan::COrvException with exactly the text expected()
    MessagePrefix,  // orvan::COrvException whose text begins with expected()
    Transport,      // GenericException* whose text begins with expected()
  };
  const char* name;
  std::function<Reply(const RpcRequest&)> reply;
  Outcome outcome;
  std::function<std::wstring()> expected;  // in the calling thread's language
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
// (message 12811) with result unchanged; empty when it did.
std::string CallRefused(Orv_Net_XMLRPC::XMLRPCClient& client);

// The text of message id up to its first insert.
std::wstring MessagePrefix(unsigned int id);

}  // namespace orvtest

#endif
