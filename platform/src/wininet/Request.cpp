#include "Request.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "CurlErrors.h"
#include "platform/Fibers.h"
#include "platform/HeaderText.h"
#include "platform/SystemError.h"

namespace orvplatform::wininet {

namespace {

using Clock = std::chrono::steady_clock;

// The body window: once this much is waiting unread, the transfer pauses
// until the reader has taken it, so that a body is held by its reader and
// not buffered a second time here.
constexpr std::size_t kWindowLimit = 256 * 1024;

// The longest single wait for the socket, so that the idle clock is looked at
// even when libcurl asks for no wake-up.
constexpr long kPollSliceMilliseconds = 1000;

// libcurl's receive buffer. Larger than its default of 16 KiB, so that a
// large body arrives in a few reads, each handed over in one piece.
constexpr long kReceiveBufferBytes = 128 * 1024;

// libcurl asks for "100 Continue" before no body smaller than this; below
// it, the header that turns that off is left out.
constexpr std::size_t kExpectThreshold = 1024;

// Bodies below this size go out in one piece with the head: libcurl writes
// them into the request it composes, straight from the caller's bytes, and
// reads those again only to send the request anew on another connection,
// which it does before any of the response has come (so before Start
// returns). libcurl sends no larger body with the head, and passes it
// through its upload buffer in any case; those are read from the caller's
// bytes as they are sent, so that they are neither copied nor held twice.
constexpr std::size_t kHeadBodyLimit = 64 * 1024;

// The receive buffer while bodies are decoded. libcurl decodes all that
// one read brought, and keeps what the reader has no room for while the
// transfer is paused; deflate makes up to about a thousand bytes of one, so
// a small read bounds what a compressed body can make libcurl hold (here
// about 4 MiB) before the response size limit sees it.
constexpr long kDecodingReceiveBufferBytes = 4 * 1024;

// What a request that decodes bodies asks for.
constexpr const char* kAcceptedCodings = "gzip, deflate";

// libcurl's upload buffer. Larger than its default of 64 KiB, so that a body
// of a few hundred KiB leaves in a few writes to the socket.
constexpr long kUploadBufferBytes = 256 * 1024;

// The methods that HTTP holds idempotent (RFC 9110, 9.2.2): sent twice,
// they do what they do once, so libcurl may send them again on a new
// connection.
bool IsIdempotentMethod(const std::string& method) {
  for (const char* name : {"GET", "HEAD", "OPTIONS", "TRACE", "PUT", "DELETE"}) {
    if (method == name) {
      return true;
    }
  }
  return false;
}

std::string EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Whether line is a WWW-Authenticate header that offers Digest.
bool IsDigestChallenge(std::string_view line) {
  constexpr std::string_view kName = "WWW-Authenticate:";
  if (!StartsWithNoCase(line, kName)) {
    return false;
  }
  const std::size_t start = line.find_first_not_of(" \t", kName.size());
  return start != std::string_view::npos && StartsWithNoCase(line.substr(start), "Digest");
}

}  // namespace

// libcurl's callbacks. They must not throw: each catches what it could
// raise and reports it through the request's state.
struct RequestCallbacks {
  // The data pointer of every callback is the transfer, set once when it is
  // made; the request it serves now is its owner.
  static Request* Owner(void* user) { return static_cast<Transfer*>(user)->m_owner; }

  // Returning anything but the count given fails the transfer with
  // CURLE_WRITE_ERROR; the failure set first says why.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    Request* request = Owner(user);
    const size_t bytes = size * count;
    request->m_moved = true;
    request->m_headBytes += bytes;
    if (request->m_headBytes > request->Settings().headLimit) {
      request->m_failure = Request::Failure::HeadTooLarge;
      return 0;
    }
    const std::string_view line(data, bytes);
    const bool statusLine = line.compare(0, 5, "HTTP/") == 0;
    if (!request->HeadArrived()) {
      try {
        // Held to the settings' head limit with the heads before it.
        std::string& head = request->m_transfer->m_head;
        if (statusLine) {
          head.clear();
        }
        if (line != "\r\n" && line != "\n") {
          head.append(line);
        }
      } catch (const std::bad_alloc&) {
        request->m_failure = Request::Failure::HeadNotStored;
        return 0;
      }
    }
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(request->Easy(), CURLINFO_RESPONSE_CODE, &status);
      // An interim response (100 Continue and the like) is followed by the
      // real one; only a final head ends the wait. So is a first Digest
      // challenge, which libcurl answers with the request sent again (and
      // whose body it skips).
      if (status == 401 && request->m_digestChallenged && !request->m_digestAnswered) {
        request->m_digestAnswered = true;
      } else if (status >= 200 || status == 101) {
        if (!request->AcceptHead(status)) {
          return 0;
        }
        request->m_statusCode = status;
      }
    } else if (statusLine) {
      request->m_framing.Reset();
      request->m_digestChallenged = false;
    } else if (!request->Settings().identity.digest.userName.empty() && IsDigestChallenge(line)) {
      request->m_digestChallenged = true;
    } else if (request->Settings().identity.cookies && StartsWithNoCase(line, "Set-Cookie:") &&
               !request->CookieStoreWithinBound()) {
      request->m_failure = Request::Failure::TooManyCookies;
      return 0;
    } else if (!request->m_framing.Take(line)) {
      request->m_failure = Request::Failure::BadLength;
      return 0;
    }
    return bytes;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    Request* request = Owner(user);
    const size_t bytes = size * count;
    if (request->Unread() >= kWindowLimit) {
      request->m_phase = Request::Phase::Paused;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (bytes > request->m_responseLimit - request->m_bodyBytes) {
      request->m_failure = Request::Failure::ResponseTooLarge;
      return 0;
    }
    // A reader that waits with nothing unread takes the bytes into its own
    // buffer; the window holds what does not fit.
    std::size_t rest = bytes;
    if (request->m_readerFilled < request->m_readerRoom && request->Unread() == 0) {
      const std::size_t direct = std::min(rest, request->m_readerRoom - request->m_readerFilled);
      std::memcpy(request->m_reader + request->m_readerFilled, data, direct);
      request->m_readerFilled += direct;
      data += direct;
      rest -= direct;
    }
    if (rest > 0) {
      std::vector<char>& window = request->m_transfer->m_window;
      try {
        if (request->m_windowRead == window.size()) {
          window.clear();
          request->m_windowRead = 0;
        }
        window.insert(window.end(), data, data + rest);
      } catch (const std::bad_alloc&) {
        request->m_failure = Request::Failure::BodyNotStored;
        return 0;
      }
    }
    request->m_bodyBytes += bytes;
    request->m_moved = true;
    return bytes;
  }

