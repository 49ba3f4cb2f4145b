// Orv_Net_HTTP::ServerURL: an http:// or https:// URL taken apart into what
// a client needs to reach the server behind it.
//
//   ServerURL url = ServerURL::Parse("https://user:secret@rpc.example.org:8443/RPC2");
//   // url.secure, url.host "rpc.example.org", url.port 8443, url.path "/RPC2",
//   // url.hasUserInfo, url.userName "user", url.password "secret"
//
// What Parse takes (text is UTF-8):
//   - the scheme http or https, in any case, then "://";
//   - optional user information: user, or user:password, then "@". Both
//     parts are percent-decoded; "@", "/", "?", "#", "[" and "]" must be
//     written percent-encoded in them. A user without a password has the
//     empty password;
//   - the host: a host name (letters, digits, "-", "." and "_", or UTF-8
//     letters beyond ASCII), an IPv4 address, or an IPv6 address in
//     brackets. A host of digits and dots alone must be an IPv4 address. An
//     IPv6 zone ("[fe80::1%25eth0]") is refused: a zone names an interface
//     of one machine, and the transport cannot send it on;
//   - an optional port, 1 to 65535; without one, 80 or 443;
//   - an optional path: everything from the first "/" on, the query
//     included, as it stands (percent-escapes are kept, not decoded). A
//     query without a path ("http://host?x") gets the path "/?x". The
//     fragment ("#..."), which is never sent, is dropped.
// Anything else is refused: spaces, control characters and text that is
// not UTF-8 anywhere in the URL, a "%" without two hexadecimal digits
// after it, an empty host, an empty port after ":".
//
// Unix sockets and SCGI (protocol, socketPath):
//   - "scgi://host:port/path" is an SCGI server on TCP; the port must be
//     given (13151). The path, if any, is the request URI.
//   - "unix:///run/supervisor.sock" (HTTP) and "scgi+unix:///run/rt.sock"
//     (SCGI) name a Unix domain socket by the whole path; the path is then
//     empty, so the XML-RPC client calls /RPC2. A socket's path and a
//     request path cannot be told apart in it: to call another request
//     path, put the socket in the host, percent-encoded, as below.
//   - "http+unix://%2Frun%2Fsupervisor.sock/RPC2" (and the same with
//     unix:// or scgi+unix://): the host, percent-decoded, is the socket's
//     path and the path is the request path. User information may precede
//     it as over TCP.
//   The socket's path must be absolute, at most 107 bytes, without NUL
//   (13150). host is then "localhost" (what HTTP's Host header says) and
//   port 80.
//
// Errors: Parse throws a GenericException* (the HTTP client's family: the
// catcher owns it and releases it with Delete()) carrying one of the
// messages 13120 to 13133, which quote the URL with its password shown as
// "********" and bytes outside printable ASCII percent-encoded.
//
// A ServerURL is a plain value: copies are independent, and distinct
// objects may be used on different threads at once.
#ifndef ORVNET_HTTP_SERVERURL_H
#define ORVNET_HTTP_SERVERURL_H

#include <string>

#include "../OrvNetExport.h"

namespace Orv_Net_HTTP {

// A server's URL taken apart; see the opening of this header.
struct ORVNET_API ServerURL {
  // How the client talks to the server: HTTP (http, https, unix,
  // http+unix) or SCGI (scgi, scgi+unix).
  enum class Protocol { HTTP, SCGI };

  // True for https: TLS with the server's certificate verified.
  bool secure = false;
  // The host in UTF-8, as written; an IPv6 address without its brackets.
  std::string host;
  // The port as given, else 80 (http) or 443 (https).
  int port = 0;
  // From the first "/" on, the query kept and the fragment dropped; empty
  // when the URL has neither path nor query.
  std::string path;
  // Whether the URL has user information ("user@" or "user:password@").
  bool hasUserInfo = false;
  // The user name, percent-decoded (UTF-8).
  std::string userName;
  // The password, percent-decoded (UTF-8); empty when none was given.
  std::string password;
  // HTTP unless the scheme is scgi or scgi+unix.
  Protocol protocol = Protocol::HTTP;
  // The Unix domain socket's path (decoded) for unix, http+unix and
  // scgi+unix; empty for the TCP forms.
  std::string socketPath;

  // Takes url apart. Throws GenericException* with one of the messages
  // 13120 to 13133 when url is malformed; see the opening of this header.
  static ServerURL Parse(const std::string& url);
};

}  // namespace Orv_Net_HTTP

#endif
