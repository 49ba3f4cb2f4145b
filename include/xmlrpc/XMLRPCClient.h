// Orv_Net_XMLRPC::XMLRPCClient: calls XML-RPC methods on one server endpoint.
//
//   XMLRPCClient client("https://user:secret@rpc.example.org/RPC2");
//
// The endpoint (host, port, request URI, plain HTTP or TLS) is fixed at
// construction, from a URL as above or from its parts:
// XMLRPCClient(L"rpc.example.org", 443, L"/RPC2", true). Each call writes a
// <methodCall> document from a method name and a list of parameter values,
// posts it as "text/xml" over the library's HTTP client, and reads the
// <methodResponse> that comes back: the returned value is stored into the
// caller's result, a server fault is thrown as an orvan::COrvException whose
// message is the server's fault string.
//
//   XMLRPCClient client("http://127.0.0.1:8080");   // the path: /RPC2
//   XMLRPCValue result;
//   try {
//     client.ExecuteRequest("add", {XMLRPCValue(2), XMLRPCValue(3)}, result);
//     int sum = result;                    // 5
//   } catch (const orvan::COrvException& e) {
//     report(e.GetMessage());              // fault string, or what failed
//   } catch (GenericException* e) {
//     report(e->m_message);                // the transport failed
//     e->Delete();
//   }
//
// Typed calls (xmlrpc/XMLRPCTyped.h, included here) take C++ arguments,
// give the result as the C++ type asked for, and raise one exception,
// XMLRPCError, a std::runtime_error:
//
//   int sum = client.Call<int>("add", 2, 3);   // 5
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
//              status code and its description), as an XMLRPCStatusError
//              (below) with the status's number and the start of the
//              body the server sent with it;
//       12816  the response is not readable XML, holds no <methodResponse>
//              (an empty body, a proxy's HTML page), or has <params> without
//              a <param><value> below it (the text says why);
//       the server's fault string, as the server sent it (white space and
//       line breaks kept), when the response is a fault: then the
//       exception is an XMLRPCFault (below), which also carries faultCode
//       as it was sent (an int, an i8, a string). A <fault> is read with
//       its struct inside <value> or, as some servers send it, without the
//       <value>; a faultCode that the settings cannot read (an <i8> or an
//       int beyond 32 bits with extensions off) is read as if they were
//       on, and one that cannot be read at all leaves the code empty, so
//       that the fault's text is never lost behind an error about its code;
//       12813  the fault's value is not a struct (an empty <fault/> too);
//       12596  the fault struct has no string member "faultString";
//       the messages of XMLRPCValue::FromXML, when the returned value cannot
//       be read; before anything is sent, 13001 when a parameter holds an
//       infinity or a NaN, 13030 to 13033 when it holds a string or member
//       name that XML cannot carry (the text names its place, such as
//       params[0]["name"]), 13220 when the method name holds a character
//       that XML does not allow, 13204 when it holds a NUL or bytes that
//       are not UTF-8.
//   - the platform's out-of-memory and HRESULT exceptions (CMemoryException*,
//     COleException*) when memory runs out or a text cannot be converted.
// Retries: a call is tried once unless SetRetryPolicy, or the policy given
// to one ExecuteRequest, allows more (XMLRPCRetryPolicy); only failures in
// which the server cannot have run the call are tried again, unless the
// call is marked idempotent.
// At most once: a call is never sent twice unasked. When the kept
// connection closes after the request went out and before any answer came,
// the server may have run the call, and it raises GenericException* 12811
// with Cause::ClosedAfterSent (detail 13190) instead of going out again on
// a new connection.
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
// Time-outs, limits, compression and user agent: SetClientSettings hands
// them to the client's HTTP client (see Orv_Net_HTTP::HTTPClientSettings).
// By default connecting may take 60 s, silence 60 s, every 60 s of waiting
// must move 60 KiB, a whole call has no bound of its own, a response may
// have 256 MiB, no compressed response is asked for, and User-Agent is
// "Orvan HTTP". A call that one of them ends raises GenericException*
// (12811) whose text names the bound and its value; a refused setting
// raises orvan::COrvException (13100 to 13103) and changes nothing.
//
//   Orv_Net_HTTP::HTTPClientSettings settings = client.GetClientSettings();
//   settings.totalTimeout = std::chrono::seconds(5);
//   client.SetClientSettings(settings);
//
// The same settings carry a TLS identity of the client's own (CA, client
// certificate and key, pinned keys, least TLS version), a proxy and an
// in-memory cookie store (GetCookies, ClearCookies, AddCookies); refusals
// are 13170 to 13179. SetCredentials with authMode 2 answers a server's
// Digest challenge.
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
// Value() gives a result's value, or throws its fault as an XMLRPCFault,
// for a batch whose every call must succeed:
//
//   std::vector<XMLRPCCallResult> results = client.ExecuteMulticall(calls);
//   int sum = results[0].Value();        // throws the first call's fault
//
// Calls on many servers at once, from the calling thread: XMLRPCBatch in
// <xmlrpc/XMLRPCBatch.h>, which runs each call through its client's
// ExecuteRequest.
//
// Streamed calls: a large result handed out as it arrives, one element (or
// member) at a time, rather than kept whole. StreamElements hands each
// element of the result's top-level array to its function as the element's
// </value> arrives, moved out and never kept in an array; StreamMembers
// does the same for each member of a top-level struct, with its name, in
// the order the members come and duplicates included; StreamMulticall
// hands each result of a system.multicall batch:
//
//   client.StreamElements("d.multicall2", {"", "main", "d.hash="},
//                         [&](XMLRPCValue&& torrent) { index.add(torrent); });
//
// The memory a call holds stays bounded by its largest element, the
// reader's state and the transport's buffer; the bytes count against the
// response limit as for any call (raise it for a larger stream), and the
// tree's bound (XMLRPCTextSettings::treeMemoryLimit) holds for each element
// on its own. What comes after some elements were handed out ends the call
// with the exception that ExecuteRequest raises for the same response: a
// fault after them (a <fault> beside the <params>) as XMLRPCFault, a syntax
// error, a value that fails, a cut connection or a time-out as they are
// raised for a call; the elements handed out before stay handed out, and
// nothing after the failing element is. What the function throws stops the
// call at once: the rest of the response is not read, its connection is
// closed rather than kept, and the exception reaches the caller. A retry
// policy tries a call again only while nothing was handed out. A result
// that is no array (for StreamMembers no struct) raises 13245 (13246),
// naming what came; a struct where an array was asked for raises as soon
// as its first member arrives. With an exchange observer set, which is
// shown each body whole, the body is read whole first and handed out from
// there; so is a body in another character set than UTF-8.
//
// ListMethods, MethodHelp and MethodSignature call system.listMethods,
// system.methodHelp and system.methodSignature. All of them raise what a
// call raises: a server without the method answers with its fault.
//
// Headers and the exchange: SetHeader adds a request header to every call
// (an API key, a cookie), RemoveHeader takes it away; text that would break
// the request and the headers that the client writes itself are refused at
// once (13200 to 13203). SetExchangeObserver shows each request and its
// response as they went over the wire, the Authorization value and the
// cookies that the server sets masked:
//
//   client.SetHeader("X-Api-Key", key);
//   client.SetExchangeObserver([](const XMLRPCExchange& x) {
//     log(x.requestLine, x.requestBody, x.statusCode, x.responseBody);
//   });
//
// Text: every operation that takes or gives text has a wide form and a
// std::string form in UTF-8 (method names, credentials, the session token,
// fault strings, messages). The wide forms convert through the calling
// thread's ANSI code page: the character set of its C locale, UTF-8 in the
// C and POSIX locales. The std::string forms are UTF-8 and convert nothing:
// a method name is written into the document as it stands, a fault string
// comes as it was read, in UTF-8 (see character sets below;
// XMLRPCFault::GetMessageUTF8, XMLRPCCallResult::faultStringUTF8). Text given in UTF-8 that is not
// UTF-8 is refused before anything is sent (13204 for a method name, 13031 for one in a batch or an
// introspection call, 13140 to 13142 for credentials).
//
// Character sets: a response is read in the set that its XML declaration
// names (encoding="...", without case), else in the charset of its
// Content-Type, else as UTF-8. ISO-8859-1 (latin1 and its other names),
// windows-1252, US-ASCII and UTF-16 (with its byte-order mark) are
// converted, so that every string handed out is UTF-8; UTF-8, and a
// response that names no set, is read as its bytes stand. A set of another
// name raises 13040 (naming it), bytes that are no character of their set
// 13041, a UTF-16 name on a text that is not UTF-16 13042.
#ifndef ORVNET_XMLRPC_XMLRPCCLIENT_H
#define ORVNET_XMLRPC_XMLRPCCLIENT_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../OrvNetExport.h"
#include "../errors/COrvException.h"
#include "../http/HTTPClientSettings.h"
#include "XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

