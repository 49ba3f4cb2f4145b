#include "InternetHandles.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_set>

#include "CurlErrors.h"
#include "platform/SystemError.h"

namespace orvplatform {

bool AppendToList(CurlList& list, const std::string& line) {
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head == nullptr) {
    return false;
  }
  // Appending to a list keeps its head; only the first append makes one.
  if (head != list.get()) {
    list.reset(head);
  }
  return true;
}

namespace wininet {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kDefaultConnectMilliseconds = 60000;
constexpr long kDefaultIdleMilliseconds = 60000;
std::atomic<long> g_connectMilliseconds{kDefaultConnectMilliseconds};
std::atomic<long> g_idleMilliseconds{kDefaultIdleMilliseconds};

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

// Bodies below this size are copied by libcurl and go out in one piece with
// the head. libcurl sends no larger body with the head, and passes it
// through its upload buffer in any case; those are read from the caller's
// bytes as they are sent, so that they are neither copied nor held twice.
constexpr std::size_t kCopiedBodyLimit = 64 * 1024;

// libcurl's upload buffer. Larger than its default of 64 KiB, so that a body
// of a few hundred KiB leaves in a few writes to the socket.
constexpr long kUploadBufferBytes = 256 * 1024;

std::string EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_set<InternetHandle*>& Registry() {
  static std::unordered_set<InternetHandle*> handles;
  return handles;
}

}  // namespace

void Register(InternetHandle* handle) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().insert(handle);
}

bool Unregister(InternetHandle* handle) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  return Registry().erase(handle) == 1;
}

