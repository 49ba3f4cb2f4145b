#include "TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvtest {

namespace {

// Waits are cut into slices of this length, so that a stop request is noticed between two polls
// and not only at the read timeout.
constexpr int kPollSliceMilliseconds = 50;

std::size_t ContentLength(std::string_view head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The leading line break ties the match to the start of a header line, so "X-Content-Length:"
  // does not count. The pattern is 17 characters long, hence the offset below. Without the header
  // the body is taken as empty.
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) {
    return 0;
  }
  return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

// --- ServerConnection ---

ServerConnection::ServerConnection(TestServer& server, int socket, SSL* ssl)
    : m_server(server), m_socket(socket), m_ssl(ssl) {
}

ServerConnection::~ServerConnection() {
  Close();
}

// Appends whatever one read delivers to m_pending, which may be less or more than the caller
// needs, so callers loop. False covers a closed connection, a timeout, a server that is stopping
// and a read error alike.
bool ServerConnection::Fill() {
  if (m_socket < 0) {
    return false;
  }
  // Bytes that OpenSSL has already decrypted no longer show on the socket. Polling for them could
  // wait out the whole timeout with data at hand.
  if (m_ssl == nullptr || SSL_pending(m_ssl) == 0) {
    const auto deadline = std::chrono::steady_clock::now() + TestServer::kReadTimeout;
    for (;;) {
      if (m_server.Stopping() || std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      pollfd entry{m_socket, POLLIN, 0};
      const int ready = poll(&entry, 1, kPollSliceMilliseconds);
      if (ready > 0) {
        break;
      }
      if (ready < 0 && errno != EINTR) {
        return false;
      }
    }
  }
  char buffer[65536];
  const long got = m_ssl != nullptr ? SSL_read(m_ssl, buffer, sizeof buffer)
                                    : recv(m_socket, buffer, sizeof buffer, 0);
  if (got <= 0) {
    return false;
  }
  m_pending.append(buffer, static_cast<std::size_t>(got));
  return true;
}

void ServerConnection::Relay(const char* host, int port) {
  const int upstream = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, host, &address.sin_addr);
  if (upstream < 0 ||
      connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      (!m_pending.empty() &&
       send(upstream, m_pending.data(), m_pending.size(), MSG_NOSIGNAL) < 0)) {
    if (upstream >= 0) {
      close(upstream);
    }
    return;
  }
  m_pending.clear();
  auto last = std::chrono::steady_clock::now();
  while (m_socket >= 0 && !m_server.Stopping() &&
         std::chrono::steady_clock::now() - last < TestServer::kReadTimeout) {
    pollfd entries[2] = {{m_socket, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (poll(entries, 2, kPollSliceMilliseconds) <= 0) {
      continue;
    }
    bool ended = false;
    for (int i = 0; i < 2 && !ended; ++i) {
      if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      char buffer[65536];
      const long got = recv(entries[i].fd, buffer, sizeof buffer, 0);
      const int to = i == 0 ? upstream : m_socket;
      ended = got <= 0 || send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got;
    }
    if (ended) {
      break;
    }
    last = std::chrono::steady_clock::now();
  }
  close(upstream);
}

// Reads one request, head and body, and records it for Requests(). Bytes beyond it stay in
// m_pending for the next read, so requests sent back to back are kept apart.
bool ServerConnection::ReadRequest(std::string& request) {
  std::size_t headEnd;
  while ((headEnd = m_pending.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill()) {
      return false;
    }
  }
  // headEnd is where the blank line's four characters begin. With headEnd 120 and Content-Length
  // 30 the request is 120 + 4 + 30 = 154 bytes.
  const std::size_t total =
      headEnd + 4 + ContentLength(std::string_view(m_pending).substr(0, headEnd));
  while (m_pending.size() < total) {
    if (!Fill()) {
      return false;
    }
  }
  request = m_pending.substr(0, total);
  m_pending.erase(0, total);
  m_server.Record(request);
  return true;
}

// Takes the head with its blank line and leaves the body pending, for handlers that answer or
// break off before reading it. Unlike ReadRequest, neither this nor ReadBytes records anything.
bool ServerConnection::ReadHead(std::string& head) {
  std::size_t headEnd;
  while ((headEnd = m_pending.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill()) {
      return false;
    }
  }
  head = m_pending.substr(0, headEnd + 4);
  m_pending.erase(0, headEnd + 4);
  return true;
}

bool ServerConnection::ReadBytes(std::size_t count, std::string& bytes) {
  while (m_pending.size() < count) {
    if (!Fill()) {
      return false;
    }
  }
  bytes = m_pending.substr(0, count);
  m_pending.erase(0, count);
  return true;
}

bool ServerConnection::ReadRequest() {
  std::string ignored;
  return ReadRequest(ignored);
}

bool ServerConnection::Write(std::string_view data) {
  while (!data.empty() && m_socket >= 0) {
    // SSL_write takes its length as an int, so a TLS write is offered at most 1 MiB at a time.
    // MSG_NOSIGNAL turns a plain write to a closed peer into an error instead of SIGPIPE.
    const long sent = m_ssl != nullptr
                          ? SSL_write(m_ssl, data.data(),
                                      static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)))
                          : send(m_socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return data.empty();
}

// May be called repeatedly: the first call takes the socket and later ones find -1. The destructor
// relies on this after a handler has closed or reset the connection itself.
void ServerConnection::Close() {
  int socket;
  {
    // The socket leaves the server's list before it is closed. Otherwise ~TestServer could shut
    // down a descriptor number that had already been reused.
    std::lock_guard<std::mutex> lock(m_server.m_mutex);
    socket = m_socket;
    m_socket = -1;
    auto& sockets = m_server.m_sockets;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
  }
  if (socket < 0) {
    return;
  }
  if (m_ssl != nullptr) {
    SSL_shutdown(m_ssl);
    SSL_free(m_ssl);
    m_ssl = nullptr;
  }
  close(socket);
  // Counted down only after close, so WaitUntilAllClosed does not report success while this
  // descriptor is still open.
  --m_server.m_open;
}

void ServerConnection::Reset() {
  if (m_socket >= 0) {
    // Lingering for zero seconds makes close drop unsent data and send a reset instead of the
    // normal ending.
    linger abortive{1, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    if (m_ssl != nullptr) {
      // No close_notify: the reset is the whole ending.
      SSL_free(m_ssl);
      // With m_ssl null, Close skips SSL_shutdown and only closes the socket.
      m_ssl = nullptr;
    }
  }
  Close();
}

void ServerConnection::CloseWithoutNotify() {
  if (m_ssl != nullptr) {
    SSL_free(m_ssl);
    m_ssl = nullptr;
  }
  Close();
}

// Discards what the client still sends until it closes. A reset or read error also counts as
// closed; false means a timeout, a stopping server or a connection already closed on this side.
// The timeout starts anew after each read.
bool ServerConnection::WaitForClientClose() {
  while (m_socket >= 0) {
    if (m_ssl == nullptr || SSL_pending(m_ssl) == 0) {
      const auto deadline = std::chrono::steady_clock::now() + TestServer::kReadTimeout;
      bool readable = false;
      while (!readable) {
        if (m_server.Stopping() || std::chrono::steady_clock::now() >= deadline) {
          return false;
        }
        pollfd entry{m_socket, POLLIN, 0};
        readable = poll(&entry, 1, kPollSliceMilliseconds) > 0;
      }
    }
    char buffer[4096];
    const long got = m_ssl != nullptr ? SSL_read(m_ssl, buffer, sizeof buffer)
                                      : recv(m_socket, buffer, sizeof buffer, 0);
    if (got <= 0) {
      return true;
    }
  }
  return false;
}

// --- TestServer ---

TestServer::TestServer(Handler handler, const TlsIdentity* tls, int port)
    : m_handler(std::move(handler)) {
  if (tls != nullptr) {
    m_tls = SSL_CTX_new(TLS_server_method());
    if (m_tls == nullptr ||
        SSL_CTX_use_certificate_chain_file(m_tls, tls->certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_tls, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("the test server's certificate could not be loaded");
    }
    if (tls->configure) {
      tls->configure(m_tls);
    }
  }
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listener, 64) != 0) {
    close(m_listener);
    if (m_tls != nullptr) {
      SSL_CTX_free(m_tls);
    }
    throw std::runtime_error("the test server could not listen");
  }
  socklen_t length = sizeof address;
  getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

TestServer::TestServer(Handler handler, const std::string& socketPath)
    : m_handler(std::move(handler)) {
  m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) {
    close(m_listener);
    throw std::runtime_error("the test server's socket path is too long");
  }
  socketPath.copy(address.sun_path, socketPath.size());
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listener, 64) != 0) {
    close(m_listener);
    throw std::runtime_error("the test server could not listen on " + socketPath);
  }
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

// The order matters: once the acceptor is joined, neither m_threads nor m_sockets can grow, and
// the TLS context is freed only after the threads using it have ended.
TestServer::~TestServer() {
  m_stopping = true;
  m_acceptor.join();
  {
    // shutdown wakes threads blocked on a socket but leaves closing it to its connection. The lock
    // must be released before the joins, because Close takes the same mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int socket : m_sockets) {
      shutdown(socket, SHUT_RDWR);
    }
  }
  for (std::thread& thread : m_threads) {
    thread.join();
  }
  close(m_listener);
  if (m_tls != nullptr) {
    SSL_CTX_free(m_tls);
  }
}

void TestServer::AcceptLoop() {
  while (!m_stopping) {
    pollfd entry{m_listener, POLLIN, 0};
    if (poll(&entry, 1, kPollSliceMilliseconds) <= 0) {
      continue;
    }
    const int socket = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      continue;
    }
    ++m_accepted;
    // Counted before the thread exists, so WaitUntilAllClosed cannot miss a connection that was
    // accepted but is not yet being served.
    ++m_open;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sockets.push_back(socket);
    m_threads.emplace_back([this, socket] { Serve(socket); });
  }
}