class XMLRPCClientImpl;
class TypedMulticall;
struct XMLRPCConversionSettings;

// The server's answer to a call was a fault. GetMessage() is the fault's
// faultString, converted with the calling thread's ANSI code page, and
// GetMessageUTF8() the same text in UTF-8 as it was read; catch it before
// orvan::COrvException to tell a fault from the other errors of a call, or
// catch orvan::COrvException for all of them.
class ORVNET_API XMLRPCFault : public orvan::COrvException {
 public:
  // A fault with the server's faultString and faultCode.
  XMLRPCFault(const std::wstring& faultString, int faultCode);
  // The same, taking faultString over instead of copying it (a fault string
  // may be long).
  XMLRPCFault(std::wstring&& faultString, int faultCode);
  // A fault whose faultCode is the value that the server sent: an int, an
  // i8 (TypeInt64), a string such as "E42", any other kind, or an empty
  // value when the fault had no faultCode or its code could not be read.
  XMLRPCFault(std::wstring faultString, XMLRPCValue faultCode);
  // The same with the fault string also in UTF-8, as GetMessageUTF8() is to
  // give it (empty: GetMessage() converted).
  XMLRPCFault(std::wstring faultString, std::string faultStringUTF8, XMLRPCValue faultCode);
  ~XMLRPCFault() override;