InternetHandle* Find(HINTERNET handle, InternetHandle::Kind kind) {
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (handle == nullptr || Registry().count(handle) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  if (handle->m_kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return handle;
}

std::chrono::milliseconds ConnectTimeout() {
  return std::chrono::milliseconds(g_connectMilliseconds.load());
}

std::chrono::milliseconds IdleTimeout() {
  return std::chrono::milliseconds(g_idleMilliseconds.load());
}

// libcurl's callbacks. They must not throw: each catches what it could
// raise and reports it through the transfer's state.
struct RequestCallbacks {
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const size_t bytes = size * count;
    request->m_lastActivity = Clock::now();
    const bool blankLine = (bytes == 2 && data[0] == '\r' && data[1] == '\n') ||
                           (bytes == 1 && data[0] == '\n');
    if (blankLine) {
      long status = 0;
      curl_easy_getinfo(request->Easy(), CURLINFO_RESPONSE_CODE, &status);
      // An interim response (100 Continue and the like) is followed by the
      // real one; only a final head ends the wait.
      if (status >= 200 || status == 101) {
        request->m_statusCode = status;
        request->m_headDone = true;
      }
    }
    return bytes;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const size_t bytes = size * count;
    if (request->Unread() >= kWindowLimit) {
      request->m_paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    std::vector<char>& window = request->m_transfer->m_window;
    try {
      if (request->m_windowRead == window.size()) {
        window.clear();
        request->m_windowRead = 0;
      }
      window.insert(window.end(), data, data + bytes);
    } catch (const std::bad_alloc&) {
      request->m_outOfMemory = true;
      return 0;  // fails the transfer with CURLE_WRITE_ERROR
    }
    request->m_lastActivity = Clock::now();
    return bytes;
  }

  static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const size_t bytes =
        std::min(size * count, request->m_bodyLength - request->m_bodySent);
    if (bytes > 0) {
      std::memcpy(buffer, request->m_body + request->m_bodySent, bytes);
      request->m_bodySent += bytes;
    }
    return bytes;
  }

  // Going back to the start, when libcurl sends the request again on a new
  // connection because the kept one had gone.
  static int OnSeek(void* user, curl_off_t offset, int origin) {
    auto* request = static_cast<Request*>(user);
    if (origin != SEEK_SET || offset < 0 || request->m_body == nullptr ||
        static_cast<std::size_t>(offset) > request->m_bodyLength) {
      return CURL_SEEKFUNC_CANTSEEK;
    }
    request->m_bodySent = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* request = static_cast<Request*>(user);
    if (uploaded != request->m_lastUploaded) {
      request->m_lastUploaded = uploaded;
      request->m_lastActivity = Clock::now();
    }
    return 0;
  }
};

Request::~Request() {
  if (!m_transfer) {
    return;
  }
  if (m_added) {
    // Removing an unfinished transfer closes its connection instead of
    // returning a half-read one to the cache.
    curl_multi_remove_handle(m_pool->m_multi.get(), m_transfer->m_easy.get());
  }
  // A transfer that libcurl saw to its end serves the connection's next
  // request; one that was cut off is not reused.
  if (m_finished && !m_pool->m_spare) {
    curl_easy_setopt(m_transfer->m_easy.get(), CURLOPT_PRIVATE, nullptr);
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
  curl_off_t length = -1;
  if (Easy() == nullptr ||
      curl_easy_getinfo(Easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return -1;
  }
  return length;
}

namespace {

// A new transfer with the options that every request shares; false when
// libcurl refuses one.
bool SetUpTransfer(Transfer& transfer, const Request& request) {
  transfer.m_easy.reset(curl_easy_init());
  if (!transfer.m_easy) {
    return false;
  }
  CURL* easy = transfer.m_easy.get();
  transfer.m_agent = request.m_agent;
  transfer.m_direct = request.m_direct;
  transfer.m_caFile = EnvironmentText("SSL_CERT_FILE");
  transfer.m_caDir = EnvironmentText("SSL_CERT_DIR");

  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    if (ok && curl_easy_setopt(easy, option, value) != CURLE_OK) {
      ok = false;
    }
  };
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  if (!transfer.m_agent.empty()) {
    set(CURLOPT_USERAGENT, transfer.m_agent.c_str());
  }
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (transfer.m_direct) {
    set(CURLOPT_PROXY, "");
  }
  // TLS is verified, always. The store is the system's, unless the program
  // points OpenSSL's conventional variables at another one.
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!transfer.m_caFile.empty()) {
    set(CURLOPT_CAINFO, transfer.m_caFile.c_str());
  }
  if (!transfer.m_caDir.empty()) {
    set(CURLOPT_CAPATH, transfer.m_caDir.c_str());
  }
  // No signals: the host process keeps its own handlers, and a write to a
  // socket that the server closed fails with an error instead of SIGPIPE.
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  set(CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
  set(CURLOPT_ERRORBUFFER, transfer.m_errorBuffer);
  set(CURLOPT_HEADERFUNCTION, &RequestCallbacks::OnHeader);
  set(CURLOPT_WRITEFUNCTION, &RequestCallbacks::OnBody);
  set(CURLOPT_READFUNCTION, &RequestCallbacks::OnRead);
  set(CURLOPT_SEEKFUNCTION, &RequestCallbacks::OnSeek);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &RequestCallbacks::OnProgress);
  return ok;
}

// Whether a kept transfer was set up as request needs it.
bool Suits(const Transfer& transfer, const Request& request) {
  if (transfer.m_agent != request.m_agent || transfer.m_direct != request.m_direct) {
    return false;
  }
  // The trust store matters only over TLS; the environment may name another
  // one by now.
  return !request.m_secure || (transfer.m_caFile == EnvironmentText("SSL_CERT_FILE") &&
                               transfer.m_caDir == EnvironmentText("SSL_CERT_DIR"));
}

}  // namespace

bool Request::Configure(const std::vector<std::string>& headerLines, const void* body,
                        std::size_t bodyLength) {
  if (m_pool->m_spare && Suits(*m_pool->m_spare, *this)) {
    m_transfer = std::move(m_pool->m_spare);
  } else {
    m_pool->m_spare.reset();
    m_transfer = std::make_unique<Transfer>();
    if (!SetUpTransfer(*m_transfer, *this)) {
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
  Transfer& transfer = *m_transfer;
  CURL* easy = transfer.m_easy.get();
  transfer.m_errorBuffer[0] = '\0';
  transfer.m_window.clear();

  // The list starts with what replaces or removes libcurl's own headers:
  // Accept only from the accept-type list; never "Expect: 100-continue",
  // which stalls large bodies against servers that do not answer it; no
  // form media type for a body without Content-Type.
  bool hasContentType = false;
  for (const std::string& line : headerLines) {
    if (line.size() >= 13 && curl_strnequal(line.c_str(), "Content-Type:", 13)) {
      hasContentType = true;
    }
  }
  // The lines are put together in storage kept from the last request, so
  // that the same lines as last time cost no allocation.
  std::vector<std::string>& lines = transfer.m_nextHeaderLines;
  std::size_t count = 0;
  const auto add = [&lines, &count](std::string_view text) {
    if (count < lines.size()) {
      lines[count].assign(text.data(), text.size());
    } else {
      lines.emplace_back(text);
    }
    return &lines[count++];
  };
  add(m_acceptLine.empty() ? std::string_view("Accept:") : std::string_view(m_acceptLine));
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

  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    if (ok && curl_easy_setopt(easy, option, value) != CURLE_OK) {
      ok = false;
    }
  };
  if (lines != transfer.m_headerLines) {
    // The transfer refers to its list until it is given another one.
    set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    transfer.m_headers.reset();
    transfer.m_headerLines.clear();
    bool listed = true;
    for (const std::string& line : lines) {
      if (!AppendToList(transfer.m_headers, line)) {
        listed = false;
        break;
      }
    }
    if (!listed) {
      transfer.m_headers.reset();
      SetLastError(ERROR_NOT_ENOUGH_MEMORY, L"the request headers could not be stored");
      return false;
    }
    set(CURLOPT_HTTPHEADER, transfer.m_headers.get());
    transfer.m_headerLines.swap(lines);
  }
  if (m_url != transfer.m_url) {
    set(CURLOPT_URL, m_url.c_str());
    transfer.m_url = m_url;
  }
  const long httpVersion =
      static_cast<long>(m_http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  if (httpVersion != transfer.m_httpVersion) {
    set(CURLOPT_HTTP_VERSION, httpVersion);
    transfer.m_httpVersion = httpVersion;
  }
  const long forbidReuse = m_keepConnection ? 0L : 1L;
  if (forbidReuse != transfer.m_forbidReuse) {
    set(CURLOPT_FORBID_REUSE, forbidReuse);
    transfer.m_forbidReuse = forbidReuse;
  }
  const long connectTimeout = static_cast<long>(ConnectTimeout().count());
  if (connectTimeout != transfer.m_connectTimeout) {
    set(CURLOPT_CONNECTTIMEOUT_MS, connectTimeout);
    transfer.m_connectTimeout = connectTimeout;
  }

  // The method and the body, every time: each option here changes what the
  // others mean to libcurl.
  m_body = nullptr;
  m_bodyLength = 0;
  m_bodySent = 0;
  if (m_method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
    set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
  } else {
    set(CURLOPT_NOBODY, 0L);
    if (bodyLength > 0 && bodyLength < kCopiedBodyLimit) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
      set(CURLOPT_COPYPOSTFIELDS, static_cast<const char*>(body));
    } else if (bodyLength > 0) {
      m_body = static_cast<const char*>(body);
      m_bodyLength = bodyLength;
      set(CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
    } else {
      set(CURLOPT_HTTPGET, 1L);
    }
    set(CURLOPT_CUSTOMREQUEST, m_method.c_str());
  }
  void* self = static_cast<void*>(this);
  set(CURLOPT_PRIVATE, self);
  set(CURLOPT_HEADERDATA, self);
  set(CURLOPT_WRITEDATA, self);
  set(CURLOPT_READDATA, self);
  set(CURLOPT_SEEKDATA, self);
  set(CURLOPT_XFERINFODATA, self);
  if (!ok) {
    // Whatever the failed option left behind is not to be trusted again.
    m_transfer.reset();
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR, L"the transfer could not be set up");
    return false;
  }
  return true;
}

bool Request::Start(const std::vector<std::string>& headerLines, const void* body,
                    std::size_t bodyLength) {
  m_sent = true;
  if (!Configure(headerLines, body, bodyLength)) {
    return false;
  }
  const CURLMcode added = curl_multi_add_handle(m_pool->m_multi.get(), Easy());
  if (added != CURLM_OK) {
    SetMultiError(added);
    return false;
  }
  m_added = true;
  m_started = Clock::now();
  m_lastActivity = m_started;
  // The request has gone out once libcurl has taken the whole body, which
  // spares a copy of it. A response that fills the window before then needs
  // its reader first; the rest of the body then goes out from a copy.
  if (!RunUntil([](const Request& r) {
        return r.m_headDone &&
               (r.m_body == nullptr || r.m_bodySent == r.m_bodyLength || r.m_paused);
      })) {
    return false;
  }
  if (!m_headDone) {
    // The transfer ended without a head: it failed, or the server's answer
    // was no HTTP response.
    if (m_result == CURLE_OK) {
      m_result = CURLE_WEIRD_SERVER_REPLY;
    }
    return Fail();
  }
  if (m_body != nullptr) {
    if (m_bodySent < m_bodyLength && !m_done) {
      // The caller's bytes are not ours to keep.
      try {
        m_bodyCopy.assign(m_body, m_body + m_bodyLength);
      } catch (const std::bad_alloc&) {
        curl_multi_remove_handle(m_pool->m_multi.get(), Easy());
        m_added = false;
        m_done = true;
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
  if (Unread() == 0 && !m_done) {
    if (m_paused) {
      m_paused = false;
      // Resuming hands over the bytes that libcurl kept back when it paused.
      const CURLcode resumed = curl_easy_pause(Easy(), CURLPAUSE_CONT);
      if (resumed != CURLE_OK && Unread() == 0) {
        m_result = resumed;
        m_done = true;
      }
    }
    if (!RunUntil([](const Request& r) { return r.Unread() > 0; })) {
      return false;
    }
  }
  if (Unread() == 0 && m_result != CURLE_OK) {
    return Fail();
  }
  return true;
}

bool Request::Fail() {
  SetTransferError(*this);
  return false;
}

// Drives the connection's transfers until reached() holds or this transfer
// has ended. Returns false, with the last error set, only when this transfer
// timed out while idle or the multi interface itself failed; a transfer that
// ended with an error returns true with m_done and m_result set.
bool Request::RunUntil(bool (*reached)(const Request&)) {
  CURLM* multi = m_pool->m_multi.get();
  while (!reached(*this) && !m_done) {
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
      void* owner = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
      if (auto* finished = static_cast<Request*>(owner)) {
        finished->m_done = true;
        finished->m_finished = true;
        finished->m_result = message->data.result;
      }
    }
    if (reached(*this) || m_done) {
      break;
    }

    const auto now = Clock::now();
    if (!m_connected) {
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(Easy(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      if (pretransfer > 0) {
        m_connected = true;
        m_lastActivity = now;
      }
    }
    // Connecting has its own time-out in libcurl; the idle clock runs once
    // the connection stands (and, should that never be seen, after the
    // connect time-out has passed as well).
    const auto deadline = m_connected ? m_lastActivity + IdleTimeout()
                                      : m_started + ConnectTimeout() + IdleTimeout();
    if (now >= deadline) {
      m_idleTimeout = true;
      m_done = true;
      m_result = CURLE_OPERATION_TIMEDOUT;
      SetTransferError(*this);
      curl_multi_remove_handle(multi, Easy());
      m_added = false;
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const long wait = std::min<long>(kPollSliceMilliseconds, static_cast<long>(left.count()) + 1);
    const CURLMcode polled = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
    if (polled != CURLM_OK) {
      SetMultiError(polled);
      return false;
    }
  }
  return true;
}

}  // namespace wininet

namespace testing {

void SetTransportTimeouts(long connectMilliseconds, long idleMilliseconds) {
  wininet::g_connectMilliseconds =
      connectMilliseconds > 0 ? connectMilliseconds : wininet::kDefaultConnectMilliseconds;
  wininet::g_idleMilliseconds =
      idleMilliseconds > 0 ? idleMilliseconds : wininet::kDefaultIdleMilliseconds;
}

}  // namespace testing

}  // namespace orvplatform
