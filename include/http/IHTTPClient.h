// The HTTP client: IHTTPClient, the interface that callers hold, and
// HTTPClientFactory, which makes a client for one server.
//
// A client is bound for its whole life to one server: a host name, a port,
// and plain HTTP or HTTP over TLS. Its first SendRequest opens a connection
// that every later request reuses; destroying the client closes it. TLS
// connections verify the server's certificate and host name, always.
//
// The server comes as its parts (GetHTTPClient) or as a URL (FromURL, see
// ServerURL.h): "https://user:secret@rpc.example.org:8443" gives a TLS
// client for port 8443 with Basic credentials set. A malformed URL throws
// GenericException* with its message (13120 to 13133, 13150, 13151), its
// password masked.
//
// Unix sockets and SCGI: "unix:///run/app.sock" and
// "http+unix://%2Frun%2Fapp.sock" give an HTTP client whose connection is
// that Unix socket (for a client from parts: the setting
// HTTPClientSettings::unixSocketPath); "scgi://host:port" and
// "scgi+unix:///run/rt.sock" a client that speaks SCGI behind this same
// interface. An SCGI client opens a connection for each request, as SCGI
// servers expect, and sends the request's headers as CGI variables
// (HTTP_NAME); its response is the server's CGI head (Status, 200 without
// one) and body. It keeps every bound of the settings, refuses lengths that
// disagree and heads past 192 KiB, and fails as the HTTP client does (12811
// with a cause; the detail in the catalog's words, 13105 to 13111 for the
// bounds, 13153 to 13162 for the rest, naming host and port or the socket).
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
// was refused or reset, the certificate was not trusted, the server went
// past one of the bounds of its settings) throws a GenericException* carrying message
// 12811, which names what failed. The catcher owns the object and releases it with
// Delete(). A request whose method, URI, header names or values would break
// the request (line breaks, NUL, a method or header name that is not an HTTP
// token) is refused the same way before anything is sent. A status code
// outside 200 to 299 is no error: the response comes back with it. After any
// error the client stays usable.
//
// Settings: each client has its own time-outs, limits, compression and user
// agent (SetSettings with an HTTPClientSettings, whose fields say more). By
// default connecting (TLS included) may take 60 s (connectTimeout); once
// connected, 60 s may pass without a byte (idleTimeout), and every 60 s of
// waiting for the server must move 60 KiB, 1 KiB/s on average
// (leastRateBytes in leastRateWindow; 0 bytes turns it off); the whole
// request has no bound of its own (totalTimeout 0); a response body may have
// 256 MiB (responseLimit; a head that announces more is refused at once); no
// compressed body is asked for (acceptCompressed); and User-Agent is "Orvan
// HTTP" (userAgent; empty: no User-Agent). A change takes effect with the
// next request, on the connection that the client keeps (connectTimeout
// with the next connection that it makes). Each bound that runs out fails
// the request with 12811, whose detail, in the program's language, names
// the bound and its value (13105 to 13112); the last error's code stays the
// transport's: ERROR_INTERNET_TIMEOUT for the time-outs and the least rate,
// ERROR_HTTP_RESPONSE_TOO_LARGE for the limit,
// ERROR_HTTP_INVALID_SERVER_RESPONSE for a compressed body that cannot be
// decoded. The response heads may have 192 KiB, whatever the settings.
//
// TLS identity, proxy and cookies: the settings also name a trust store of
// the client's own, a client certificate and key, pinned public keys, a
// least TLS version, a proxy and the hosts reached without one, and an
// in-memory cookie store (GetCookies, ClearCookies, AddCookies); see
// HTTPClientSettings. Verification stays on whatever they name.
//
// Framing that cannot be trusted fails the call too: Content-Length values
// that disagree or are no number, and over TLS a body that the connection's
// close ends, when that close comes without TLS close_notify. A kept
// connection on which the server sent anything while it was idle is closed,
// and the next request goes out on a new one.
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
//
// A body as it arrives: SendRequest with an HTTPBodySink
// (SendRequestToSink) hands the body's bytes to the sink as they are read,
// once the sink has seen the head and asked for them, rather than keeping
// them in the response. The bounds hold as for SendRequest (the response
// limit counts the bytes received); what the sink throws ends the request,
// closes the connection rather than keeping it, and reaches the caller. A
// client of a caller's own that does not override it reads the body whole
// and hands it over in one piece.
//
// Text: the credentials and the session token come wide or as std::string
// in UTF-8. The UTF-8 forms are members of this class, not virtual: they
// check their text and hand it, widened exactly, to the wide forms, so that
// a caller's own client that implements the wide forms takes them too. A
// class that overrides the wide forms hides the UTF-8 ones from calls
// through its own type; `using IHTTPClient::SetCredentials;` (and
// SetSessionToken) brings them back.
#ifndef ORVNET_HTTP_IHTTPCLIENT_H
#define ORVNET_HTTP_IHTTPCLIENT_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "../OrvNetExport.h"
#include "HTTPClientSettings.h"
#include "HTTPMessages.h"
#include "ServerURL.h"