  // The fault string in UTF-8 as it was read, until SetMessage replaces it;
  // GetMessage() converted for a fault made without it.
  std::string GetMessageUTF8() const override;
  // Replaces the message, in both forms.
  void SetMessage(const std::wstring& message) override;

  // The faultCode as an int: an int's value, an i8's where it fits 32
  // bits, otherwise 0 (a string, an i8 beyond 32 bits, no code).
  int GetFaultCode() const;
  // The faultCode as the server sent it (see the constructor above); a
  // fault made from an int holds that int.
  const XMLRPCValue& GetFaultCodeValue() const;

 private:
  XMLRPCValue m_faultCode;
  std::string m_faultStringUTF8;
};

// The server answered a call with an HTTP status outside 200 to 299
// (message 12858, which names the status and its description). The status's
// number and the start of the body that came with it are kept for a program
// that acts on them: a 401 asks for credentials, a 503 for a later try.
//
//   catch (const XMLRPCStatusError& e) {
//     if (e.GetStatus() == 401) askForPassword();
//   }
class ORVNET_API XMLRPCStatusError : public orvan::COrvException {
 public:
  // The most of the body that is kept.
  static constexpr std::size_t kKeptBodyBytes = 4096;

  // message as raised for status; body is cut to kKeptBodyBytes.
  XMLRPCStatusError(const std::wstring& message, int status, std::string body);
  ~XMLRPCStatusError() override;

  // The HTTP status, such as 401 or 503.
  int GetStatus() const noexcept;
  // The first kKeptBodyBytes bytes of the response's body, as they came
  // (in whatever character set; possibly empty).
  const std::string& GetBody() const noexcept;

 private:
  int m_status;
  std::string m_body;
};

// One call of a batch (XMLRPCClient::ExecuteMulticall): the method's name,
// wide or in UTF-8, and its parameters in order. Both forms read as a
// braced list: {L"add", {XMLRPCValue(2)}} and {"add", {XMLRPCValue(2)}}.
struct XMLRPCCall {
  XMLRPCCall() = default;
  // A call of the wide methodName, converted as ExecuteRequest converts it.
  XMLRPCCall(std::wstring name, std::vector<XMLRPCValue> parameters = {})
      : methodName(std::move(name)), params(std::move(parameters)) {}
  // A call of methodNameUTF8, sent as it stands.
  XMLRPCCall(std::string nameUTF8, std::vector<XMLRPCValue> parameters = {})
      : params(std::move(parameters)), methodNameUTF8(std::move(nameUTF8)) {}

  // The name of the method to call, used when methodNameUTF8 is empty.
  std::wstring methodName;
  // The parameters, in list order.
  std::vector<XMLRPCValue> params;
  // The name in UTF-8; when it is not empty it is the name, and methodName
  // is not looked at.
  std::string methodNameUTF8;
};