  static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    Request* request = Owner(user);
    const size_t bytes = std::min(size * count, request->m_bodyLength - request->m_bodySent);
    if (bytes > 0) {
      std::memcpy(buffer, request->m_body + request->m_bodySent, bytes);
      request->m_bodySent += bytes;
    }
    return bytes;
  }

  // Going back to the start, when libcurl sends the request again on a new
  // connection because the kept one had gone.
  static int OnSeek(void* user, curl_off_t offset, int origin) {
    Request* request = Owner(user);
    if (origin != SEEK_SET || offset < 0 || request->m_body == nullptr ||
        static_cast<std::size_t>(offset) > request->m_bodyLength) {
      return CURL_SEEKFUNC_CANTSEEK;
    }
    request->m_bodySent = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
  }

  // libcurl calls this after every read and write of the transfer, the
  // read that meets the end of the stream included, while the connection
  // still stands.
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    Request* request = Owner(user);
    if (uploaded != request->m_lastUploaded) {
      request->m_lastUploaded = uploaded;
      request->m_moved = true;
    }
    if (request->m_tlsSession != nullptr && !request->m_closeNotified) {
      request->m_closeNotified =
          (SSL_get_shutdown(static_cast<SSL*>(request->m_tlsSession)) & SSL_RECEIVED_SHUTDOWN) != 0;
    }
    return 0;
  }

  // Called each time libcurl is about to send the request on a connection,
  // kept or new. A second time with no answer heard means that the kept
  // connection closed once the request had gone out, and libcurl would send
  // it again on a new one: the server may have read and run it already.
  // Only a method that HTTP holds idempotent goes out again; any other
  // request ends here, so that no call runs twice unasked. A request that
  // goes out again after an answer (a challenge for credentials) is no such
  // case.
  static int OnPrereq(void* user, char*, char*, int, int) {
    Request* request = Owner(user);
    if (++request->m_sendings > 1 && request->m_headBytes == 0 &&
        !IsIdempotentMethod(request->m_method)) {
      request->m_failure = Request::Failure::ClosedAfterSent;
      return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
  }

  // A socket for a new connection of the transfer. libcurl keeps the first
  // error text of a transfer and writes no later one; when a kept
  // connection failed and libcurl goes on with a new one, that text tells
  // of the kept connection, and the error finally reported may be another.
  // Clearing it here lets the detail belong to the failure reported.
  static int OnSocket(void* user, curl_socket_t, curlsocktype purpose) {
    Request* request = Owner(user);
    if (purpose == CURLSOCKTYPE_IPCXN) {
      request->m_transfer->m_errorBuffer[0] = '\0';
    }
    return CURL_SOCKOPT_OK;
  }
};