void TestServer::Serve(int socket) {
  // OpenSSL writes to the socket without MSG_NOSIGNAL. The server's threads
  // keep SIGPIPE blocked, so that only the client under test could raise it.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  SSL* ssl = nullptr;
  if (m_tls != nullptr) {
    // Bounds the handshake, which reads without the poll of Fill().
    timeval limit{static_cast<long>(kReadTimeout.count()), 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ssl = SSL_new(m_tls);
    SSL_set_fd(ssl, socket);
    if (SSL_accept(ssl) != 1) {
      ERR_clear_error();
      // A failed handshake never reaches the handler. The temporary connection takes over the
      // socket and the SSL object, so that the usual bookkeeping runs, and the client sees a
      // reset.
      ServerConnection failed(*this, socket, ssl);
      failed.Reset();
      return;
    }
  }
  // Owns the socket from here on: its destructor closes whatever the handler left open.
  ServerConnection connection(*this, socket, ssl);
  m_handler(connection);
}

void TestServer::Record(std::string request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.push_back(std::move(request));
}

std::vector<std::string> TestServer::Requests() const {
  // The copy is made under the lock, as connection threads may be recording at the same time.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

bool TestServer::WaitUntilAllClosed() const {
  const auto deadline = std::chrono::steady_clock::now() + kReadTimeout;
  while (m_open.load() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMilliseconds));
  }
  return true;
}