// What one call of a batch gave back: its value, or its fault.
struct XMLRPCCallResult {
  // True when the call ended in a fault; then value is empty.
  bool isFault = false;
  // The call's returned value when it is no fault.
  XMLRPCValue value;
  // The fault's faultCode as XMLRPCFault::GetFaultCode gives it: an int,
  // or an i8 that fits 32 bits; otherwise 0.
  int faultCode = 0;
  // The fault's faultCode as the server sent it (an int, an i8, a string);
  // empty when the call is no fault.
  XMLRPCValue faultCodeValue;
  // The fault's faultString, converted with the calling thread's ANSI code
  // page.
  std::wstring faultString;
  // The fault's faultString in UTF-8, as it was read.
  std::string faultStringUTF8;

  // The call's value, or, when the call ended in a fault, that fault
  // thrown as an XMLRPCFault, as a call of its own would throw it.
  XMLRPCValue& Value() {
    ThrowIfFault();
    return value;
  }
  // The same for a result that is not to be changed.
  const XMLRPCValue& Value() const {
    ThrowIfFault();
    return value;
  }

 private:
  // Throws the fault as an XMLRPCFault when the call ended in one, with
  // both forms of its string and faultCodeValue as its code (faultCode when
  // that is empty, as in a result made by hand).
  void ThrowIfFault() const {
    if (isFault) {
      throw XMLRPCFault(faultString, faultStringUTF8,
                        faultCodeValue.IsEmpty() ? XMLRPCValue(faultCode) : faultCodeValue);
    }
  }
};

// How XMLRPCClient::ExecuteMulticall reads the results of a batch. Servers
// answer system.multicall in one of two forms; in both, a struct of exactly
// faultCode and a string faultString is a failed call's fault.
enum class MulticallForm {
  // Decided for the whole batch: the standard form when every result is a
  // one-element array or a fault struct, otherwise the bare form.
  kDetect,
  // The standard form: each call's value in a one-element array. A result
  // that is neither such an array nor a fault struct raises 13205.
  kStandard,
  // The bare form of some servers (a widely used process supervisor among
  // them): each result is the call's value itself.
  kBare
};

// What one request of a client sent and got back, as its exchange
// observer sees it (XMLRPCClient::SetExchangeObserver). Texts are the bytes
// of the wire (UTF-8).
struct XMLRPCExchange {
  // The request line, such as "POST /RPC2 HTTP/1.1".
  std::string requestLine;
  // The header lines that the client composes, in the order they go out:
  // Accept, the custom headers, Authorization, Content-Type and
  // Content-Length. The Authorization value is masked after its scheme
  // ("Basic ********", "Session ********"). The transport sends Host and
  // User-Agent before them, and Accept-Encoding with acceptCompressed on;
  // they are not listed.
  std::vector<std::pair<std::string, std::string>> requestHeaders;
  // The <methodCall> document.
  std::string requestBody;
  // The response's status code; 0 when no response came.
  int statusCode = 0;
  // The response's header lines as the HTTP client hands them back
  // (Orv_Net_HTTP::HTTPResponseMessage::GetHeaders), in the order they came;
  // a Set-Cookie value shows the cookie's name and the mask only
  // ("sid=********"). Empty when no response came.
  std::vector<std::pair<std::string, std::string>> responseHeaders;
  // The response body as the client reads it (decompressed, if it came
  // compressed), without the zero byte that the HTTP client puts after it;
  // what had arrived when the transport failed.
  std::string responseBody;
};

