// The objects behind HINTERNET: the internet handle, the connection handle
// and its pool, and the registry of open handles. The request handle has a
// header of its own (Request.h). Internal to liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_INTERNETHANDLES_H
#define ORVPLATFORM_SRC_WININET_INTERNETHANDLES_H

#include <memory>
#include <string>
#include <utility>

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

// What every request of an application shares.
struct Session : InternetHandle {
  explicit Session(SharedSettings settings)
      : InternetHandle(Kind::Internet), m_settings(std::move(settings)) {}

  const SharedSettings m_settings;
};

// The connection cache of one connection handle, the settings of the
// session it was opened from, and the transfer that its last finished
// request left for the next one. Requests hold the pool too, so that closing
// the connection handle first leaves them usable. Every request of a pool
// runs with its settings, so a kept transfer was set up with theirs.
struct ConnectionPool {
  explicit ConnectionPool(SharedSettings settings) : m_settings(std::move(settings)) {}

  const SharedSettings m_settings;
  CurlMulti m_multi;
  std::unique_ptr<Transfer> m_spare;  // never in m_multi
  // The socket of the connection that the last finished request left in
  // the multi handle's cache, as long as nothing has driven the multi handle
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
// The handle as kind, or null with ERROR_INVALID_HANDLE or
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE set.
InternetHandle* Find(HINTERNET handle, InternetHandle::Kind kind);

}  // namespace wininet
}  // namespace orvplatform

#endif