namespace Orv_Net_HTTP {

// Takes a response's body as it is read (IHTTPClient::SendRequestToSink).
class ORVNET_API HTTPBodySink {
 public:
  virtual ~HTTPBodySink();
  // The head has come: response holds the status and the header lines.
  // True to take the body here; false leaves it to response, as
  // SendRequest fills it.
  virtual bool TakesBody(HTTPResponseMessage& response) = 0;
  // The next bytes of the body taken.
  virtual void Take(const char* bytes, std::size_t size) = 0;
};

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
  // authMode 2 (Digest) sends none until the server asks: a request that
  // the server answers with a Digest challenge (401 with "WWW-Authenticate:
  // Digest") is sent again with the answer, and the response to that one
  // is what SendRequest gives. The server refuses the first request before
  // it runs it, so nothing runs twice; a second challenge, for credentials
  // that the server does not take, comes back as the 401 response. The
  // session token plays no part in it. Any other authMode sends none. Null
  // pointers stand for empty texts.
  virtual void SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) = 0;

  // Stores the session token for the requests that follow; while it is not
  // empty it is used instead of user name and password. Null: empty.
  virtual void SetSessionToken(const wchar_t* token) = 0;

  // SetCredentials in UTF-8: each text as it stands, widened exactly and
  // given to the wide form above. A text that is not UTF-8 or holds a NUL
  // throws GenericException* and changes nothing: 13140 for the user name,
  // 13141 for the password.
  void SetCredentials(const std::string& userName, const std::string& password, int authMode);
  // SetSessionToken in UTF-8, as above; 13142 for a token that is not UTF-8
  // or holds a NUL.
  void SetSessionToken(const std::string& token);

  // Sends request to the client's server and fills response with the status
  // code, the header lines (HTTPResponseMessage::GetHeaders) and the body:
  // the body bytes followed by one zero byte, or nothing when the body is
  // empty. The header map goes out in its order, except an
  // entry named exactly "Accept", which becomes the accepted media type; then
  // "Authorization" (see SetCredentials), then, when the request has
  // content, "Content-Type" and "Content-Length". Throws GenericException*
  // (message 12811) when the transport fails; the response then has what had
  // arrived: nothing before the status, the status, the header lines and
  // the bytes read so far after it.
  virtual void SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) = 0;

  // SendRequest, with the body handed to sink as it arrives when sink takes
  // it (see the opening of this header); the response's content then stays
  // empty. Errors as for SendRequest, and what sink throws. This class's
  // implementation runs SendRequest and then hands a body that sink takes
  // over in one piece (without the zero byte behind it), emptying the
  // response's content.
  virtual void SendRequestToSink(HTTPResponseMessage& response, const HTTPRequestMessage& request,
                                 HTTPBodySink& sink);

  // The time-outs, limits, compression and user agent of the requests that
  // follow (see HTTPClientSettings and the opening of this header). A
  // setting that is refused throws GenericException* with its message
  // (13100 to 13103) and changes nothing. The library's clients take every
  // setting; the connection they keep stays and serves the next request.
  // The implementation of this class, which a caller's own client inherits
  // unless it overrides it, refuses the same values and then takes only the
  // defaults: any other settings throw GenericException* with 13104, since
  // a client that does not know them would not keep them.
  virtual void SetSettings(const HTTPClientSettings& settings);
  // The settings set last; the defaults when none were set. This class's
  // implementation gives the defaults.
  virtual HTTPClientSettings GetSettings() const;
  // The cookie store (HTTPClientSettings::keepCookies): its cookies, one
  // string each in the Netscape cookie-file form (domain, subdomains
  // TRUE/FALSE, path, secure TRUE/FALSE, expiry in seconds since 1970 or 0,
  // name, value, separated by tabs; "#HttpOnly_" before the domain of an
  // HttpOnly cookie), in no particular order; none before the first
  // request. The store stays when keepCookies is turned off, and goes with
  // the client. This class's implementation, which keeps no cookies, gives
  // none.
  virtual std::vector<std::string> GetCookies() const;
  // Empties the cookie store. This class's implementation does nothing.
  virtual void ClearCookies();
  // Adds the cookies of lines to the store, as a cookie file holds them:
  // one a line in the Netscape form, or a "Set-Cookie:" line with its
  // domain; empty lines and lines of comment ("#" but not "#HttpOnly_")
  // are skipped, and so is a line that libcurl cannot read. Throws
  // GenericException* with 13177 while keepCookies is off, 13178 for lines
  // that hold a NUL, nothing added then. This class's implementation
  // throws 13179.
  virtual void AddCookies(const std::string& lines);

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
  // A client for the server of a URL in UTF-8 (null: empty), read as
  // ServerURL::Parse reads it: TLS for https, the URL's port or 80/443; the
  // URL's Unix socket for unix, http+unix and scgi+unix (settings that
  // name none keep it); an SCGI client for scgi and scgi+unix. User
  // information in the URL sets Basic credentials, as SetCredentials(user,
  // password, 1) does. The URL's path is checked and then dropped: every
  // request names its own URI. A malformed URL throws GenericException*
  // (13120 to 13133, 13150, 13151) before anything is made.
  static std::unique_ptr<IHTTPClient> FromURL(const char* url);
  // The same for a wide URL, converted to UTF-8 first.
  static std::unique_ptr<IHTTPClient> FromURL(const wchar_t* url);
  // The same for a URL taken apart already (ServerURL::Parse); its path is
  // not looked at.
  static std::unique_ptr<IHTTPClient> FromURL(const ServerURL& url);
};

}  // namespace Orv_Net_HTTP

#endif