namespace {

// Text for a blob option; libcurl copies it.
curl_blob Blob(const std::string& text) {
  curl_blob blob{};
  blob.data = const_cast<char*>(text.data());
  blob.len = text.size();
  blob.flags = CURL_BLOB_COPY;
  return blob;
}

// Whether identity names a trust store of its own, in place of the
// environment's.
bool HasOwnTrust(const TLSIdentity& tls) {
  return !tls.caFile.empty() || !tls.caPEM.empty() || !tls.caDirectory.empty();
}

// The client's TLS identity, proxy credentials, cookie store and Digest
// credentials on a new transfer; false when memory for the store ran out.
bool SetUpIdentity(Transfer& transfer, const ClientIdentity& identity, ConnectionPool& pool,
                   CurlOptions& options) {
  transfer.m_identity = identity;
  const TLSIdentity& tls = identity.tls;
  if (!tls.caPEM.empty()) {
    curl_blob blob = Blob(tls.caPEM);
    options.Set(CURLOPT_CAINFO_BLOB, &blob);
  } else if (!tls.caFile.empty()) {
    options.Set(CURLOPT_CAINFO, tls.caFile.c_str());
  }
  if (!tls.caDirectory.empty()) {
    options.Set(CURLOPT_CAPATH, tls.caDirectory.c_str());
  }
  if (!tls.certPEM.empty()) {
    curl_blob blob = Blob(tls.certPEM);
    options.Set(CURLOPT_SSLCERT_BLOB, &blob);
  } else if (!tls.certFile.empty()) {
    options.Set(CURLOPT_SSLCERT, tls.certFile.c_str());
  }
  options.Set(CURLOPT_SSLCERTTYPE, "PEM");
  if (!tls.keyPEM.empty()) {
    curl_blob blob = Blob(tls.keyPEM);
    options.Set(CURLOPT_SSLKEY_BLOB, &blob);
  } else if (!tls.keyFile.empty()) {
    options.Set(CURLOPT_SSLKEY, tls.keyFile.c_str());
  }
  options.Set(CURLOPT_SSLKEYTYPE, "PEM");
  if (!tls.keyPassphrase.Empty()) {
    options.Set(CURLOPT_KEYPASSWD, tls.keyPassphrase.Text().c_str());
  }
  if (!tls.pinnedKey.empty()) {
    options.Set(CURLOPT_PINNEDPUBLICKEY, tls.pinnedKey.c_str());
  }
  options.Set(CURLOPT_SSLVERSION, tls.leastVersion);
  if (!identity.proxy.userName.empty()) {
    options.Set(CURLOPT_PROXYUSERNAME, identity.proxy.userName.c_str());
    options.Set(CURLOPT_PROXYPASSWORD, identity.proxy.password.Text().c_str());
  }
  if (identity.cookies) {
    if (!pool.m_cookies) {
      pool.m_cookies = MakeCookieStore();
      if (!pool.m_cookies) {
        return false;
      }
    }
    transfer.m_cookieStore = pool.m_cookies;
    options.Set(CURLOPT_SHARE, transfer.m_cookieStore.get());
    // An empty file name reads no file and turns the cookie engine on.
    options.Set(CURLOPT_COOKIEFILE, "");
  } else {
    transfer.m_connections = pool.m_connections;
    options.Set(CURLOPT_SHARE, transfer.m_connections.get());
  }
  if (!identity.digest.userName.empty()) {
    options.Set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_DIGEST));
    options.Set(CURLOPT_USERNAME, identity.digest.userName.c_str());
    options.Set(CURLOPT_PASSWORD, identity.digest.password.Text().c_str());
  }
  return true;
}

// A new transfer with the options that every request of its pool shares;
// false when libcurl refuses one.
bool SetUpTransfer(Transfer& transfer, const TransportSettings& settings, ConnectionPool& pool) {
  transfer.m_easy.reset(curl_easy_init());
  if (!transfer.m_easy) {
    return false;
  }
  if (!HasOwnTrust(settings.identity.tls)) {
    transfer.m_caFile = EnvironmentText("SSL_CERT_FILE");
    transfer.m_caDir = EnvironmentText("SSL_CERT_DIR");
  }

  CurlOptions options(transfer.m_easy.get());
  options.Set(CURLOPT_PATH_AS_IS, 1L);
  options.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  transfer.m_agent = settings.agent;
  if (!transfer.m_agent.empty()) {
    options.Set(CURLOPT_USERAGENT, transfer.m_agent.c_str());
  }
  transfer.m_decoding = settings.decodeContent;
  if (transfer.m_decoding) {
    options.Set(CURLOPT_ACCEPT_ENCODING, kAcceptedCodings);
  }
  options.Set(CURLOPT_FOLLOWLOCATION, 0L);
  options.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // With the proxy (SetTarget) and the hosts without one set, libcurl
  // reads no environment variables for a request.
  options.Set(CURLOPT_NOPROXY, NoProxyOf(settings).c_str());
  // TLS is verified, always. The store is the client's own, else the
  // system's, unless the program points OpenSSL's conventional variables at
  // another one.
  options.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!transfer.m_caFile.empty()) {
    options.Set(CURLOPT_CAINFO, transfer.m_caFile.c_str());
  }
  if (!transfer.m_caDir.empty()) {
    options.Set(CURLOPT_CAPATH, transfer.m_caDir.c_str());
  }
  // No signals: the host process keeps its own handlers, and a write to a
  // socket that the server closed fails with an error instead of SIGPIPE.
  options.Set(CURLOPT_NOSIGNAL, 1L);
  options.Set(CURLOPT_BUFFERSIZE,
              transfer.m_decoding ? kDecodingReceiveBufferBytes : kReceiveBufferBytes);
  options.Set(CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
  options.Set(CURLOPT_ERRORBUFFER, transfer.m_errorBuffer);
  options.Set(CURLOPT_HEADERFUNCTION, &RequestCallbacks::OnHeader);
  options.Set(CURLOPT_WRITEFUNCTION, &RequestCallbacks::OnBody);
  options.Set(CURLOPT_READFUNCTION, &RequestCallbacks::OnRead);
  options.Set(CURLOPT_SEEKFUNCTION, &RequestCallbacks::OnSeek);
  options.Set(CURLOPT_NOPROGRESS, 0L);
  options.Set(CURLOPT_XFERINFOFUNCTION, &RequestCallbacks::OnProgress);
  options.Set(CURLOPT_SOCKOPTFUNCTION, &RequestCallbacks::OnSocket);
  options.Set(CURLOPT_PREREQFUNCTION, &RequestCallbacks::OnPrereq);
  // The callbacks find their request through the transfer, and the wait
  // loop through the transfer's private pointer, so that a request has no
  // pointers to set.
  void* self = static_cast<void*>(&transfer);
  options.Set(CURLOPT_PRIVATE, self);
  options.Set(CURLOPT_HEADERDATA, self);
  options.Set(CURLOPT_WRITEDATA, self);
  options.Set(CURLOPT_READDATA, self);
  options.Set(CURLOPT_SEEKDATA, self);
  options.Set(CURLOPT_XFERINFODATA, self);
  options.Set(CURLOPT_SOCKOPTDATA, self);
  options.Set(CURLOPT_PREREQDATA, self);
  if (!SetUpIdentity(transfer, settings.identity, pool, options)) {
    return false;
  }
  return options.Ok();
}

