// The objects behind HINTERNET, and the RAII holders of the libcurl handles
// they own. Internal to liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_INTERNETHANDLES_H
#define ORVPLATFORM_SRC_WININET_INTERNETHANDLES_H

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/WinInet.h"

namespace orvplatform {

// The holders: move-only, copy deleted, a moved-from holder owns nothing.
struct CurlEasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Appends a copy of line to list; false when memory ran out (list is then
// unchanged).
bool AppendToList(CurlList& list, const std::string& line);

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
  Session() : InternetHandle(Kind::Internet) {}

  std::string m_agent;  // UTF-8
  bool m_direct = false;
};

// A libcurl transfer and what it was last set up with. The options that do
// not change from request to request are set once, when it is created; the
// others are set again only when a request needs other values, so a kept
// transfer starts the next request of its connection with little work.
struct Transfer {
  CurlEasy m_easy;
  CurlList m_headers;
  // The lines m_headers was built from, and room for the next request's.
  std::vector<std::string> m_headerLines;
  std::vector<std::string> m_nextHeaderLines;
  std::string m_url;
  std::string m_agent;
  long m_httpVersion = -1;
  long m_forbidReuse = -1;
  long m_connectTimeout = -1;
  bool m_direct = false;
  // The trust store named by the environment when the transfer was made.
  std::string m_caFile;
  std::string m_caDir;
  // Body bytes that have arrived and not yet been read start at the
  // request's read position; the storage stays from request to request.
  std::vector<char> m_window;
  char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// The connection cache of one connection handle, and the transfer that its
// last finished request left for the next one. Requests hold the pool too,
// so that closing the connection handle first leaves them usable.
struct ConnectionPool {
  CurlMulti m_multi;
  std::unique_ptr<Transfer> m_spare;  // never in m_multi
};

struct Connection : InternetHandle {
  Connection() : InternetHandle(Kind::Connect) {}

  std::shared_ptr<ConnectionPool> m_pool;
  std::string m_agent;
  bool m_direct = false;
  std::wstring m_serverName;
  std::string m_urlHost;  // the server name as a URL's host; empty: none
  INTERNET_PORT m_port = 0;
};

// One request: its transfer on the connection's cache, and the window of
// body bytes that have arrived and not yet been read.
struct Request : InternetHandle {
  Request() : InternetHandle(Kind::Request) {}
  ~Request() override;

  // Sends the request with the given header lines (UTF-8, without CR LF)
  // and body, and waits until libcurl has taken the body and the response
  // head has arrived. False with the last error set. The body is read from
  // where it lies; should the response need its reader before all of it is
  // taken, it is copied, so the caller may release it once Start returns.
  bool Start(const std::vector<std::string>& headerLines, const void* body,
             std::size_t bodyLength);
  // Waits until body bytes are waiting or the body is complete. False, with
  // the last error set, when the transfer failed before either.
  bool WaitForBody();
  std::size_t Unread() const {
    return m_transfer ? m_transfer->m_window.size() - m_windowRead : 0;
  }
  std::size_t Take(char* target, std::size_t count);
  // The body length that the response head announces; -1 when it announces
  // none.
  curl_off_t AnnouncedLength() const;

  CURL* Easy() const { return m_transfer ? m_transfer->m_easy.get() : nullptr; }
  const char* ErrorText() const { return m_transfer ? m_transfer->m_errorBuffer : ""; }

  std::shared_ptr<ConnectionPool> m_pool;  // destroyed last
  std::unique_ptr<Transfer> m_transfer;
  std::string m_url;
  std::string m_method;
  std::string m_acceptLine;  // "Accept: ..." or empty
  std::wstring m_serverName;
  INTERNET_PORT m_port = 0;
  bool m_secure = false;
  bool m_keepConnection = false;
  bool m_direct = false;
  bool m_http10 = false;
  std::string m_agent;

  // Transfer state.
  bool m_sent = false;
  bool m_added = false;     // the transfer is in the pool's multi handle
  bool m_finished = false;  // libcurl reported the transfer done
  bool m_headDone = false;
  bool m_done = false;
  bool m_paused = false;
  bool m_outOfMemory = false;
  bool m_idleTimeout = false;
  CURLcode m_result = CURLE_OK;
  long m_statusCode = 0;
  std::size_t m_windowRead = 0;
  std::chrono::steady_clock::time_point m_started;
  std::chrono::steady_clock::time_point m_lastActivity;
  bool m_connected = false;
  curl_off_t m_lastUploaded = 0;

  // The body being sent: the caller's bytes, or m_bodyCopy once Start has
  // returned before libcurl took all of them.
  const char* m_body = nullptr;
  std::size_t m_bodyLength = 0;
  std::size_t m_bodySent = 0;
  std::vector<char> m_bodyCopy;

 private:
  bool Configure(const std::vector<std::string>& headerLines, const void* body,
                 std::size_t bodyLength);
  bool RunUntil(bool (*reached)(const Request&));
  bool Fail();

  friend struct RequestCallbacks;
};

// Every open handle is registered, so that a stale or foreign handle is
// refused instead of being used.
void Register(InternetHandle* handle);
// Removes handle from the registry; false when it was not registered.
bool Unregister(InternetHandle* handle);
// The handle as kind, or null with ERROR_INVALID_HANDLE or
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE set.
InternetHandle* Find(HINTERNET handle, InternetHandle::Kind kind);

// The time-outs for requests started now.
std::chrono::milliseconds ConnectTimeout();
std::chrono::milliseconds IdleTimeout();

}  // namespace wininet
}  // namespace orvplatform

#endif
