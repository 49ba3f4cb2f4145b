// A scriptable HTTP server on 127.0.0.1 for the client's tests, plain or
// TLS. It listens on a free port, runs a handler of the test's own for each
// connection on a thread of its own, records every request's bytes exactly
// as they arrived and counts connections. Every wait is bounded, and the
// destructor stops everything, so a test can never hang on it.
#ifndef ORVNET_TESTS_HTTP_TESTSERVER_H
#define ORVNET_TESTS_HTTP_TESTSERVER_H

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace orvtest {

// A server certificate and key in PEM files, for a TLS server, and what
// else the server's TLS context is to be told (protocol versions, ciphers);
// nothing when empty.
struct TlsIdentity {
  std::string certificateFile;
  std::string keyFile;
  std::function<void(SSL_CTX*)> configure = nullptr;
};

class TestServer;

// One accepted connection, as a handler sees it.
class ServerConnection {
 public:
  ServerConnection(TestServer& server, int socket, SSL* ssl);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Reads one request (head and, by its Content-Length, body) into request
  // and records it with the server. False when the client closed the
  // connection, the server is stopping, or nothing came for the read
  // time-out.
  bool ReadRequest(std::string& request);
  bool ReadRequest();
  // Reads only the head of a request, up to and including the blank line;
  // then ReadBytes reads what follows. Neither records a request.
  bool ReadHead(std::string& head);
  bool ReadBytes(std::size_t count, std::string& bytes);
  // Writes all of data; false when the client has gone.
  bool Write(std::string_view data);
  // Ends the connection with a FIN, or with a reset (RST).
  void Close();
  void Reset();
  // Ends the connection with a FIN and, over TLS, without close_notify.
  void CloseWithoutNotify();
  // Waits (bounded) until the client closes its end; true when it did.
  bool WaitForClientClose();
  // Connects to port on host (an IPv4 address) and passes bytes both ways,
  // what was read and not yet taken first, until either side closes or
  // nothing moves for the read time-out; what a proxy's CONNECT tunnel
  // does. Plain connections only.
  void Relay(const char* host, int port);

 private:
  // Reads more bytes into m_pending; false on end, error or time-out.
  bool Fill();

  TestServer& m_server;
  int m_socket;
  SSL* m_ssl;
  std::string m_pending;
};

class TestServer {
 public:
  using Handler = std::function<void(ServerConnection&)>;

  // Starts listening on a free port of 127.0.0.1 (or on port, when it is
  // not 0 and can be bound).
  explicit TestServer(Handler handler, const TlsIdentity* tls = nullptr, int port = 0);
  // Listens on a Unix socket at socketPath instead (plain; Port() is 0).
  TestServer(Handler handler, const std::string& socketPath);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return m_port; }
  int ConnectionsAccepted() const { return m_accepted.load(); }
  int ConnectionsOpen() const { return m_open.load(); }
  std::vector<std::string> Requests() const;
  // Waits (bounded) until no connection is open.
  bool WaitUntilAllClosed() const;

  // The longest that a read waits for the client.
  static constexpr std::chrono::seconds kReadTimeout{20};

 private:
  friend class ServerConnection;
  void AcceptLoop();
  void Serve(int socket);
  bool Stopping() const { return m_stopping.load(); }
  void Record(std::string request);

  Handler m_handler;
  SSL_CTX* m_tls = nullptr;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_accepted{0};
  std::atomic<int> m_open{0};
  mutable std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::vector<int> m_sockets;
  std::vector<std::thread> m_threads;
  std::thread m_acceptor;
};

// A keep-alive handler that answers every request with reply.
std::function<void(ServerConnection&)> Answer(std::string reply);

// The reply of a status line, Content-Length and body; extra header lines
// (each ending in CR LF) go before the blank line.
std::string Reply(int status, std::string_view body, std::string_view extraHeaders = "");

// Runs the openssl command: makes a test CA and a server certificate signed
// by it (for localhost and 127.0.0.1); a second, self-signed server
// certificate that nothing trusts; two more signed by the CA, one for
// another name only and one that has expired; a client certificate signed
// by the CA, with its key as it is and encrypted with kKeyPassphrase; and
// the CA in a hashed directory. Files go into a fresh temporary folder that
// the object removes.
class TestCertificates {
 public:
  static constexpr const char* kKeyPassphrase = "open sesame";

  TestCertificates();
  ~TestCertificates();

  bool Ok() const { return m_ok; }
  const std::string& CaFile() const { return m_caFile; }
  const TlsIdentity& Trusted() const { return m_trusted; }
  const TlsIdentity& Untrusted() const { return m_untrusted; }
  const TlsIdentity& OtherName() const { return m_otherName; }
  const TlsIdentity& Expired() const { return m_expired; }
  const std::string& CaDirectory() const { return m_caDirectory; }
  const std::string& ClientCertificateFile() const { return m_clientCertificateFile; }
  const std::string& ClientKeyFile() const { return m_clientKeyFile; }
  const std::string& EncryptedClientKeyFile() const { return m_encryptedClientKeyFile; }

 private:
  std::string m_directory;
  std::string m_caFile;
  TlsIdentity m_trusted;
  TlsIdentity m_untrusted;
  TlsIdentity m_otherName;
  TlsIdentity m_expired;
  std::string m_caDirectory;
  std::string m_clientCertificateFile;
  std::string m_clientKeyFile;
  std::string m_encryptedClientKeyFile;
  bool m_ok = false;
};

}  // namespace orvtest

#endif