// Whether a kept transfer suits a request: it was set up with the agent,
// the decoding and the client identity of the request's settings (which
// may have changed since);
// the trust store matters only over TLS, and the environment may name
// another one by now. A transfer that does not suit is replaced; the
// connection it used stays in the pool's cache for the next one.
bool Suits(const Transfer& transfer, bool secure, const TransportSettings& settings) {
  if (transfer.m_agent != settings.agent || transfer.m_decoding != settings.decodeContent ||
      transfer.m_identity != settings.identity) {
    return false;
  }
  return !secure || HasOwnTrust(settings.identity.tls) ||
         (transfer.m_caFile == EnvironmentText("SSL_CERT_FILE") &&
          transfer.m_caDir == EnvironmentText("SSL_CERT_DIR"));
}

// The header list of a request, into lines (whose storage is kept from the
// last request, so that the same lines as last time cost no allocation). It
// starts with what replaces or removes libcurl's own headers: Accept only
// from the accept-type list; never "Expect: 100-continue", which stalls
// large bodies against servers that do not answer it; no form media type
// for a body without Content-Type.
void ComposeHeaderLines(const std::string& acceptLine, const std::vector<std::string>& headerLines,
                        std::size_t bodyLength, std::vector<std::string>& lines) {
  bool hasContentType = false;
  for (const std::string& line : headerLines) {
    if (StartsWithNoCase(line, "Content-Type:")) {
      hasContentType = true;
    }
  }
  std::size_t count = 0;
  const auto add = [&lines, &count](std::string_view text) {
    if (count < lines.size()) {
      lines[count].assign(text.data(), text.size());
    } else {
      lines.emplace_back(text);
    }
    return &lines[count++];
  };
  add(acceptLine.empty() ? std::string_view("Accept:") : std::string_view(acceptLine));
  if (bodyLength >= kExpectThreshold) {
    add("Expect:");
  }
  if (bodyLength > 0 && !hasContentType) {
    add("Content-Type:");
  }
  for (const std::string& line : headerLines) {
    // libcurl drops a line whose value is empty; written with a semicolon
    // instead of the colon it sends the name with an empty value.
    const std::size_t colon = line.find(':');
    if (line.find_first_not_of(" \t", colon + 1) == std::string::npos) {
      add(std::string_view(line).substr(0, colon))->push_back(';');
    } else {
      add(line);
    }
  }
  lines.resize(count);
}

// A multi handle that no request runs in, kept for the thread's next
// request of any pool: a multi handle holds nothing of a pool's between
// requests (the connections and names are in the pool's share), and making
// one costs a wake-up pair of descriptors and its tables, which a loop of
// small calls would otherwise pay on every call.
thread_local CurlMulti t_spareMulti;

// Gives up pool's multi handle, which no transfer is in: kept as the
// thread's spare, or cleaned up when there is one already.
void ReleaseMulti(ConnectionPool& pool) {
  if (!t_spareMulti) {
    t_spareMulti = std::move(pool.m_multi);
  } else {
    pool.m_multi.reset();
  }
}

