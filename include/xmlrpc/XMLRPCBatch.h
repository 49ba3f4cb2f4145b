// Orv_Net_XMLRPC::XMLRPCBatch: many calls at once, from the calling thread.
//
//   XMLRPCBatch batch;
//   for (const std::string& url : servers) {
//     batch.Add(url, {"supervisor.getState"});
//   }
//   batch.SetConcurrency(50);
//   batch.SetDeadline(std::chrono::seconds(10));
//   for (const XMLRPCBatchResult& r : batch.Run()) { ... }
//
// An entry is a call on a client of the caller's, or on a URL: the batch
// then makes a client for that URL and keeps it, and its connection, for
// the batches that follow (ClientFor hands it out to be set up). Each call
// runs with its own client's settings, bounds, custom headers, retry
// policy and exchange observer, exactly as ExecuteRequest runs it, and its
// result comes back in the entry's place: a value, a fault, or the error
// with the same message, number and cause that ExecuteRequest would raise.
//
// Entries on one client run one after another on that client's connection,
// in the order they were added, since a client serves one call at a time.
// Entries on different clients run at once, as many clients at a time as
// the concurrency allows. No thread is started: Run drives every call on
// the calling thread, and the callbacks (the result callback, the clients'
// exchange observers) run on it too, one at a time.
// Every transport runs in a batch: HTTP and HTTPS, HTTP on a Unix socket,
// and SCGI on a port or a socket.
//
// Typed entries, as XMLRPCClient::Call converts (xmlrpc/XMLRPCTyped.h):
//   batch.Add(client, MakeCall(client, "add", 2, 3));
//   int sum = batch.Run()[0].Get<int>();  // or throws XMLRPCError
// Descriptors: a client holds one between calls (its kept connection),
// and a call that runs two more, so a batch over N servers at concurrency
// C needs about N + 2C + 2 (900 servers at the default concurrency fit a
// limit of 1,024).
//
// Deadlines: an entry's own (counted from when the call starts) and the
// whole batch's (from Run). A call that is running when one passes ends
// with 12811 and Cause::Deadline (13191); one that has not been sent by
// then is not sent and ends with 13253. Cancel, from the result callback
// or an exchange observer, ends the calls that are running (12811,
// Cause::Cancelled, 13192) and those not sent yet (13252), cleanly: every
// entry still gets its result. A call ended from outside is never tried
// again by a retry policy.
//
// Add, Clear and Run called from a callback while the batch runs raise
// orvan::COrvException 13256 and change nothing. Not safe for concurrent
// use: one batch, and its clients, on one thread at a time. Batches on several threads with clients
// of their own run independently.
#ifndef ORV_NET_XMLRPC_XMLRPCBATCH_H
#define ORV_NET_XMLRPC_XMLRPCBATCH_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../OrvNetExport.h"
#include "../errors/GenericException.h"
#include "XMLRPCClient.h"
#include "XMLRPCTyped.h"
#include "XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

// What one entry of a batch gave back.
struct XMLRPCBatchResult {
  // A returned value, a server's fault, or any other error.
  enum class Outcome { Value, Fault, Error };
  // Which of the three the call ended in.
  Outcome outcome = Outcome::Error;
  // Outcome::Value: the call's returned value.
  XMLRPCValue value;
  // Outcome::Fault: the fault code as XMLRPCFault::GetFaultCode gives it.
  int faultCode = 0;
  // Outcome::Fault: the fault code as the server sent it.
  XMLRPCValue faultCodeValue;
  // Outcome::Fault: the fault string in UTF-8.
  std::string faultStringUTF8;
  // Outcome::Error: the number of the message that the call raised.
  unsigned int messageId = 0;
  // Outcome::Error: the message's text in UTF-8.
  std::string messageUTF8;
  // Outcome::Error: what ended a failed request; Cause::None otherwise.
  GenericException::Cause cause = GenericException::Cause::None;
  // Outcome::Error: the transport's error code of a failed request.
  std::uint32_t systemError = 0;
  // Outcome::Error: the HTTP status of an XMLRPCStatusError; 0 otherwise.
  int httpStatus = 0;

