// The objects behind HINTERNET: the internet handle, the connection handle
// and its pool, and the registry of open handles. The request handle has a
// header of its own (Request.h). Internal to liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_INTERNETHANDLES_H
#define ORVPLATFORM_SRC_WININET_INTERNETHANDLES_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Transfer.h"
#include "TransportSettings.h"
#include "platform/WinInet.h"

namespace orvplatform {

struct InternetHandle {
  enum class Kind { Internet, Connect, Request };

  explicit InternetHandle(Kind kind) : m_kind(kind) {}
  virtual ~InternetHandle() = default;
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;

  const Kind m_kind;
};

namespace wininet {

// What every request of an application shares. m_settings is what the
// connection handles opened from it start with; InternetSetOptionW puts a
// changed copy in its place.
struct Session : InternetHandle {
  explicit Session(SharedSettings settings)
      : InternetHandle(Kind::Internet), m_settings(std::move(settings)) {}

  SharedSettings m_settings;
};

// The connection cache of one connection handle, the settings that its
// requests are opened with (the session's when it was opened, until
// InternetSetOptionW puts a changed copy in their place), and the transfer
// that its last finished request left for the next one. Requests hold the
// pool too, so that closing the connection handle first leaves them usable.
// A request runs with the settings it was opened with; a kept transfer
// serves it only when it was set up with the same fixed options (see
// Request::TakeTransfer), and the connections in the cache serve every
// request whatever its settings.
struct ConnectionPool {
  explicit ConnectionPool(SharedSettings settings) : m_settings(std::move(settings)) {}

  SharedSettings m_settings;
  // The cookies of the handle's requests, made when the first transfer
  // that keeps cookies is set up, or the store is first changed.
  CookieStore m_cookies;
  // Set-Cookie lines that arrived since the store was last counted, and
  // whether it went past its bound, so that the next request empties it.
  unsigned m_cookieLinesUncounted = 0;
  bool m_cookiesOverflowed = false;
  // The connections that the requests without cookies keep (those with
  // cookies keep theirs in m_cookies); made with the connection handle.
  CurlShare m_connections;
  // The multi handle that runs the requests, taken when one starts and
  // given up when the last leaves it (to the thread's spare, see
  // Request.cpp), so that between calls the pool holds no descriptor but
  // its kept connection: a multi handle holds a wake-up pair of its own.
  CurlMulti m_multi;
  unsigned m_transfersInMulti = 0;
  std::unique_ptr<Transfer> m_spare;  // never in m_multi
  // The header lines of the request being sent, parsed from its header
  // block; kept so that the next request's lines reuse their storage.
  std::vector<std::string> m_sentHeaderLines;
  // The socket of the connection that the last finished request left in
  // the share's cache, as long as nothing has driven a multi handle
  // since (libcurl may close or reuse connections whenever it runs, and the
  // number may then name another socket); CURL_SOCKET_BAD otherwise.
  curl_socket_t m_keptSocket = CURL_SOCKET_BAD;
};

struct Connection : InternetHandle {
  Connection() : InternetHandle(Kind::Connect) {}

  std::shared_ptr<ConnectionPool> m_pool;
  std::wstring m_serverName;
  std::string m_urlHost;  // the server name as a URL's host; empty: none
  INTERNET_PORT m_port = 0;
};

// Every open handle is registered, so that a stale or foreign handle is
// refused instead of being used.
void Register(InternetHandle* handle);
// Removes handle from the registry; false when it was not registered.
bool Unregister(InternetHandle* handle);
// The handle when it is open, of any kind; null with ERROR_INVALID_HANDLE
// set otherwise.
InternetHandle* FindOpen(HINTERNET handle);
// The handle as kind, or null with ERROR_INVALID_HANDLE or
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE set.
InternetHandle* Find(HINTERNET handle, InternetHandle::Kind kind);

}  // namespace wininet
}  // namespace orvplatform

#endif