// Before a request goes out on the pool's kept connection: a kept
// connection has nothing to say until it is asked. Bytes that arrived while
// it was idle are an answer to no request of ours (a server that answered
// one twice), or its end; libcurl would reuse a connection with unread bytes
// and take them for the next answer. Such a connection is shut down and
// what waits on it read away, so that libcurl's own check finds it closed
// and opens a new one in its place.
void CloseKeptConnectionIfStale(ConnectionPool& pool) {
  const curl_socket_t socket = pool.m_keptSocket;
  pool.m_keptSocket = CURL_SOCKET_BAD;
  if (socket == CURL_SOCKET_BAD) {
    return;
  }
  pollfd entry{socket, POLLIN, 0};
  if (poll(&entry, 1, 0) <= 0) {
    return;
  }
  // Once shut down, the socket takes no more bytes, so the reading ends.
  shutdown(socket, SHUT_RDWR);
  char scrap[16384];
  while (recv(socket, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

Request::~Request() {
  if (!m_transfer) {
    return;
  }
  if (InMulti()) {
    // Removing an unfinished transfer closes its connection instead of
    // returning a half-read one to the cache.
    LeaveMulti();
  }
  // A transfer that libcurl saw to its end serves the connection's next
  // request; one that was cut off is not reused.
  if (m_phase == Phase::Finished && !m_pool->m_spare) {
    m_transfer->m_owner = nullptr;
    m_transfer->m_window.clear();
    m_pool->m_spare = std::move(m_transfer);
  }
}

std::size_t Request::Take(char* target, std::size_t count) {
  const std::size_t taken = std::min(count, Unread());
  if (taken > 0) {
    std::memcpy(target, m_transfer->m_window.data() + m_windowRead, taken);
    m_windowRead += taken;
  }
  return taken;
}

curl_off_t Request::AnnouncedLength() const {
  assert(HeadArrived());
  curl_off_t length = -1;
  if (Easy() == nullptr ||
      curl_easy_getinfo(Easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return -1;
  }
  return length;
}

bool Request::Configure(const std::vector<std::string>& headerLines, const void* body,
                        std::size_t bodyLength) {
  if (!TakeTransfer()) {
    return false;
  }
  ComposeHeaderLines(m_acceptLine, headerLines, bodyLength, m_transfer->m_nextHeaderLines);
  CurlOptions options(Easy());
  if (!SetHeaderList(options)) {
    return false;
  }
  SetTarget(options);
  SetMethodAndBody(options, body, bodyLength);
  if (!options.Ok()) {
    // Whatever the failed option left behind is not to be trusted again.
    m_transfer.reset();
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR, L"the transfer could not be set up");
    return false;
  }
  return true;
}

bool Request::CookieStoreWithinBound() {
  ConnectionPool& pool = *m_pool;
  // libcurl took the line into the store before handing it over. Counting
  // the store copies it, so it is counted once in every so many lines.
  constexpr unsigned kLinesBetweenCounts = 64;
  if (++pool.m_cookieLinesUncounted < kLinesBetweenCounts) {
    return true;
  }
  pool.m_cookieLinesUncounted = 0;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(Easy(), CURLINFO_COOKIELIST, &list) != CURLE_OK) {
    return true;
  }
  const CurlList held(list);
  std::uint64_t count = 0;
  for (const curl_slist* item = list; item != nullptr; item = item->next) {
    ++count;
  }
  if (count > Settings().cookieLimit) {
    pool.m_cookiesOverflowed = true;
    return false;
  }
  return true;
}

// The transfer that the connection's last request left, when it suits this
// one; otherwise a new one.
bool Request::TakeTransfer() {
  ConnectionPool& pool = *m_pool;
  if (pool.m_spare && Suits(*pool.m_spare, m_secure, Settings())) {
    m_transfer = std::move(pool.m_spare);
  } else {
    pool.m_spare.reset();
    m_transfer = std::make_unique<Transfer>();
    if (!SetUpTransfer(*m_transfer, Settings(), pool)) {
      const bool created = m_transfer->m_easy != nullptr;
      m_transfer.reset();
      if (!created) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY, L"the transfer could not be created");
      } else {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR, L"the transfer could not be set up");
      }
      return false;
    }
  }
  if (pool.m_cookiesOverflowed && m_transfer->m_cookieStore) {
    // Emptied now that no transfer runs: the last request took it past its
    // bound.
    curl_easy_setopt(m_transfer->m_easy.get(), CURLOPT_COOKIELIST, "ALL");
    pool.m_cookiesOverflowed = false;
  }
  m_transfer->m_owner = this;
  m_transfer->m_errorBuffer[0] = '\0';
  m_transfer->m_window.clear();
  m_transfer->m_head.clear();
  return true;
}

// The list of the composed lines, made again only when they differ from the
// last request's. False, with the last error set, when memory ran out.
bool Request::SetHeaderList(CurlOptions& options) {
  Transfer& transfer = *m_transfer;
  std::vector<std::string>& lines = transfer.m_nextHeaderLines;
  if (lines == transfer.m_headerLines) {
    return true;
  }
  // The transfer refers to its list until it is given another one.
  options.Set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  transfer.m_headers.reset();
  transfer.m_headerLines.clear();
  for (const std::string& line : lines) {
    if (!AppendToList(transfer.m_headers, line)) {
      transfer.m_headers.reset();
      SetLastError(ERROR_NOT_ENOUGH_MEMORY, L"the request headers could not be stored");
      return false;
    }
  }
  options.Set(CURLOPT_HTTPHEADER, transfer.m_headers.get());
  transfer.m_headerLines.swap(lines);
  return true;
}