  // True for Outcome::Value.
  bool Ok() const { return outcome == Outcome::Value; }
  // Throws the fault or error as ExecuteRequest would have thrown it (a
  // failed request as a GenericException* for the caller to Delete); does
  // nothing for a value.
  void Rethrow() const;
  // A typed entry's result (see MakeCall below and xmlrpc/XMLRPCTyped.h):
  // the value converted to T as XMLRPCClient::Call converts it; the fault
  // or error raised as the XMLRPCError that Call would raise, a failed
  // request's GenericException released.
  template <typename T = XMLRPCValue>
  T Get(const XMLRPCConversionSettings& conversion = XMLRPCConversionSettings()) const;

  // What Rethrow throws, when it is no GenericException.
  std::exception_ptr error;
  // The fault's or error's message, wide.
  std::wstring message;
};

class XMLRPCBatchImpl;

class ORVNET_API XMLRPCBatch {
 public:
  // The unit of the deadlines.
  using Milliseconds = std::chrono::milliseconds;

  XMLRPCBatch();
  ~XMLRPCBatch();
  XMLRPCBatch(const XMLRPCBatch&) = delete;
  XMLRPCBatch& operator=(const XMLRPCBatch&) = delete;

  // Adds a call on client, which must stay until Run returns; deadline 0:
  // none of its own. Returns the entry's index. Raises
  // orvan::COrvException 13255 for a negative deadline.
  std::size_t Add(XMLRPCClient& client, XMLRPCCall call, Milliseconds deadline = Milliseconds(0));
  // Adds a call on the batch's own client for url. A URL that
  // XMLRPCClient refuses is that entry's error, with the URL's message.
  std::size_t Add(const std::string& url, XMLRPCCall call, Milliseconds deadline = Milliseconds(0));
  // The number of entries.
  std::size_t Size() const;
  // Removes the entries; the clients kept per URL stay.
  void Clear();

  // How many clients run calls at a time; 16 unless set. Raises
  // orvan::COrvException 13254 for 0.
  void SetConcurrency(std::size_t concurrency);
  // The whole batch's deadline, from Run; 0 (the default): none. Raises
  // 13255 for a negative one.
  void SetDeadline(Milliseconds deadline);
  // Called on the calling thread as each entry ends, with its index and
  // result; it may call Cancel. An exception it throws cancels the batch
  // and is thrown by Run once every entry has ended.
  void SetResultCallback(std::function<void(std::size_t, const XMLRPCBatchResult&)> callback);
  // Ends the running batch's calls (see above); outside Run it does
  // nothing.
  void Cancel();

  // Runs every entry and returns their results in the order of the
  // entries, which stay for another Run until Clear.
  std::vector<XMLRPCBatchResult> Run();

  // The batch's client for url, made now when there is none yet; raises
  // the URL's message for a URL that XMLRPCClient refuses.
  XMLRPCClient& ClientFor(const std::string& url);

 private:
  std::unique_ptr<XMLRPCBatchImpl> m_impl;
};

// A typed entry: method (UTF-8) with args converted as XMLRPCClient::Call
// converts them for client (whose extensions decide whether an empty
// std::optional is nil), for XMLRPCBatch::Add; read its result with
// XMLRPCBatchResult::Get<T>():
//   const std::size_t sum = batch.Add(client, MakeCall(client, "add", 2, 3));
//   int value = batch.Run()[sum].Get<int>();
// Raises XMLRPCError (kind Conversion) for an argument that does not
// convert.
template <typename... Args>
XMLRPCCall MakeCall(const XMLRPCClient& client, const std::string& method, const Args&... args) {
  typed::ConversionScope scope(client.GetConversionSettings(), client.GetTextSettings().extensions);
  try {
    return XMLRPCCall(method, typed::MakeParameters(args...));
  } catch (...) {
    typed::RethrowAsXMLRPCError();
  }
}

template <typename T>
T XMLRPCBatchResult::Get(const XMLRPCConversionSettings& conversion) const {
  typed::CheckResultType<T>();
  typed::ConversionScope scope(conversion, true);
  try {
    Rethrow();
    return typed::ReadResult<T>(value);
  } catch (...) {
    typed::RethrowAsXMLRPCError();
  }
}

}  // namespace Orv_Net_XMLRPC

#endif