// When a call is tried again, and how long the client waits before each
// try (XMLRPCClient::SetRetryPolicy for every call of a client, or the
// policy given to one ExecuteRequest). The default tries once.
//
// A call is tried again only after a failure in which the server cannot
// have run it: its name did not resolve, the connection was refused or not
// made within the connect time-out, the TLS handshake failed, or it
// answered 503. Where the call may have run (the connection was reset or
// closed after the request went out, an idle, rate or total time-out, a 502
// or a 504), it is tried again only when idempotent is set: the caller
// knows that running it twice does no harm. Faults, other statuses and
// responses that cannot be read are never tried again.
//
// Before try n + 1 the client waits between half and all of
// min(maxBackoff, initialBackoff * 2^(n - 1)), chosen at random so that
// many clients do not come back at once. A 503 with Retry-After (seconds,
// or an HTTP date) is waited out instead, when it asks for no more than
// retryAfterCap; one that asks for more ends the call with the 503. Each
// try is shown to the exchange observer; the last failure is raised. In an
// XMLRPCBatch the other calls go on during the wait, and a call whose
// deadline passes or whose batch is cancelled then is not tried again.
//
//   XMLRPCRetryPolicy retry;
//   retry.attempts = 4;
//   client.SetRetryPolicy(retry);
struct XMLRPCRetryPolicy {
  // The most tries of a call, the first included; 1 tries once. At least 1.
  int attempts = 1;
  // The wait before the second try, doubled for each try after it up to
  // maxBackoff. 0 or more, and no more than maxBackoff.
  std::chrono::milliseconds initialBackoff{100};
  // The longest wait between two tries. 0 or more.
  std::chrono::milliseconds maxBackoff{10000};
  // The longest Retry-After of a 503 that is waited out. 0 or more.
  std::chrono::milliseconds retryAfterCap{30000};
  // The call may run twice without harm: it is tried again also where the
  // server may have run it.
  bool idempotent = false;
};

class ORVNET_API XMLRPCClient {
 public:
  // A client for an http:// or https:// URL in UTF-8, read as
  // Orv_Net_HTTP::ServerURL::Parse reads it (see ServerURL.h); the path,
  // query included, is the request URI, "/RPC2" when the URL has none. It
  // goes out as it stands, percent-escapes included and through no code
  // page; only its bytes beyond ASCII are sent percent-encoded ("/r%C3%BC"
  // for "/rü"), since a request line is ASCII. User
  // information ("user:password@") sets Basic credentials, as
  // SetCredentials(user, password, 1) does. A malformed URL throws
  // orvan::COrvException with the text of its message (13120 to 13133,
  // 13150, 13151) before anything is made. Touches no network. The Unix
  // socket and SCGI forms (unix://, http+unix://, scgi://, scgi+unix://;
  // see ServerURL.h) are taken too: the calls are the same whichever
  // transport carries them.
  explicit XMLRPCClient(const std::string& url);
  // The same for a wide URL (null: empty), converted to UTF-8 first.
  explicit XMLRPCClient(const wchar_t* url);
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

  // Calls methodName, given in UTF-8, without parameters; see below.
  void ExecuteRequest(const std::string& methodName, XMLRPCValue& result);
  // As the wide overload, with the name's UTF-8 bytes written into the
  // document as they stand (escaped as the wide name is). Raises 13204
  // before anything is sent when the name is not UTF-8 or holds a NUL, and
  // 13220 when it holds another character that XML does not allow.
  void ExecuteRequest(const std::string& methodName, const std::vector<XMLRPCValue>& params,
                      XMLRPCValue& result);

  // The same with retry in place of the client's retry policy for this
  // call alone. A policy that means nothing raises 13250 or 13251 before
  // anything is sent.
  void ExecuteRequest(const std::string& methodName, const std::vector<XMLRPCValue>& params,
                      XMLRPCValue& result, const XMLRPCRetryPolicy& retry);