// Where the request goes and how: set only when they changed.
void Request::SetTarget(CurlOptions& options) {
  Transfer& transfer = *m_transfer;
  options.Update(CURLOPT_URL, m_url, transfer.m_url);
  options.Update(CURLOPT_HTTP_VERSION,
                 static_cast<long>(m_http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1),
                 transfer.m_httpVersion);
  options.Update(CURLOPT_FORBID_REUSE, m_keepConnection ? 0L : 1L, transfer.m_forbidReuse);
  options.Update(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout(Settings()).count()),
                 transfer.m_connectTimeout);
  // libcurl keeps a connection to a Unix socket apart from those to the
  // host and port, so a kept transfer may change between the two; null,
  // not the empty text, turns the socket off.
  const std::string& socketPath = Settings().unixSocketPath;
  if (socketPath != transfer.m_unixSocketPath) {
    options.Set(CURLOPT_UNIX_SOCKET_PATH, socketPath.empty() ? nullptr : socketPath.c_str());
    transfer.m_unixSocketPath = socketPath;
  }
  // An empty proxy is none; a Unix socket is reached without one.
  static const std::string kNoProxy;
  const std::string& proxy =
      !Settings().unixSocketPath.empty() ? kNoProxy : ProxyOf(Settings(), m_secure);
  if (!transfer.m_proxySet || proxy != transfer.m_proxy) {
    options.Set(CURLOPT_PROXY, proxy.c_str());
    transfer.m_proxy = proxy;
    transfer.m_proxySet = true;
  }
}

// The method and the body, every time: each option here changes what the
// others mean to libcurl.
void Request::SetMethodAndBody(CurlOptions& options, const void* body, std::size_t bodyLength) {
  m_body = nullptr;
  m_bodyLength = 0;
  m_bodySent = 0;
  if (m_method == "HEAD") {
    options.Set(CURLOPT_NOBODY, 1L);
    options.Set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    return;
  }
  options.Set(CURLOPT_NOBODY, 0L);
  if (bodyLength > 0 && bodyLength < kHeadBodyLimit) {
    options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
    options.Set(CURLOPT_POSTFIELDS, static_cast<const char*>(body));
  } else if (bodyLength > 0) {
    m_body = static_cast<const char*>(body);
    m_bodyLength = bodyLength;
    options.Set(CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
    options.Set(CURLOPT_POST, 1L);
    options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
  } else {
    options.Set(CURLOPT_HTTPGET, 1L);
  }
  options.Set(CURLOPT_CUSTOMREQUEST, m_method.c_str());
}

bool Request::Start(const std::vector<std::string>& headerLines, const void* body,
                    std::size_t bodyLength) {
  assert(!Sent());
  // Until the transfer runs, the request has ended before it began.
  m_phase = Phase::Abandoned;
  if (!Configure(headerLines, body, bodyLength)) {
    return false;
  }
  m_sendings = 0;
  m_leastRate = wininet::LeastRate(Settings());
  m_responseLimit = wininet::ResponseLimit(Settings());
  CloseKeptConnectionIfStale(*m_pool);
  if (!EnterMulti()) {
    return false;
  }
  m_phase = Phase::Connecting;
  m_started = Clock::now();
  m_lastActivity = m_started;
  // The request has gone out once libcurl has taken the whole body, which
  // spares a copy of it. A response that fills the window before then needs
  // its reader first; the rest of the body then goes out from a copy.
  if (!RunUntil([](const Request& r) {
        return r.HeadArrived() && (r.m_body == nullptr || r.m_bodySent == r.m_bodyLength ||
                                   r.m_phase == Phase::Paused);
      })) {
    return false;
  }
  if (!HeadArrived()) {
    // The transfer ended without a head: it failed, or the server's answer
    // was no HTTP response.
    if (m_failure == Failure::None) {
      m_failure = Failure::Transfer;
      m_result = CURLE_WEIRD_SERVER_REPLY;
    }
    return Fail();
  }
  if (m_body != nullptr) {
    if (m_bodySent < m_bodyLength && !Ended()) {
      // The caller's bytes are not ours to keep.
      try {
        m_bodyCopy.assign(m_body, m_body + m_bodyLength);
      } catch (const std::bad_alloc&) {
        Abandon();
        m_body = nullptr;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY, L"the rest of the request body could not be kept");
        return false;
      }
      m_body = m_bodyCopy.data();
    } else {
      m_body = nullptr;
    }
  }
  return true;
}

bool Request::WaitForBody() {
  assert(HeadArrived());
  if (Unread() == 0 && !Ended()) {
    if (m_phase == Phase::Paused) {
      Resume();
    }
    if (!RunUntil([](const Request& r) { return r.Unread() > 0; })) {
      return false;
    }
  }
  if (Unread() == 0 && m_failure != Failure::None) {
    return Fail();
  }
  return true;
}

