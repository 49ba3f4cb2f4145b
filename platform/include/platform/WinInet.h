// The platform's HTTP library: an internet handle for the application, a
// connection handle bound to one server and port, and one request handle per
// request. The operations keep the platform's signatures; underneath they run
// on libcurl.
//
// What they do:
// - Connections are pooled per connection handle and reused from request to
//   request (with INTERNET_FLAG_KEEP_CONNECTION). A kept connection that the
//   server closed while it was idle is replaced transparently. Writing to a
//   closed socket never raises SIGPIPE.
// - HttpSendRequestW returns once the request has gone out and the response
//   head has arrived; InternetQueryDataAvailable and InternetReadFile then
//   stream the body as it arrives, holding only a small window of it.
// - The wire carries the method and request URI as given, Host, User-Agent
//   (the agent text), Accept (only from the accept-type list), the header
//   block's lines in their order, and the body. Nothing else is added: no
//   "Expect: 100-continue", no default Accept. Header text goes out as UTF-8.
// - INTERNET_FLAG_SECURE means HTTPS with certificate and host-name
//   verification, always. The trust store is the system's; a program can
//   point OpenSSL's conventional variables SSL_CERT_FILE and SSL_CERT_DIR at
//   another one, and a handle can name its own (INTERNET_OPTION_CA_*), with
//   a client certificate, pinned keys and a least TLS version. Proxies come
//   from the standard proxy environment variables (http_proxy, https_proxy,
//   all_proxy, no_proxy) with the access type INTERNET_OPEN_TYPE_PRECONFIG,
//   read when InternetOpenW opens the handle: handles opened from it keep
//   them, whatever the program sets later. A handle's own proxy and no-proxy
//   list (INTERNET_OPTION_CLIENT_PROXY, _NO_PROXY) stand in their place.
// - Time-outs: 60 s to connect (TLS handshake included), 60 s without a byte
//   in either direction once connected. Once connected, a request must also
//   move 60 KiB in every 60 s that it waits for the server (1 KiB/s on
//   average, request and response together), so that a server that drips
//   bytes cannot hold it. No bound on the whole request unless one is set.
//   Each fails with ERROR_INTERNET_TIMEOUT, with a detail naming the bound
//   that ran out; InternetSetOptionW changes them.
// - Bounds on a response: its body may have 256 MiB (a longer one, or a head
//   announcing one, fails with ERROR_HTTP_RESPONSE_TOO_LARGE as soon as it
//   is seen), its heads 192 KiB together and 100 KiB a line
//   (ERROR_HTTP_HEADER_SIZE_OVERFLOW).
// - Framing that cannot be trusted fails the request: Content-Length values
//   that disagree or are no number (ERROR_HTTP_INVALID_SERVER_RESPONSE), and
//   over TLS a body that the connection's close ends when the close comes
//   without TLS close_notify, since the body may have been cut short
//   (ERROR_INTERNET_CONNECTION_RESET, after every byte that arrived).
// - A kept connection on which bytes arrived while it was idle (an answer
//   to no request, or its end) is closed before the next request, which goes
//   out on a new one.
// - Responses are returned as they come: redirects are not followed, no
//   authentication is negotiated but Digest with INTERNET_OPTION_DIGEST_USER,
//   no cookies are kept unless INTERNET_OPTION_COOKIES asks, no cache is
//   read or written, and a coded
//   body (Content-Encoding) is handed over as it came, unless
//   INTERNET_OPTION_HTTP_DECODING is on.
//
// Every operation that fails returns null or false and sets the calling
// thread's last system error (platform/SystemError.h), with a detail text
// naming what failed (the host and port, why a certificate was refused).
// Text that would break the request (CR, LF or NUL in the method, the URI or
// a header line; a method that is not an HTTP token; a header name that is
// not a token) is refused with ERROR_INVALID_PARAMETER before anything is
// sent.
//
// A handle is used by one thread at a time; distinct handles are
// independent. Closing a handle releases it; handles opened from it stay
// usable until they are closed themselves.
#ifndef ORVPLATFORM_WININET_H
#define ORVPLATFORM_WININET_H

#include <cstdint>
#include <string>

#include "platform/PlatformExport.h"
#include "platform/Types.h"

