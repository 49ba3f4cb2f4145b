// Orv_Net_XMLRPC::XMLRPCClient: calls XML-RPC methods on one server endpoint.
//
// The endpoint (host, port, request URI, plain HTTP or TLS) is fixed at
// construction. Each call writes a <methodCall> document from a method name
// and a list of parameter values, posts it as "text/xml" over the library's
// HTTP client, and reads the <methodResponse> that comes back: the returned
// value is stored into the caller's result, a server fault is thrown as an
// orvan::COrvException whose message is the server's fault string.
//
//   XMLRPCClient client(L"127.0.0.1", 8080, L"/RPC2", false);
//   XMLRPCValue result;
//   try {
//     client.ExecuteRequest(L"add", {XMLRPCValue(2), XMLRPCValue(3)}, result);
//     int sum = result;                    // 5
//   } catch (const orvan::COrvException& e) {
//     report(e.GetMessage());              // fault string, or what failed
//   } catch (GenericException* e) {
//     report(e->m_message);                // the transport failed
//     e->Delete();
//   }
//
// Ownership: the client owns its HTTP client, and with it the connection,
// from construction to destruction; it cannot be copied. The caller owns the
// parameters and the result; a call reads the parameters and writes the
// result only when it succeeds.
//
// Threads: no locks. One client serves one call at a time: calls on the same
// object from several threads must be serialized by the caller, since they
// share the HTTP connection. Distinct clients are independent.
//
// Errors: a call ends in one of three exception families, and leaves result
// unchanged unless it succeeds:
//   - GenericException*, message 12811: the transport failed (no connection,
//     reset, time-out, untrusted certificate). The catcher owns the object
//     and releases it with Delete().
//   - orvan::COrvException, thrown by value:
//       12858  the HTTP status is outside 200 to 299 (the text names the
//              status code and its description);
//       12816  the response is not readable XML, holds no <methodResponse>
//              (an empty body, a proxy's HTML page), or has <params> without
//              a <param><value> below it (the text says why);
//       the server's fault string, as the server sent it (white space and
//       line breaks kept), when the response is a fault: then the
//       exception is an XMLRPCFault (below), which also carries faultCode;
//       12813  the fault's value is not a struct;
//       12596  the fault struct has no string member "faultString";
//       the messages of XMLRPCValue::FromXML, when the returned value cannot
//       be read; 13001 before anything is sent, when a parameter holds an
//       infinity or a NaN.
//   - the platform's out-of-memory and HRESULT exceptions (CMemoryException*,
//     COleException*) when memory runs out or a text cannot be converted.
// A <methodResponse> that holds neither <fault> nor <params> (what servers
// send for a method that returns nothing) ends without error and leaves
// result unchanged. The client stays usable after every failure.
//
// Extensions: by default a call reads and writes XML-RPC as first defined,
// and a response holding <nil/> or <i8> fails with 10414. After
// SetTextSettings with extensions on, such a response reads (a nil member
// arrives as an empty value, an i8 as TypeInt64), and an empty parameter
// is sent as <nil/>; see XMLRPCTextSettings.
//
// Batches and introspection: ExecuteMulticall sends several calls as one
// system.multicall and hands back each call's value or fault, so that one
// failing call does not hide the others:
//
//   std::vector<XMLRPCCall> calls = {{L"add", {XMLRPCValue(2), XMLRPCValue(3)}},
//                                    {L"status", {}}};
//   for (const XMLRPCCallResult& r : client.ExecuteMulticall(calls)) {
//     if (r.isFault) report(r.faultCode, r.faultString); else use(r.value);
//   }
//
// ListMethods, MethodHelp and MethodSignature call system.listMethods,
// system.methodHelp and system.methodSignature. All of them raise what a
// call raises: a server without the method answers with its fault.
#ifndef ORVNET_XMLRPC_XMLRPCCLIENT_H
#define ORVNET_XMLRPC_XMLRPCCLIENT_H

#include <memory>
#include <string>
#include <vector>

#include "OrvNetExport.h"
#include "errors/COrvException.h"
#include "xmlrpc/XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

class XMLRPCClientImpl;

// The server's answer to a call was a fault. GetMessage() is the fault's
// faultString; catch it before orvan::COrvException to tell a fault from
// the other errors of a call, or catch orvan::COrvException for all of them.
class ORVNET_API XMLRPCFault : public orvan::COrvException {
 public:
  // A fault with the server's faultString and faultCode.
  XMLRPCFault(const std::wstring& faultString, int faultCode);
  // The same, taking faultString over instead of copying it (a fault string
  // may be long).
  XMLRPCFault(std::wstring&& faultString, int faultCode);
  ~XMLRPCFault() override;

  // The fault's faultCode member when it is an int, otherwise 0.
  int GetFaultCode() const;