bool Request::Read(char* target, std::size_t count, std::size_t& read) {
  assert(HeadArrived());
  read = Take(target, count);
  if (read > 0 || count == 0) {
    return true;
  }
  if (!Ended()) {
    m_reader = target;
    m_readerRoom = count;
    m_readerFilled = 0;
    if (m_phase == Phase::Paused) {
      Resume();
    }
    const bool ran =
        RunUntil([](const Request& r) { return r.m_readerFilled > 0 || r.Unread() > 0; });
    read = m_readerFilled;
    m_reader = nullptr;
    m_readerRoom = 0;
    m_readerFilled = 0;
    if (!ran && read == 0) {
      return false;
    }
    read += Take(target + read, count - read);
  }
  if (read == 0 && m_failure != Failure::None) {
    return Fail();
  }
  return true;
}

void Request::Resume() {
  assert(m_phase == Phase::Paused);
  // Before resuming: the bytes that libcurl kept back when it paused are
  // handed over at once, and they may fill the window again.
  m_phase = Phase::Exchanging;
  const CURLcode resumed = curl_easy_pause(Easy(), CURLPAUSE_CONT);
  if (resumed != CURLE_OK && Unread() == 0) {
    if (m_failure == Failure::None) {
      m_failure = Failure::Transfer;
    }
    m_result = resumed;
    Abandon();
  }
}

bool Request::AcceptHead(long status) {
  const bool bodyFollows = status != 204 && status != 304 && m_method != "HEAD";
  if (!bodyFollows) {
    return true;
  }
  // A decoded body's Content-Length counts coded bytes, not what the limit
  // counts; such a body is held to the limit as it arrives.
  if (m_framing.HasLength() && !m_framing.Chunked() && !Decoded() &&
      m_framing.Length() > m_responseLimit) {
    m_failure = Failure::ResponseTooLarge;
    return false;
  }
  if (m_secure && m_framing.CloseDelimited()) {
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(Easy(), CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK &&
        session != nullptr && session->backend == CURLSSLBACKEND_OPENSSL) {
      m_tlsSession = session->internals;
    }
  }
  return true;
}

void Request::Finish(CURLcode result) {
  m_phase = Phase::Finished;
  m_result = result;
  if (m_failure == Failure::None) {
    if (result == CURLE_OUT_OF_MEMORY && !HeadArrived()) {
      // libcurl refuses a header line beyond its bound (CURL_MAX_HTTP_HEADER)
      // as if memory had run out; the head's lines are the only thing it
      // stores at this point that a server can make large.
      m_failure = Failure::HeadLineTooLong;
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
      // The connect time-out is the only one that libcurl is given.
      m_failure = Failure::ConnectTimeout;
    } else if (result == CURLE_BAD_CONTENT_ENCODING) {
      m_failure = Failure::NotDecodable;
    } else if (result != CURLE_OK) {
      m_failure = Failure::Transfer;
    } else if (m_tlsSession != nullptr && !m_closeNotified) {
      m_failure = Failure::NoCloseNotify;
    }
  }
  // The session went with the connection, which libcurl has closed.
  m_tlsSession = nullptr;
  if (m_failure == Failure::None && m_keepConnection) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_getinfo(Easy(), CURLINFO_ACTIVESOCKET, &socket);
    m_pool->m_keptSocket = socket;
  }
}

void Request::Abandon() {
  if (InMulti()) {
    LeaveMulti();
  }
  m_phase = Phase::Abandoned;
}

bool Request::EnterMulti() {
  ConnectionPool& pool = *m_pool;
  if (!pool.m_multi) {
    pool.m_multi = std::move(t_spareMulti);
    if (!pool.m_multi) {
      pool.m_multi.reset(curl_multi_init());
    }
    if (!pool.m_multi) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY, L"the transfer could not be started");
      return false;
    }
  }
  const CURLMcode added = curl_multi_add_handle(pool.m_multi.get(), Easy());
  if (added != CURLM_OK) {
    SetMultiError(added);
    if (pool.m_transfersInMulti == 0) {
      ReleaseMulti(pool);
    }
    return false;
  }
  ++pool.m_transfersInMulti;
  return true;
}

void Request::LeaveMulti() {
  ConnectionPool& pool = *m_pool;
  curl_multi_remove_handle(pool.m_multi.get(), Easy());
  assert(pool.m_transfersInMulti > 0);
  if (--pool.m_transfersInMulti == 0) {
    // The kept connection stays in the share for the next multi handle.
    ReleaseMulti(pool);
  }
}

bool Request::Fail() {
  assert(m_failure != Failure::None);
  SetTransferError(*this);
  return false;
}