  // Credentials for the calls that follow, as IHTTPClient::SetCredentials
  // takes them: authMode 1 sends an "Authorization" header with every call,
  // "Session <token>" while a session token is set, otherwise "Basic" with
  // userName:password in UTF-8; authMode 2 answers a server's Digest
  // challenge (its 401 comes before the server runs the call, so the call
  // runs once); any other authMode sends none (the default). Null pointers
  // stand for empty texts.
  void SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode);
  // The same in UTF-8, sent as it stands. A text that is not UTF-8 or holds
  // a NUL raises orvan::COrvException, changing nothing: 13140 for the user
  // name, 13141 for the password.
  void SetCredentials(const std::string& userName, const std::string& password, int authMode);
  // The session token for the calls that follow (used with authMode 1
  // instead of user name and password while it is not empty). Null: empty.
  void SetSessionToken(const wchar_t* token);
  // The same in UTF-8; 13142 for a token that is not UTF-8 or holds a NUL.
  void SetSessionToken(const std::string& token);

  // Sends the header name: value (UTF-8) with every call that follows,
  // replacing the value of a header of that name set before (names are
  // compared without case; the latest spelling is sent). Custom headers go
  // out in the order of their names, capitals first, after Accept and
  // before Authorization. Raises orvan::COrvException, changing nothing:
  //   13200  name is no HTTP token (empty, a colon, white space, a line
  //          break, a character beyond ASCII);
  //   13201  value holds CR, LF or NUL, or is not UTF-8;
  //   13202  the client writes the header itself: Host, User-Agent (a
  //          client setting), Accept, Accept-Encoding (the compression
  //          setting), Content-Type, Content-Length, Expect, and the headers
  //          of the connection (Connection, Keep-Alive, Proxy-Connection,
  //          TE, Trailer, Transfer-Encoding, Upgrade);
  //   13203  name is Authorization while SetCredentials has set authMode 1;
  //          with authMode 1 the client writes Authorization from the
  //          credentials, and SetCredentials with authMode 1 removes an
  //          Authorization header set here.
  void SetHeader(const std::string& name, const std::string& value);
  // Stops sending the header name (compared without case); no such header:
  // nothing happens.
  void RemoveHeader(const std::string& name);

  // Calls observer once for each request that the client sends
  // (ExecuteRequest, ExecuteMulticall and the introspection calls), with
  // what was sent and what came back, after the response came or the
  // transport failed and before the response is read. An empty function
  // removes the observer; without one a call does no extra work. What the
  // observer throws ends the call in place of its own outcome: the response
  // is not read, result stays unchanged, and a transport failure's
  // exception is released. The observer runs on the calling thread and
  // must not call this client.
  void SetExchangeObserver(std::function<void(const XMLRPCExchange&)> observer);

  // Sends calls as one system.multicall and gives back one result per call,
  // in the order of calls. No call, no request: an empty batch gives an
  // empty list without touching the network. Throws as ExecuteRequest does
  // for the multicall itself (a server without system.multicall answers
  // with its fault, raised as an XMLRPCFault), 10353 when the answer is no
  // array, and 12816 when it holds another number of results than calls.
  // The results are read in one form for the whole batch (MulticallForm):
  // by default the standard form when every result is a one-element array
  // or a fault struct, otherwise the bare form. In either form a struct of
  // exactly faultCode and a string faultString is a fault (a bare value of
  // that shape too). Only one batch reads ambiguously: a bare-form batch
  // whose every value is an array of one element (or such a struct) is
  // read as the standard form, each array unwrapped; a supervisor's list
  // of one process, asked for alone, is such a batch. A caller that knows
  // its server's form names it below. A fault's code is read as the
  // answer's other values are: an <i8> one needs the extensions on.
  std::vector<XMLRPCCallResult> ExecuteMulticall(const std::vector<XMLRPCCall>& calls);
  // The same, with the results read in form: kStandard raises 13205 for a
  // result in neither of its forms; kBare keeps every array as it came.
  std::vector<XMLRPCCallResult> ExecuteMulticall(const std::vector<XMLRPCCall>& calls,
                                                 MulticallForm form);

  // methodName (UTF-8) called with params as ExecuteRequest calls it, each
  // element of the result's array handed to onElement as it arrives (see
  // streamed calls in the opening of this header).
  void StreamElements(const std::string& methodName, const std::vector<XMLRPCValue>& params,
                      const std::function<void(XMLRPCValue&&)>& onElement);
  // The same for each member of the result's struct, name and value.
  // Members arrive in the response's order, a name that comes twice twice.
  void StreamMembers(const std::string& methodName, const std::vector<XMLRPCValue>& params,
                     const std::function<void(std::string&&, XMLRPCValue&&)>& onMember);
  // calls sent as ExecuteMulticall sends them, each result handed to
  // onResult as it arrives, in the order of calls. Read in form; kDetect
  // decides by the first result that is not a fault struct: a one-element
  // array shows the standard form, anything else the bare form (a bare
  // batch whose first value is an array of one element reads as the
  // standard form, and raises 13205 at its first result in neither form:
  // name the form when the server's is known). Raises what ExecuteMulticall
  // raises; a result beyond the number of calls raises 12816 as it
  // arrives, too few results once the response has ended. An empty batch
  // sends nothing.
  void StreamMulticall(const std::vector<XMLRPCCall>& calls,
                       const std::function<void(XMLRPCCallResult&&)>& onResult,
                       MulticallForm form = MulticallForm::kDetect);

  // The server's method names (system.listMethods), in the server's order.
  // 10353 when the answer is no array, 12596 when a name is no string.
  std::vector<std::string> ListMethods();
  // The help text of methodName (system.methodHelp); 12596 when the answer
  // is no string. Null methodName: the empty name.
  std::string MethodHelp(const wchar_t* methodName);
  // The same for methodName in UTF-8.
  std::string MethodHelp(const std::string& methodName);
  // The signatures of methodName (system.methodSignature) as the server
  // sends them: by convention an array of arrays of type names (return
  // type first), or a string such as "undef" when the server knows none.
  // Null methodName: the empty name.
  XMLRPCValue MethodSignature(const wchar_t* methodName);
  // The same for methodName in UTF-8.
  XMLRPCValue MethodSignature(const std::string& methodName);

  // How the calls that follow write their parameters and read the response
  // (see XMLRPCTextSettings). With extensions on, a response holding <nil/>,
  // <i8> and the other extension names reads, and an empty parameter is
  // sent as <nil/>. Off by default: what the original definition says.
  void SetTextSettings(const XMLRPCTextSettings& settings);
  // The settings set last; the default when none was set.
  XMLRPCTextSettings GetTextSettings() const;

  // The time-outs, limits, compression and user agent of the calls that
  // follow, given to the client's HTTP client (see
  // Orv_Net_HTTP::HTTPClientSettings for each field and its default). A
  // refused setting throws orvan::COrvException with its message (13100 to
  // 13103) and changes nothing. A call that one of them ends raises
  // GenericException* (12811) with the message that names it.
  void SetClientSettings(const Orv_Net_HTTP::HTTPClientSettings& settings);
  // The settings set last; the defaults when none were set.
  Orv_Net_HTTP::HTTPClientSettings GetClientSettings() const;

  // When the calls that follow are tried again (see XMLRPCRetryPolicy):
  // every call of the client, batches and introspection included. Raises
  // orvan::COrvException and changes nothing for a policy that means
  // nothing: 13250 when attempts is below 1, 13251 when a wait is negative
  // or initialBackoff is more than maxBackoff.
  void SetRetryPolicy(const XMLRPCRetryPolicy& retry);
  // The policy set last; the default (one try) when none was set.
  XMLRPCRetryPolicy GetRetryPolicy() const;
  // The cookies of the client's HTTP client, kept with the settings'
  // keepCookies on, in the Netscape cookie-file form (see
  // Orv_Net_HTTP::IHTTPClient::GetCookies).
  std::vector<std::string> GetCookies() const;
  // Empties the cookie store.
  void ClearCookies();
  // Adds the cookies of lines, as a cookie file holds them (see
  // Orv_Net_HTTP::IHTTPClient::AddCookies). A refusal (13177 to 13179)
  // raises orvan::COrvException, adding nothing.
  void AddCookies(const std::string& lines);
  // Calls method (UTF-8) with args converted to XML-RPC values, and gives
  // the returned value converted to T (see xmlrpc/XMLRPCTyped.h for the
  // conversions); XMLRPCValue, the value as it came, when T is not named:
  //   int sum = client.Call<int>("add", 2, 3);
  // Raises only XMLRPCError (and std::bad_alloc): each failure that
  // ExecuteRequest raises turns into its kind, a transport failure's
  // GenericException released.
  template <typename T = XMLRPCValue, typename... Args>
  T Call(const std::string& method, const Args&... args);
  // Calls method with args as Call does, each element of the result's
  // array converted to T and handed to onElement as it arrives
  // (StreamElements). Raises XMLRPCError as Call does, and what onElement
  // throws as it is:
  //   client.Stream<ProcessInfo>("supervisor.getAllProcessInfo",
  //                              [](ProcessInfo&& p) { show(p); });
  template <typename T, typename Function, typename... Args>
  void Stream(const std::string& method, Function&& onElement, const Args&... args);
  // Sends the calls of batch as one system.multicall, read in its form,
  // after which each of its handles gives its result. An empty batch sends
  // nothing. Raises XMLRPCError as Call does for the multicall itself, the
  // batch left as it was.
  void Execute(TypedMulticall& batch);
  // How the typed calls and batches that follow read structs.
  void SetConversionSettings(const XMLRPCConversionSettings& settings);
  // The settings set last; the default when none were set.
  XMLRPCConversionSettings GetConversionSettings() const;

 private:
  std::unique_ptr<XMLRPCClientImpl> m_pImpl;
};

}  // namespace Orv_Net_XMLRPC

// The typed calls' conversions, XMLRPCError and the definition of Call.
#include "XMLRPCTyped.h"

#endif