 private:
  int m_faultCode;
};

// One call of a batch (XMLRPCClient::ExecuteMulticall): the method's name,
// converted as ExecuteRequest converts it, and its parameters in order.
struct XMLRPCCall {
  // The name of the method to call.
  std::wstring methodName;
  // The parameters, in list order.
  std::vector<XMLRPCValue> params;
};

// What one call of a batch gave back: its value, or its fault.
struct XMLRPCCallResult {
  // True when the call ended in a fault; then value is empty.
  bool isFault = false;
  // The call's returned value when it is no fault.
  XMLRPCValue value;
  // The fault's faultCode when it is an int, otherwise 0.
  int faultCode = 0;
  // The fault's faultString, converted with the calling thread's ANSI code
  // page.
  std::wstring faultString;
};

class ORVNET_API XMLRPCClient {
 public:
  // A client for requestURI (the path, and query if any, on the server; null
  // gives the empty URI) on host:port, over TLS when secure is true. host is
  // a host name or address, not a URL, and is taken as it stands. Touches no
  // network: a wrong host or port shows at the first call. The URI passes
  // through the calling thread's ANSI code page, so characters it cannot
  // represent are replaced as that conversion replaces them.
  XMLRPCClient(const wchar_t* host, int port, const wchar_t* requestURI, bool secure);
  // Closes the connection.
  ~XMLRPCClient();

  XMLRPCClient(const XMLRPCClient&) = delete;
  XMLRPCClient& operator=(const XMLRPCClient&) = delete;

  // Calls methodName without parameters; see the overload below.
  void ExecuteRequest(const wchar_t* methodName, XMLRPCValue& result);

  // Calls methodName (converted with the calling thread's ANSI code page;
  // null: the empty name) with params in list order. On success result holds
  // the value of the response's first <param>, replacing what it held (an
  // empty <value> leaves result empty); a value given as plain text without
  // a type element is a string. Throws as described above the class.
  void ExecuteRequest(const wchar_t* methodName, const std::vector<XMLRPCValue>& params,
                      XMLRPCValue& result);

  // Credentials for the calls that follow, as IHTTPClient::SetCredentials
  // takes them: authMode 1 sends an "Authorization" header with every call,
  // "Session <token>" while a session token is set, otherwise "Basic" with
  // userName:password in UTF-8; any other authMode sends none (the default).
  // Null pointers stand for empty texts.
  void SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode);
  // The session token for the calls that follow (used with authMode 1
  // instead of user name and password while it is not empty). Null: empty.
  void SetSessionToken(const wchar_t* token);

  // Sends calls as one system.multicall and gives back one result per call,
  // in the order of calls. No call, no request: an empty batch gives an
  // empty list without touching the network. Throws as ExecuteRequest does
  // for the multicall itself (a server without system.multicall answers
  // with its fault, raised as an XMLRPCFault), 10353 when the answer is no
  // array, and 12816 when it holds another number of results than calls.
  // Each result is read in one of two forms:
  //   - the convention: a one-element array holding the value, or a struct
  //     with faultCode and faultString for a fault;
  //   - the bare value, as some servers (a widely used process supervisor
  //     among them) send it.
  // Where the two meet, the convention wins: a one-element array is read
  // as the wrapper of its element (a bare value that is itself an array of
  // one element arrives unwrapped), and a struct whose members are exactly
  // faultCode and faultString, with faultString a string, is a fault.
  // Anything else is the bare value.
  std::vector<XMLRPCCallResult> ExecuteMulticall(const std::vector<XMLRPCCall>& calls);

  // The server's method names (system.listMethods), in the server's order.
  // 10353 when the answer is no array, 12596 when a name is no string.
  std::vector<std::string> ListMethods();
  // The help text of methodName (system.methodHelp); 12596 when the answer
  // is no string. Null methodName: the empty name.
  std::string MethodHelp(const wchar_t* methodName);
  // The signatures of methodName (system.methodSignature) as the server
  // sends them: by convention an array of arrays of type names (return
  // type first), or a string such as "undef" when the server knows none.
  // Null methodName: the empty name.
  XMLRPCValue MethodSignature(const wchar_t* methodName);

  // How the calls that follow write their parameters and read the response
  // (see XMLRPCTextSettings). With extensions on, a response holding <nil/>,
  // <i8> and the other extension names reads, and an empty parameter is
  // sent as <nil/>. Off by default: what the original definition says.
  void SetTextSettings(const XMLRPCTextSettings& settings);
  // The settings set last; the default when none was set.
  XMLRPCTextSettings GetTextSettings() const;

 private:
  std::unique_ptr<XMLRPCClientImpl> m_pImpl;
};

}  // namespace Orv_Net_XMLRPC

#endif