// Drives the connection's transfers until reached() holds or this transfer
// has ended. Returns false, with the last error set, only when this transfer
// ran out of time (silence, or below the least rate) or the multi interface
// itself failed; a transfer that ended with an error returns true, its
// failure set.
// REQUIRES: Sent().
bool Request::RunUntil(bool (*reached)(const Request&)) {
  assert(Sent());
  CURLM* multi = m_pool->m_multi.get();
  // The clocks count the time spent waiting for the server, not the time
  // the caller took before asking for more.
  auto tick = Clock::now();
  m_lastActivity = std::max(m_lastActivity, tick);
  while (!reached(*this) && !Ended()) {
    m_pool->m_keptSocket = CURL_SOCKET_BAD;
    int running = 0;
    const CURLMcode performed = curl_multi_perform(multi, &running);
    if (performed != CURLM_OK) {
      SetMultiError(performed);
      return false;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) {
        continue;
      }
      // Another request of the same connection may have finished too.
      void* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      if (transfer != nullptr) {
        if (Request* finished = static_cast<Transfer*>(transfer)->m_owner) {
          finished->Finish(message->data.result);
        }
      }
    }
    const auto now = Clock::now();
    if (m_moved) {
      m_lastActivity = now;
      m_moved = false;
    }
    if (m_phase != Phase::Connecting) {
      m_rateWaited += now - tick;
    }
    tick = now;
    if (reached(*this) || Ended()) {
      break;
    }

    if (m_phase == Phase::Connecting) {
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(Easy(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      if (pretransfer > 0) {
        m_phase = Phase::Exchanging;
        m_lastActivity = now;
      }
    }
    // Connecting has its own time-out in libcurl; the idle clock and the
    // rate's windows run once the connection stands (the idle clock, should
    // that never be seen, after the connect time-out has passed as well).
    const TransportSettings& settings = Settings();
    const auto deadline = m_phase == Phase::Connecting
                              ? m_started + ConnectTimeout(settings) + IdleTimeout(settings)
                              : m_lastActivity + IdleTimeout(settings);
    // Without a total time-out, its deadline is one that the others always
    // meet first.
    const bool totalBound = settings.totalTimeout.count() > 0;
    const auto totalDeadline = totalBound ? m_started + settings.totalTimeout : deadline;
    Failure ranOut = Failure::None;
    if (totalBound && now >= totalDeadline) {
      ranOut = Failure::TotalTimeout;
    } else if (now >= deadline) {
      ranOut = Failure::Silence;
    } else if (m_rateWaited >= m_leastRate.window) {
      if (Moved() - m_rateMark < m_leastRate.bytes) {
        ranOut = Failure::TooSlow;
      }
      m_rateWaited = Clock::duration::zero();
      m_rateMark = Moved();
    }
    if (ranOut != Failure::None) {
      m_failure = ranOut;
      SetTransferError(*this);
      Abandon();
      return false;
    }
    const auto left =
        std::min({deadline - now, totalDeadline - now, m_leastRate.window - m_rateWaited});
    const auto leftMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(left);
    const long wait =
        std::min<long>(kPollSliceMilliseconds, static_cast<long>(leftMilliseconds.count()) + 1);
    bool ready = false;
    if (!WaitForSockets(multi, wait, ready)) {
      return false;
    }
    // Bytes on a socket are the server talking, even those that libcurl
    // keeps until a header line is whole.
    if (ready) {
      m_lastActivity = Clock::now();
    }
  }
  return true;
}

}  // namespace orvplatform::wininet

namespace orvplatform::wininet {

bool Request::WaitForSockets(CURLM* multi, long wait, bool& ready) {
  if (CurrentFiberGroup() == nullptr) {
    int count = 0;
    const CURLMcode polled = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), &count);
    if (polled != CURLM_OK) {
      SetMultiError(polled);
      return false;
    }
    ready = count > 0;
    return true;
  }
  // The group polls every fiber's sockets at once: the multi handle's are
  // handed over as poll(2) descriptors.
  fd_set readable;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  int highest = -1;
  const CURLMcode listed = curl_multi_fdset(multi, &readable, &writable, &failed, &highest);
  if (listed != CURLM_OK) {
    SetMultiError(listed);
    return false;
  }
  long curlWait = -1;
  if (curl_multi_timeout(multi, &curlWait) == CURLM_OK && curlWait >= 0) {
    wait = std::min(wait, curlWait);
  }
  std::vector<pollfd>& fds = m_pollFds;
  fds.clear();
  for (int fd = 0; fd <= highest; ++fd) {
    short events = 0;
    if (FD_ISSET(fd, &readable)) {
      events |= POLLIN;
    }
    if (FD_ISSET(fd, &writable)) {
      events |= POLLOUT;
    }
    if (FD_ISSET(fd, &failed)) {
      events |= POLLPRI;
    }
    if (events != 0) {
      fds.push_back(pollfd{fd, events, 0});
    }
  }
  const WaitEnd end = FiberWait(fds.data(), fds.size(), static_cast<int>(wait));
  if (end != WaitEnd::Ready) {
    m_failure = end == WaitEnd::Deadline ? Failure::Deadline : Failure::Cancelled;
    SetTransferError(*this);
    Abandon();
    return false;
  }
  ready = std::any_of(fds.begin(), fds.end(), [](const pollfd& fd) { return fd.revents != 0; });
  return true;
}

}  // namespace orvplatform::wininet