namespace orvplatform {

struct InternetHandle;
using HINTERNET = InternetHandle*;
using INTERNET_PORT = std::uint16_t;

// Access types of InternetOpenW.
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  // the system's proxy settings
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;     // no proxy

// Service of InternetConnectW.
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;

// Request flags of HttpOpenRequestW.
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;           // never answer from a cache
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;   // never store in a cache
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;           // HTTPS, verified
inline constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;  // reuse the connection
inline constexpr DWORD INTERNET_FLAG_NO_AUTH = 0x00040000;          // no automatic authentication

// Information levels of HttpQueryInfoW.
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;    // as a DWORD, not as text
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER64 = 0x08000000;  // as a 64-bit number

// HttpQueryInfoW: the response has no such header.
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;

// Options of InternetSetOptionW, each with the buffer it takes. Time-outs
// and sizes are std::uint64_t (milliseconds, bytes); the first three
// numbers are the original platform's, the others the stand-in's own.
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;  // > 0, TLS handshake included
inline constexpr DWORD INTERNET_OPTION_USER_AGENT = 41;      // wide text; empty: no User-Agent
// A DWORD: non-zero asks for "gzip, deflate" (Accept-Encoding) and hands
// over a body so coded decoded; the response size limit then counts decoded
// bytes, and a body that cannot be decoded fails the request
// (ERROR_HTTP_INVALID_SERVER_RESPONSE). Off by default.
inline constexpr DWORD INTERNET_OPTION_HTTP_DECODING = 65;
inline constexpr DWORD INTERNET_OPTION_IDLE_TIMEOUT = 0x10001;       // > 0
inline constexpr DWORD INTERNET_OPTION_LEAST_RATE_BYTES = 0x10002;   // 0 turns the rate off
inline constexpr DWORD INTERNET_OPTION_LEAST_RATE_WINDOW = 0x10003;  // > 0
inline constexpr DWORD INTERNET_OPTION_TOTAL_TIMEOUT = 0x10004;      // 0: no bound
inline constexpr DWORD INTERNET_OPTION_RESPONSE_LIMIT = 0x10005;     // > 0, body bytes
// Wide text: the path of a Unix domain socket that the connection's
// requests go to in place of the host and port (which still name the
// server in the Host header); empty, the default: TCP. No proxy is used
// while it is set.
inline constexpr DWORD INTERNET_OPTION_UNIX_SOCKET_PATH = 0x10006;

// A client's TLS identity, proxy, cookies and Digest credentials. The text
// options take bufferLength bytes of UTF-8 (no NUL; 0 bytes: none), the
// others a DWORD. Each holds for the transfers set up afterwards, and a
// kept connection serves a request only when libcurl finds it made with
// the same TLS options and proxy.
// The trust store: a CA file, its PEM text in place of the file, a
// directory of hashed CA files. With none of them set, SSL_CERT_FILE and
// SSL_CERT_DIR, else the system's store. Verification stays on whatever
// they name.
inline constexpr DWORD INTERNET_OPTION_CA_FILE = 0x10010;
inline constexpr DWORD INTERNET_OPTION_CA_PEM = 0x10011;
inline constexpr DWORD INTERNET_OPTION_CA_DIRECTORY = 0x10012;
// The client certificate and its key, as PEM files or PEM text, and the
// passphrase of an encrypted key, which is wiped from memory when replaced
// and when the last transfer made with it goes.
inline constexpr DWORD INTERNET_OPTION_CLIENT_CERT_FILE = 0x10013;
inline constexpr DWORD INTERNET_OPTION_CLIENT_CERT_PEM = 0x10014;
inline constexpr DWORD INTERNET_OPTION_CLIENT_KEY_FILE = 0x10015;
inline constexpr DWORD INTERNET_OPTION_CLIENT_KEY_PEM = 0x10016;
inline constexpr DWORD INTERNET_OPTION_CLIENT_KEY_PASSPHRASE = 0x10017;
// "sha256//BASE64", several joined by ";": the server's public key must
// hash to one of them (ERROR_INTERNET_SEC_INVALID_CERT otherwise).
inline constexpr DWORD INTERNET_OPTION_PINNED_PUBLIC_KEY = 0x10018;
// A DWORD: the least TLS version, 10 to 13 for TLS 1.0 to 1.3; 0: libcurl's.
inline constexpr DWORD INTERNET_OPTION_LEAST_TLS_VERSION = 0x10019;
// The proxy of every request (http://, https://, socks5:// or socks5h://,
// host and port, no credentials), in place of the environment's; its user
// name and password; the hosts reached without a proxy, in place of the
// environment's no_proxy.
inline constexpr DWORD INTERNET_OPTION_CLIENT_PROXY = 0x1001A;
inline constexpr DWORD INTERNET_OPTION_CLIENT_PROXY_USER = 0x1001B;
inline constexpr DWORD INTERNET_OPTION_CLIENT_PROXY_PASSWORD = 0x1001C;
inline constexpr DWORD INTERNET_OPTION_CLIENT_NO_PROXY = 0x1001D;
// A DWORD: non-zero keeps the cookies that servers set in the connection
// handle's store and sends them back, under libcurl's rules. Off by default.
// The store keeps 1000 cookies: a response that takes it past them fails
// (ERROR_HTTP_HEADER_SIZE_OVERFLOW) and the store is emptied before the
// next request, so that no server can make it grow without bound.
inline constexpr DWORD INTERNET_OPTION_COOKIES = 0x1001E;
// The user name and password that a server's Digest challenge is answered
// with (an empty user name: none). The challenge's 401 is not handed over;
// the response to the answered request is.
inline constexpr DWORD INTERNET_OPTION_DIGEST_USER = 0x1001F;
inline constexpr DWORD INTERNET_OPTION_DIGEST_PASSWORD = 0x10020;

// What ended a failed request, so that a caller can describe it in its own
// words (the last error's detail describes it in English).
enum class RequestFailureCause : DWORD {
  Other,              // none of the causes below: only the last error tells
  ConnectTimeout,     // limit: the connect time-out (ms); text: libcurl's words
  IdleTimeout,        // limit: the idle time-out (ms)
  LeastRate,          // limit: the least bytes; window: its window (ms)
  TotalTimeout,       // limit: the total time-out (ms)
  ResponseTooLarge,   // limit: the response size limit (bytes); decoded: counted decoded
  AnnouncedTooLarge,  // limit: as above; announced: the length that the head announced
  NotDecodable,       // text: libcurl's words
  ClosedAfterSent,    // a kept connection closed once the request had gone out; not sent again
  TooManyCookies,     // limit: the most cookies that a connection handle's store keeps
  Deadline,           // the deadline of the fiber it ran on passed (platform/Fibers.h)
  Cancelled,          // the fiber group it ran on was cancelled
};

struct RequestFailureInfo {
  RequestFailureCause cause = RequestFailureCause::Other;
  std::uint64_t limit = 0;
  std::uint64_t window = 0;
  std::uint64_t announced = 0;
  bool decoded = false;
  std::wstring text;
  std::wstring target;  // where the request went: "host example.org, port 443, TLS"
};

// Opens the internet handle. agent becomes the User-Agent header (null or
// empty: none). accessType is INTERNET_OPEN_TYPE_PRECONFIG or
// INTERNET_OPEN_TYPE_DIRECT; proxy and proxyBypass must be null; flags must
// be 0 (synchronous use).
ORVPLATFORM_API HINTERNET InternetOpenW(const wchar_t* agent, DWORD accessType,
                                        const wchar_t* proxy, const wchar_t* proxyBypass,
                                        DWORD flags);

// Opens a connection handle for serverName and port. Nothing is resolved or
// connected here; that happens at the first send. userName and password must
// be null, service INTERNET_SERVICE_HTTP.
ORVPLATFORM_API HINTERNET InternetConnectW(HINTERNET internet, const wchar_t* serverName,
                                           INTERNET_PORT port, const wchar_t* userName,
                                           const wchar_t* password, DWORD service, DWORD flags,
                                           DWORD_PTR context);

// Opens a request handle on a connection. verb null means GET; objectName is
// the request URI (null or empty: "/"; a "/" is put in front when it lacks
// one; a fragment is not sent). version null or "HTTP/1.1" sends HTTP/1.1,
// "HTTP/1.0" HTTP/1.0. referrer must be null. acceptTypes is null or a
// null-terminated array of media types, sent as one Accept header.
ORVPLATFORM_API HINTERNET HttpOpenRequestW(HINTERNET connect, const wchar_t* verb,
                                           const wchar_t* objectName, const wchar_t* version,
                                           const wchar_t* referrer, const wchar_t** acceptTypes,
                                           DWORD flags, DWORD_PTR context);

// Sends the request: headersLength characters of headers (lines each ending
// in CR LF; DWORD(-1): up to the terminating zero), then optionalLength body
// bytes at optional. Returns true once the response head has arrived; the
// caller may release the body then, also when the server answered before it
// had read all of it. A request handle is sent once.
ORVPLATFORM_API bool HttpSendRequestW(HINTERNET request, const wchar_t* headers,
                                      DWORD headersLength, const void* optional,
                                      DWORD optionalLength);

// Supports HTTP_QUERY_STATUS_CODE, HTTP_QUERY_CONTENT_LENGTH (the body
// length that the response head announces, which for a body handed over
// decoded is its coded length; ERROR_HTTP_HEADER_NOT_FOUND when it announces
// none, as a chunked response does) and HTTP_QUERY_RAW_HEADERS_CRLF (text
// alone: the final head as it arrived, its status line and header lines
// each with its line end, without the blank line after them; each byte is
// the wide character of its value, so that no byte is lost, whatever the
// server's character set). With
// HTTP_QUERY_FLAG_NUMBER the value goes into a DWORD (a length above its
// range fails with ERROR_INSUFFICIENT_BUFFER), with HTTP_QUERY_FLAG_NUMBER64
// into a 64-bit number, with neither as text into a wide buffer of
// *bufferLength bytes. *bufferLength receives the size written (text:
// without the terminator), or the size needed with ERROR_INSUFFICIENT_BUFFER.
// index must be null.
ORVPLATFORM_API bool HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer,
                                    DWORD* bufferLength, DWORD* index);