std::function<void(ServerConnection&)> Answer(std::string reply) {
  return [reply](ServerConnection& connection) {
    while (connection.ReadRequest() && connection.Write(reply)) {
    }
  };
}

// Content-Length is computed from body, so extraHeaders need not give it. Each extra header must
// end in its own line break, because the blank line follows directly. Reply(404, "gone", "") gives
// "HTTP/1.1 404 Not Found", "Content-Length: 4", a blank line and "gone".
std::string Reply(int status, std::string_view body, std::string_view extraHeaders) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  reply += extraHeaders;
  reply += "\r\n";
  reply += body;
  return reply;
}

// --- TestCertificates ---

TestCertificates::TestCertificates() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvnet-tls-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    return;
  }
  m_directory = pattern;
  const std::string d = "'" + m_directory + "/";
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string quiet = " >/dev/null 2>&1";
  const std::string names = "subjectAltName=DNS:localhost,IP:127.0.0.1";
  const std::string commands[] = {
      "openssl req -x509" + key + " -keyout " + d + "ca.key' -out " + d +
          "ca.pem' -days 2 -subj '/CN=OrvNet Test CA'"
          " -addext basicConstraints=critical,CA:TRUE"
          " -addext keyUsage=critical,keyCertSign,cRLSign" +
          quiet,
      "openssl req" + key + " -keyout " + d + "server.key' -out " + d +
          "server.csr' -subj '/CN=localhost'" + quiet,
      "printf '" + names + "\\nbasicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n' > " + d +
          "server.ext'",
      "openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " + d +
          "ca.key' -CAcreateserial -out " + d + "server.pem' -days 2 -extfile " + d +
          "server.ext'" + quiet,
      "openssl req -x509" + key + " -keyout " + d + "rogue.key' -out " + d +
          "rogue.pem' -days 2 -subj '/CN=localhost' -addext " + names + quiet,
      "printf 'subjectAltName=DNS:elsewhere.invalid\\n' > " + d + "other.ext'",
      "openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " + d +
          "ca.key' -CAcreateserial -out " + d + "other.pem' -days 2 -extfile " + d + "other.ext'" +
          quiet,
      // A negative number of days puts the end of validity before its start.
      "openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " + d +
          "ca.key' -CAcreateserial -out " + d + "expired.pem' -days -1 -extfile " + d +
          "server.ext'" + quiet,
      // A client certificate signed by the CA, its key encrypted with a
      // passphrase too, and the CA as a hashed directory.
      "openssl req" + key + " -keyout " + d + "client.key' -out " + d +
          "client.csr' -subj '/CN=OrvNet Test Client'" + quiet,
      "printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n' > " + d + "client.ext'",
      "openssl x509 -req -in " + d + "client.csr' -CA " + d + "ca.pem' -CAkey " + d +
          "ca.key' -CAcreateserial -out " + d + "client.pem' -days 2 -extfile " + d +
          "client.ext'" + quiet,
      "openssl pkey -in " + d + "client.key' -aes256 -passout 'pass:" + kKeyPassphrase + "' -out " +
          d + "client-encrypted.key'" + quiet,
      "mkdir " + d + "cadir' && cp " + d + "ca.pem' " + d + "cadir/' && openssl rehash " + d +
          "cadir'" + quiet,
  };
  for (const std::string& command : commands) {
    if (std::system(command.c_str()) != 0) {
      return;
    }
  }
  m_caFile = m_directory + "/ca.pem";
  m_trusted = {m_directory + "/server.pem", m_directory + "/server.key"};
  m_untrusted = {m_directory + "/rogue.pem", m_directory + "/rogue.key"};
  m_otherName = {m_directory + "/other.pem", m_directory + "/server.key"};
  m_expired = {m_directory + "/expired.pem", m_directory + "/server.key"};
  m_caDirectory = m_directory + "/cadir";
  m_clientCertificateFile = m_directory + "/client.pem";
  m_clientKeyFile = m_directory + "/client.key";
  m_encryptedClientKeyFile = m_directory + "/client-encrypted.key";
  m_ok = true;
}

TestCertificates::~TestCertificates() {
  if (!m_directory.empty()) {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::filesystem::remove_all(m_directory, ignored);
  }
}

}  // namespace orvtest
