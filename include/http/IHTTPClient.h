// The HTTP client: IHTTPClient, the interface that callers hold, and
// HTTPClientFactory, which makes a client for one server.
//
// A client is bound for its whole life to one server: a host name, a port,
// and plain HTTP or HTTP over TLS. Its first SendRequest opens a connection
// that every later request reuses; destroying the client closes it. TLS
// connections verify the server's certificate and host name, always.
//
// Ownership: the factory hands each new client to its caller as the
// exclusive owner; destroying it through the IHTTPClient pointer releases
// everything the client holds.
//
// Threads: a client serves one call at a time; it must not be used from two
// threads at once. Distinct clients share nothing and may be used on
// different threads.
//
// Errors: a failed transport call (the name did not resolve, the connection
// was refused or reset, the certificate was not trusted, the server stayed
// silent for 60 seconds) throws a GenericException* carrying message 12811,
// which names what failed. The catcher owns the object and releases it with
// Delete(). A request whose method, URI, header names or values would break
// the request (line breaks, NUL, a method or header name that is not an HTTP
// token) is refused the same way before anything is sent. A status code
// outside 200 to 299 is no error: the response comes back with it. After any
// error the client stays usable.
//
//   auto client = HTTPClientFactory::GetHTTPClient(L"rpc.example.org", true);
//   client->SetCredentials(L"user", L"secret", 1);
//   HTTPRequestMessage request(HTTPMethod::GET, L"/status");
//   request.AddHeader(HeaderName::Accept, MediaType::ApplicationJSON);
//   HTTPResponseMessage response;
//   try {
//     client->SendRequest(response, request);
//     // response.StatusCode(); response.GetContent() ends with one zero
//     // byte after a non-empty body.
//   } catch (GenericException* e) {
//     report(e->m_message);
//     e->Delete();
//   }
#ifndef ORVNET_HTTP_IHTTPCLIENT_H
#define ORVNET_HTTP_IHTTPCLIENT_H

#include <memory>

#include "OrvNetExport.h"
#include "http/HTTPMessages.h"

namespace Orv_Net_HTTP {

// A client for one server; see the opening of this header.
class ORVNET_API IHTTPClient {
 public:
  IHTTPClient();
  // The interface holds no data; copying and moving copy nothing:
  IHTTPClient(const IHTTPClient& other);
  IHTTPClient(IHTTPClient&& other) noexcept;
  IHTTPClient& operator=(const IHTTPClient& other);
  IHTTPClient& operator=(IHTTPClient&& other) noexcept;

  // Stores the credentials for the requests that follow. authMode 1 sends an
  // "Authorization" header with every request: "Session <token>" while a
  // session token is set, otherwise "Basic" with userName:password in UTF-8.
  // Any other authMode sends none. Null pointers stand for empty texts.
  virtual void SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) = 0;

  // Stores the session token for the requests that follow; while it is not
  // empty it is used instead of user name and password. Null: empty.
  virtual void SetSessionToken(const wchar_t* token) = 0;

  // Sends request to the client's server and fills response with the status
  // code and the body: the body bytes followed by one zero byte, or nothing
  // when the body is empty. The header map goes out in its order, except an
  // entry named exactly "Accept", which becomes the accepted media type; then
  // "Authorization" (see SetCredentials), then, when the request has
  // content, "Content-Type" and "Content-Length". Throws GenericException*
  // (message 12811) when the transport fails; the response then has what had
  // arrived: nothing before the status, the status and the bytes read so far
  // after it.
  virtual void SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) = 0;

  // Closes the client's connection.
  virtual ~IHTTPClient();
};

// Makes clients. Creating one touches no network: a wrong server name shows
// at the first SendRequest. serverName is taken as it stands (null: empty);
// it is a host name or address, not a URL.
struct ORVNET_API HTTPClientFactory {
  // Plain HTTP to port 80.
  static std::unique_ptr<IHTTPClient> GetHTTPClient(const wchar_t* serverName);
  // Port 443, whatever secure says (so false gives plain HTTP to port 443);
  // TLS when secure is true.
  static std::unique_ptr<IHTTPClient> GetHTTPClient(const wchar_t* serverName, bool secure);
  // The given port (its low 16 bits); TLS when secure is true.
  static std::unique_ptr<IHTTPClient> GetHTTPClient(const wchar_t* serverName, int port,
                                                    bool secure);
};

}  // namespace Orv_Net_HTTP

#endif