// The number of body bytes that can be read now, waiting until at least one
// has arrived; 0 only when the body is complete. flags must be 0.
ORVPLATFORM_API bool InternetQueryDataAvailable(HINTERNET request, DWORD* bytesAvailable,
                                                DWORD flags, DWORD_PTR context);

// Reads up to toRead body bytes into buffer, waiting until at least one has
// arrived; *read is 0 only when the body is complete. Bytes that arrive
// while it waits are written into buffer as they come, not copied through
// the window.
ORVPLATFORM_API bool InternetReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read);

// Sets option (INTERNET_OPTION_*) on an internet or connection handle, for
// the handles and requests opened from it afterwards; requests opened
// before keep what they were opened with. Connections already made stay in
// the connection handle's cache and serve the requests that follow. False
// with ERROR_INVALID_PARAMETER for an unknown option, a buffer of another
// size, or a value that the option refuses; nothing changes then.
ORVPLATFORM_API bool InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer,
                                        DWORD bufferLength);

// Fills info with what ended the request's transfer, once one of the calls
// on it failed (Other when none did, or when no cause listed there ended
// it). False, with the last error set, only for a handle that is no open
// request; the last error is left as it is otherwise.
ORVPLATFORM_API bool HttpQueryFailure(HINTERNET request, RequestFailureInfo* info);

// The cookie store of a connection handle: *lines receives its cookies, one
// line each in the Netscape cookie-file form, each ending in "\n" (nothing
// when the store is empty or was never used).
ORVPLATFORM_API bool InternetQueryCookies(HINTERNET connect, std::string* lines);

// Changes the cookie store of a connection handle: "ALL" empties it, a
// line in the Netscape cookie-file form or a "Set-Cookie:" line adds one
// cookie. ERROR_INVALID_PARAMETER for a null command or one holding a line
// break.
ORVPLATFORM_API bool InternetChangeCookies(HINTERNET connect, const char* command);

// Releases a handle of any kind. False with ERROR_INVALID_HANDLE for null or
// for a handle that is not open.
ORVPLATFORM_API bool InternetCloseHandle(HINTERNET handle);

}  // namespace orvplatform

#endif
