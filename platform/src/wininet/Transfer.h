// A libcurl transfer, the RAII holders of the libcurl handles, and the one
// way options are set on them. Internal to liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_TRANSFER_H
#define ORVPLATFORM_SRC_WININET_TRANSFER_H

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "TransportSettings.h"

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
// A libcurl share that the transfers of one connection handle use: the
// connection cache, and for a cookie store the cookie data too. Each
// transfer that uses it holds it, so that it goes only after the last of
// them. The connections kept in it outlive the multi handle that ran them.
using CurlShare = std::shared_ptr<CURLSH>;
using CookieStore = CurlShare;

// Appends a copy of line to list; false when memory ran out (list is then
// unchanged).
bool AppendToList(CurlList& list, const std::string& line);

namespace wininet {

struct Request;

// A new share of connections, and of cookies too when cookies is true;
// null when memory ran out.
CurlShare MakeShare(bool cookies);
// A new, empty store, which shares connections as well; null when memory
// ran out.
inline CookieStore MakeCookieStore() {
  return MakeShare(true);
}

// Sets options on one easy handle. Once libcurl refuses an option no more
// are set and Ok() is false: a handle left half set up is not to be trusted,
// and its owner drops it.
class CurlOptions {
 public:
  explicit CurlOptions(CURL* easy) : m_easy(easy) {}

  template <typename Value>
  void Set(CURLoption option, Value value) {
    if (m_ok && curl_easy_setopt(m_easy, option, value) != CURLE_OK) {
      m_ok = false;
    }
  }

  // Sets option to value unless last, what it was last set to, is value
  // already; last then holds value.
  void Update(CURLoption option, long value, long& last) {
    if (value != last) {
      Set(option, value);
      last = value;
    }
  }
  void Update(CURLoption option, const std::string& value, std::string& last) {
    if (value != last) {
      Set(option, value.c_str());
      last = value;
    }
  }

  bool Ok() const { return m_ok; }

 private:
  CURL* m_easy;
  bool m_ok = true;
};

// A libcurl transfer and what it was last set up with. The options that do
// not change from request to request are set once, when it is created; the
// others are set again only when a request needs other values, so a kept
// transfer starts the next request of its connection with little work.
struct Transfer {
  // Before m_easy, which refers to them until it is cleaned up. A transfer
  // uses one share: the cookie store when it keeps cookies, the pool's
  // share of connections otherwise.
  CookieStore m_cookieStore;
  CurlShare m_connections;
  CurlEasy m_easy;
  // The request the transfer serves; null while it waits as the pool's
  // spare. libcurl's callbacks and the wait loop reach the request through
  // it.
  Request* m_owner = nullptr;
  CurlList m_headers;
  // The lines m_headers was built from, and room for the next request's.
  std::vector<std::string> m_headerLines;
  std::vector<std::string> m_nextHeaderLines;
  // The options that are set again only when they change (-1: never set).
  std::string m_url;
  long m_httpVersion = -1;
  long m_forbidReuse = -1;
  long m_connectTimeout = -1;
  std::string m_proxy;
  bool m_proxySet = false;
  std::string m_unixSocketPath;
  // The trust store named by the environment when the transfer was made.
  std::string m_caFile;
  std::string m_caDir;
  // The settings' options that the transfer was made with.
  std::string m_agent;
  bool m_decoding = false;
  ClientIdentity m_identity;
  // Body bytes that have arrived and not yet been read start at the
  // request's read position; the storage stays from request to request.
  std::vector<char> m_window;
  // The lines of the response head that is arriving, then of the final
  // head (Request::Head); the storage stays from request to request.
  std::string m_head;
  char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

}  // namespace wininet
}  // namespace orvplatform

#endif
