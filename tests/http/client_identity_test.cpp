// What a client brings of its own against servers of the tests' own on
// 127.0.0.1: its trust store, client certificate, pinned key and least TLS
// version; its cookie store; its proxy; and Digest credentials.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ExceptionAssertions.h"
#include "TestServer.h"
#include "errors/GenericException.h"
#include "errors/MessageIds.h"
#include "frame/ErrorReporting.h"
#include "http/HTTPClientSettings.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "platform/SystemError.h"
#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace {

using namespace Orv_Net_HTTP;
using orvtest::Answer;
using orvtest::Reply;
using orvtest::ServerConnection;
using orvtest::TestCertificates;
using orvtest::TestServer;
using Cause = GenericException::Cause;

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) {
    narrow += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return narrow;
}

std::string Body(const HTTPResponseMessage& response) {
  const auto& bytes = response.GetContent().GetContent();
  std::string body(bytes.begin(), bytes.end());
  if (!body.empty()) {
    body.pop_back();  // the zero after the body
  }
  return body;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What a request ended with: the response, or the failure's message, code
// and cause.
struct Outcome {
  bool sent = false;
  int status = 0;
  std::string body;
  std::string message;
  unsigned int messageId = 0;
  orvplatform::DWORD code = 0;
  Cause cause = Cause::None;
};

Outcome Send(IHTTPClient& client, const HTTPRequestMessage& request) {
  Outcome outcome;
  HTTPResponseMessage response;
  try {
    client.SendRequest(response, request);
    outcome.sent = true;
    outcome.status = static_cast<int>(response.StatusCode());
    outcome.body = Body(response);
  } catch (GenericException* e) {
    outcome.message = Narrow(e->m_message);
    outcome.messageId = e->GetMessageId();
    outcome.code = e->GetSystemError();
    outcome.cause = e->GetCause();
    e->Delete();
  }
  return outcome;
}

Outcome Get(IHTTPClient& client, const wchar_t* uri = L"/") {
  return Send(client, HTTPRequestMessage(HTTPMethod::GET, uri));
}

// The value of the header name in a request's bytes; empty when it has none.
std::string HeaderOf(const std::string& request, const std::string& name) {
  std::istringstream lines(request);
  std::string line;
  while (std::getline(lines, line) && line != "\r") {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ':') {
      std::string value = line.substr(name.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (!value.empty() && value.back() == '\r') {
        value.pop_back();
      }
      return value;
    }
  }
  return std::string();
}

class ClientIdentityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR"}) {
      unsetenv(name);
    }
    setenv("no_proxy", "*", 1);
    s_certificates = new TestCertificates();
  }
  static void TearDownTestSuite() {
    delete s_certificates;
    s_certificates = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_certificates->Ok()) << "the openssl command could not make the certificates";
  }

  static std::unique_ptr<IHTTPClient> Client(const TestServer& server, bool secure,
                                             const HTTPClientSettings& settings) {
    auto client = HTTPClientFactory::GetHTTPClient(L"localhost", server.Port(), secure);
    client->SetSettings(settings);
    return client;
  }

  // The settings that trust the test CA.
  static HTTPClientSettings Trusting() {
    HTTPClientSettings settings;
    settings.caFile = s_certificates->CaFile();
    return settings;
  }

  static TestCertificates* s_certificates;
};

TestCertificates* ClientIdentityTest::s_certificates = nullptr;

// --- TLS ---

TEST_F(ClientIdentityTest, TrustStoreGivenPerClientWithTheEnvironmentEmpty) {
  TestServer server(Answer(Reply(200, "trusted")), &s_certificates->Trusted());
  struct Row {
    const char* name;
    std::function<void(HTTPClientSettings&)> set;
    bool trusted;
  };
  const std::vector<Row> rows = {
      {"none: the system's store", [](HTTPClientSettings&) {}, false},
      {"caFile", [](HTTPClientSettings& s) { s.caFile = s_certificates->CaFile(); }, true},
      {"caPEM", [](HTTPClientSettings& s) { s.caPEM = FileText(s_certificates->CaFile()); }, true},
      {"caDirectory", [](HTTPClientSettings& s) { s.caDirectory = s_certificates->CaDirectory(); },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HTTPClientSettings settings;
    row.set(settings);
    auto client = Client(server, true, settings);
    const Outcome outcome = Get(*client);
    if (row.trusted) {
      EXPECT_EQ(outcome.body, "trusted") << outcome.message;
    } else {
      EXPECT_EQ(outcome.code, orvplatform::ERROR_INTERNET_INVALID_CA) << outcome.message;
      EXPECT_EQ(outcome.cause, Cause::Certificate);
    }
  }
}

TEST_F(ClientIdentityTest, OwnTrustStoreStandsInPlaceOfTheEnvironments) {
  TestServer server(Answer(Reply(200, "trusted")), &s_certificates->Trusted());
  // The environment names a store that trusts nothing of the server's.
  setenv("SSL_CERT_FILE", s_certificates->Untrusted().certificateFile.c_str(), 1);
  EXPECT_EQ(Get(*Client(server, true, HTTPClientSettings())).code,
            orvplatform::ERROR_INTERNET_INVALID_CA);
  EXPECT_EQ(Get(*Client(server, true, Trusting())).body, "trusted");
  unsetenv("SSL_CERT_FILE");
}

TEST_F(ClientIdentityTest, ServerThatRequiresAClientCertificate) {
  orvtest::TlsIdentity requiring = s_certificates->Trusted();
  const std::string ca = s_certificates->CaFile();
  requiring.configure = [ca](SSL_CTX* context) {
    SSL_CTX_load_verify_locations(context, ca.c_str(), nullptr);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  };
  TestServer server(Answer(Reply(200, "welcome")), &requiring);
  const TestCertificates& c = *s_certificates;
  struct Row {
    const char* name;
    std::function<void(HTTPClientSettings&)> set;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {"no certificate", [](HTTPClientSettings&) {}, false},
      {"files",
       [&c](HTTPClientSettings& s) {
         s.clientCertificateFile = c.ClientCertificateFile();
         s.clientKeyFile = c.ClientKeyFile();
       },
       true},
      {"PEM texts",
       [&c](HTTPClientSettings& s) {
         s.clientCertificatePEM = FileText(c.ClientCertificateFile());
         s.clientKeyPEM = FileText(c.ClientKeyFile());
       },
       true},
      {"one PEM text holding both",
       [&c](HTTPClientSettings& s) {
         s.clientCertificatePEM = FileText(c.ClientCertificateFile()) + FileText(c.ClientKeyFile());
       },
       true},
      {"an encrypted key and its passphrase",
       [&c](HTTPClientSettings& s) {
         s.clientCertificateFile = c.ClientCertificateFile();
         s.clientKeyFile = c.EncryptedClientKeyFile();
         s.keyPassphrase = TestCertificates::kKeyPassphrase;
       },
       true},
      {"an encrypted key as PEM text and its passphrase",
       [&c](HTTPClientSettings& s) {
         s.clientCertificateFile = c.ClientCertificateFile();
         s.clientKeyPEM = FileText(c.EncryptedClientKeyFile());
         s.keyPassphrase = TestCertificates::kKeyPassphrase;
       },
       true},
      {"an encrypted key and a wrong passphrase",
       [&c](HTTPClientSettings& s) {
         s.clientCertificateFile = c.ClientCertificateFile();
         s.clientKeyFile = c.EncryptedClientKeyFile();
         s.keyPassphrase = "wrong";
       },
       false},
      {"a certificate that is no client's",
       [&c](HTTPClientSettings& s) {
         s.clientCertificateFile = c.Untrusted().certificateFile;
         s.clientKeyFile = c.Untrusted().keyFile;
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HTTPClientSettings settings = Trusting();
    row.set(settings);
    auto client = Client(server, true, settings);
    const Outcome outcome = Get(*client);
    if (row.accepted) {
      EXPECT_EQ(outcome.body, "welcome") << outcome.message;
    } else {
      EXPECT_FALSE(outcome.sent);
      EXPECT_EQ(outcome.messageId, orvan::msg::kSystemError);
      EXPECT_NE(outcome.cause, Cause::None) << outcome.message;
      // The passphrase is handed to TLS alone.
      EXPECT_EQ(outcome.message.find("wrong"), std::string::npos) << outcome.message;
    }
  }
}

// "sha256//" and the Base64 of the SHA-256 of the certificate's public key.
std::string PinOf(const std::string& certificateFile) {
  const std::string command = "openssl x509 -in '" + certificateFile +
                              "' -pubkey -noout | openssl pkey -pubin -outform der |"
                              " openssl dgst -sha256 -binary | openssl base64 -A";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::string();
  }
  char hash[128] = {};
  const std::size_t length = std::fread(hash, 1, sizeof hash - 1, pipe);
  pclose(pipe);
  return "sha256//" + std::string(hash, length);
}

TEST_F(ClientIdentityTest, PinnedPublicKeyMatchesOrFailsTheRequest) {
  TestServer server(Answer(Reply(200, "pinned")), &s_certificates->Trusted());
  const std::string pin = PinOf(s_certificates->Trusted().certificateFile);
  const std::string other = PinOf(s_certificates->Untrusted().certificateFile);
  ASSERT_EQ(pin.size(), 52U) << pin;
  ASSERT_NE(pin, other);

  HTTPClientSettings settings = Trusting();
  settings.pinnedPublicKey = pin;
  EXPECT_EQ(Get(*Client(server, true, settings)).body, "pinned");
  settings.pinnedPublicKey = other + ";" + pin;
  EXPECT_EQ(Get(*Client(server, true, settings)).body, "pinned");

  settings.pinnedPublicKey = other;
  const Outcome outcome = Get(*Client(server, true, settings));
  EXPECT_EQ(outcome.messageId, orvan::msg::kSystemError);
  EXPECT_EQ(outcome.code, orvplatform::ERROR_INTERNET_SEC_INVALID_CERT) << outcome.message;
  EXPECT_EQ(outcome.cause, Cause::Certificate);
  EXPECT_TRUE(server.Requests().size() == 2U);
}

TEST_F(ClientIdentityTest, LeastTLSVersionRefusesAnOlderServer) {
  orvtest::TlsIdentity upTo12 = s_certificates->Trusted();
  upTo12.configure = [](SSL_CTX* context) {
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
  };
  TestServer server(Answer(Reply(200, "tls 1.2")), &upTo12);
  HTTPClientSettings settings = Trusting();
  settings.leastTLSVersion = TLSVersion::TLS1_2;
  EXPECT_EQ(Get(*Client(server, true, settings)).body, "tls 1.2");
  settings.leastTLSVersion = TLSVersion::TLS1_3;
  const Outcome outcome = Get(*Client(server, true, settings));
  EXPECT_FALSE(outcome.sent);
  EXPECT_EQ(outcome.cause, Cause::TLSHandshake) << outcome.message;
}

// --- Cookies ---

// Sets a cookie on "/login" and tells on every request the Cookie header it
// got.
TestServer::Handler CookieServer() {
  return [](ServerConnection& connection) {
    std::string request;
    while (connection.ReadRequest(request)) {
      const std::string cookie = HeaderOf(request, "Cookie");
      const std::string extra =
          request.rfind("GET /login ", 0) == 0 ? "Set-Cookie: session=abc123; Path=/\r\n" : "";
      if (!connection.Write(Reply(200, "cookie=" + cookie, extra))) {
        return;
      }
    }
  };
}

TEST_F(ClientIdentityTest, CookiesGoBackOnlyWithTheStoreOn) {
  TestServer server(CookieServer());
  HTTPClientSettings settings;
  auto without = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", server.Port(), false);
  EXPECT_EQ(Get(*without, L"/login").body, "cookie=");
  EXPECT_EQ(Get(*without, L"/next").body, "cookie=");
  EXPECT_TRUE(without->GetCookies().empty());

  settings.keepCookies = true;
  auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", server.Port(), false);
  client->SetSettings(settings);
  EXPECT_TRUE(client->GetCookies().empty());
  EXPECT_EQ(Get(*client, L"/login").body, "cookie=");
  EXPECT_EQ(Get(*client, L"/next").body, "cookie=session=abc123");
  const std::vector<std::string> cookies = client->GetCookies();
  ASSERT_EQ(cookies.size(), 1U);
  EXPECT_EQ(cookies[0], "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc123");

  // Another client has a store of its own.
  auto other = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", server.Port(), false);
  other->SetSettings(settings);
  EXPECT_EQ(Get(*other, L"/next").body, "cookie=");

  // A change of settings sets up a new transfer; the store stays.
  settings.userAgent = "another agent";
  client->SetSettings(settings);
  EXPECT_EQ(Get(*client, L"/next").body, "cookie=session=abc123");

  client->ClearCookies();
  EXPECT_TRUE(client->GetCookies().empty());
  EXPECT_EQ(Get(*client, L"/next").body, "cookie=");
}

TEST_F(ClientIdentityTest, CookiesAddedFromACookieFile) {
  TestServer server(CookieServer());
  auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", server.Port(), false);
  auto refused = orvtest::CatchPointer<GenericException>([&] { client->AddCookies("x"); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetMessageId(), orvan::msg::kCookiesOff);

  HTTPClientSettings settings;
  settings.keepCookies = true;
  client->SetSettings(settings);
  refused =
      orvtest::CatchPointer<GenericException>([&] { client->AddCookies(std::string("a\0b", 3)); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetMessageId(), orvan::msg::kCookieTextHoldsNul);
  EXPECT_TRUE(client->GetCookies().empty());

  client->AddCookies(
      "# Netscape HTTP Cookie File\r\n\n"
      "127.0.0.1\tFALSE\t/\tFALSE\t0\tfirst\tone\r\n"
      "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsecond\ttwo\n"
      "elsewhere.invalid\tFALSE\t/\tFALSE\t0\tthird\tthree\n");
  EXPECT_EQ(client->GetCookies().size(), 3U);
  const std::string sent = Get(*client, L"/next").body;
  EXPECT_NE(sent.find("first=one"), std::string::npos) << sent;
  EXPECT_NE(sent.find("second=two"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("third"), std::string::npos) << sent;
}

// A server that sets 50 cookies of new names with every response would
// grow the store without end: past its bound the request fails and the
// store is emptied.
TEST_F(ClientIdentityTest, CookieStoreHasABound) {
  auto served = std::make_shared<int>(0);
  TestServer server([served](ServerConnection& connection) {
    while (connection.ReadRequest()) {
      std::string cookies;
      for (int i = 0; i < 50; ++i) {
        cookies +=
            "Set-Cookie: c" + std::to_string(*served) + "_" + std::to_string(i) + "=v; Path=/\r\n";
      }
      ++*served;
      if (!connection.Write(Reply(200, "more", cookies))) {
        return;
      }
    }
  });
  HTTPClientSettings settings;
  settings.keepCookies = true;
  auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", server.Port(), false);
  client->SetSettings(settings);
  Outcome outcome;
  int sent = 0;
  while (sent < 40 && (outcome = Get(*client)).sent) {
    ++sent;
    EXPECT_LE(client->GetCookies().size(), 1000U + 64U);
  }
  EXPECT_GE(sent, 20);
  EXPECT_EQ(outcome.messageId, orvan::msg::kSystemError);
  EXPECT_EQ(outcome.cause, Cause::Protocol);
  EXPECT_EQ(outcome.code, orvplatform::ERROR_HTTP_HEADER_SIZE_OVERFLOW);
  EXPECT_NE(outcome.message.find(Narrow(
                orvan::FormatMessageById(orvan::msg::kTooManyCookies, {std::string("1000")}))),
            std::string::npos)
      << outcome.message;
  // The next request starts with an empty store and gets what it sets.
  EXPECT_TRUE(Get(*client).sent);
  EXPECT_EQ(client->GetCookies().size(), 50U);
}

// --- Proxies ---

TEST_F(ClientIdentityTest, ProxyOfTheClientInPlaceOfTheEnvironments) {
  TestServer proxy(Answer(Reply(200, "via proxy")));
  TestServer elsewhere(Answer(Reply(200, "via the environment's proxy")));
  TestServer origin(Answer(Reply(200, "origin")));
  const std::string port = std::to_string(proxy.Port());
  unsetenv("no_proxy");
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(elsewhere.Port())).c_str(), 1);
  struct Row {
    const char* name;
    std::string proxy;
    std::string noProxy;
    std::string body;
    std::string proxyAuthorization;
  };
  const std::vector<Row> rows = {
      {"the environment's", "", "", "via the environment's proxy", ""},
      {"the client's", "http://127.0.0.1:" + port, "", "via proxy", ""},
      {"with credentials", "http://ann:s%40cret@127.0.0.1:" + port, "", "via proxy",
       "Basic YW5uOnNAY3JldA=="},
      {"the scheme in capitals", "HTTP://127.0.0.1:" + port + "/", "", "via proxy", ""},
      {"no proxy for the host", "http://127.0.0.1:" + port, "localhost,127.0.0.1", "origin", ""},
      {"no proxy for another host", "http://127.0.0.1:" + port, "example.invalid", "via proxy", ""},
      {"no proxy beside the environment's proxy", "", "127.0.0.1", "origin", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HTTPClientSettings settings;
    settings.proxy = row.proxy;
    settings.noProxy = row.noProxy;
    auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", origin.Port(), false);
    client->SetSettings(settings);
    const Outcome outcome = Get(*client, L"/chosen");
    EXPECT_EQ(outcome.body, row.body) << outcome.message;
    if (row.body == "via proxy") {
      const std::string request = proxy.Requests().back();
      EXPECT_EQ(
          request.rfind("GET http://127.0.0.1:" + std::to_string(origin.Port()) + "/chosen ", 0),
          0U)
          << request;
      EXPECT_EQ(HeaderOf(request, "Proxy-Authorization"), row.proxyAuthorization);
    }
  }
  unsetenv("http_proxy");
  setenv("no_proxy", "*", 1);
}

TEST_F(ClientIdentityTest, ProxyThatCannotBeReachedNamesItWithoutItsCredentials) {
  int port = 0;
  {
    TestServer gone(Answer(Reply(200, "")));
    port = gone.Port();
  }
  HTTPClientSettings settings;
  settings.proxy = "http://ann:hidden@127.0.0.1:" + std::to_string(port);
  settings.noProxy = "example.invalid";  // in place of the environment's "*"
  auto client = HTTPClientFactory::GetHTTPClient(L"origin.invalid", 80, false);
  client->SetSettings(settings);
  const Outcome outcome = Get(*client);
  EXPECT_EQ(outcome.cause, Cause::Connect) << outcome.message;
  EXPECT_NE(outcome.message.find("proxy http://127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << outcome.message;
  EXPECT_EQ(outcome.message.find("hidden"), std::string::npos) << outcome.message;
  EXPECT_EQ(outcome.message.find("ann"), std::string::npos) << outcome.message;
}

// A SOCKS5 proxy without authentication that connects to target whatever
// address the client names (an IPv4 or IPv6 address or a name), and records
// what it named in named.
TestServer::Handler Socks5(int target, std::shared_ptr<std::string> named) {
  return [target, named](ServerConnection& connection) {
    std::string bytes;
    // The greeting: version, the number of methods, the methods.
    if (!connection.ReadBytes(2, bytes) || bytes[0] != 5 ||
        !connection.ReadBytes(static_cast<unsigned char>(bytes[1]), bytes) ||
        !connection.Write(std::string("\x05\x00", 2))) {
      return;
    }
    // The request: version, CONNECT, reserved, the address's type.
    if (!connection.ReadBytes(4, bytes) || bytes[1] != 1) {
      return;
    }
    if (bytes[3] == 1) {
      if (!connection.ReadBytes(4, bytes)) {
        return;
      }
      *named = std::to_string(static_cast<unsigned char>(bytes[0])) + "." +
               std::to_string(static_cast<unsigned char>(bytes[1])) + "." +
               std::to_string(static_cast<unsigned char>(bytes[2])) + "." +
               std::to_string(static_cast<unsigned char>(bytes[3]));
    } else if (bytes[3] == 3) {
      if (!connection.ReadBytes(1, bytes) ||
          !connection.ReadBytes(static_cast<unsigned char>(bytes[0]), bytes)) {
        return;
      }
      *named = bytes;
    } else if (bytes[3] == 4) {
      if (!connection.ReadBytes(16, bytes)) {
        return;
      }
      *named = "an IPv6 address";
    } else {
      return;
    }
    if (!connection.ReadBytes(2, bytes) ||
        !connection.Write(std::string("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10))) {
      return;
    }
    connection.Relay("127.0.0.1", target);
  };
}

TEST_F(ClientIdentityTest, SOCKS5ProxyResolvesHereOrThere) {
  TestServer origin(Answer(Reply(200, "through socks")));
  for (const char* scheme : {"socks5", "socks5h"}) {
    SCOPED_TRACE(scheme);
    auto named = std::make_shared<std::string>();
    TestServer proxy(Socks5(origin.Port(), named));
    HTTPClientSettings settings;
    settings.proxy = std::string(scheme) + "://127.0.0.1:" + std::to_string(proxy.Port());
    settings.noProxy = "example.invalid";
    auto client = HTTPClientFactory::GetHTTPClient(L"localhost", origin.Port(), false);
    client->SetSettings(settings);
    const Outcome outcome = Get(*client);
    EXPECT_EQ(outcome.body, "through socks") << outcome.message;
    // socks5h leaves the name to the proxy.
    if (std::string(scheme) == "socks5h") {
      EXPECT_EQ(*named, "localhost");
    } else {
      EXPECT_NE(*named, "localhost");
    }
  }
}

// What the exchange observer is shown holds neither the proxy's password
// nor the key's passphrase: libcurl sends the one, TLS alone takes the
// other.
TEST_F(ClientIdentityTest, ObserverSeesNoProxyPasswordOrPassphrase) {
  TestServer proxy(
      Answer(Reply(200,
                   "<?xml version=\"1.0\"?><methodResponse><params><param><value>"
                   "<string>via proxy</string></value></param></params></methodResponse>")));
  Orv_Net_XMLRPC::XMLRPCClient client("http://origin.invalid:8080/RPC2");
  HTTPClientSettings settings;
  settings.proxy = "http://ann:pr0xy-s3cret@127.0.0.1:" + std::to_string(proxy.Port());
  settings.noProxy = "example.invalid";
  settings.clientCertificateFile = s_certificates->ClientCertificateFile();
  settings.clientKeyFile = s_certificates->EncryptedClientKeyFile();
  settings.keyPassphrase = "k3y-passphrase";
  client.SetClientSettings(settings);
  std::string seen;
  client.SetExchangeObserver([&seen](const Orv_Net_XMLRPC::XMLRPCExchange& exchange) {
    seen += exchange.requestLine + exchange.requestBody + exchange.responseBody;
    for (const auto& [name, value] : exchange.requestHeaders) {
      seen += name + value;
    }
    for (const auto& [name, value] : exchange.responseHeaders) {
      seen += name + value;
    }
  });
  Orv_Net_XMLRPC::XMLRPCValue result;
  client.ExecuteRequest(std::string("m"), {}, result);
  EXPECT_EQ(result.AsString(), "via proxy");
  ASSERT_FALSE(proxy.Requests().empty());
  EXPECT_EQ(HeaderOf(proxy.Requests()[0], "Proxy-Authorization"), "Basic YW5uOnByMHh5LXMzY3JldA==");
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(seen.find("pr0xy"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("YW5uOnByMHh5LXMzY3JldA"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("k3y"), std::string::npos) << seen;
}

// HTTPS through a proxy: the proxy's CONNECT tunnel carries the TLS bytes
// to the origin.
TEST_F(ClientIdentityTest, HTTPSGoesThroughTheProxysTunnel) {
  TestServer origin(Answer(Reply(200, "tunnelled")), &s_certificates->Trusted());
  const int originPort = origin.Port();
  TestServer proxy([originPort](ServerConnection& connection) {
    std::string head;
    if (!connection.ReadHead(head) ||
        head.rfind("CONNECT localhost:" + std::to_string(originPort) + " ", 0) != 0) {
      connection.Write(Reply(400, "no"));
      return;
    }
    connection.Write("HTTP/1.1 200 Connection established\r\n\r\n");
    connection.Relay("127.0.0.1", originPort);
  });
  HTTPClientSettings settings = Trusting();
  settings.proxy = "http://127.0.0.1:" + std::to_string(proxy.Port());
  settings.noProxy = "example.invalid";
  const Outcome outcome = Get(*Client(origin, true, settings));
  EXPECT_EQ(outcome.body, "tunnelled") << outcome.message;
}

// --- Digest ---

std::string MD5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

// The parameter name of a Digest header value; empty when it has none.
std::string DigestParameter(const std::string& value, const std::string& name) {
  std::size_t at = 0;
  while ((at = value.find(name + "=", at)) != std::string::npos) {
    if (at == 0 || value[at - 1] == ' ' || value[at - 1] == ',') {
      std::size_t start = at + name.size() + 1;
      if (value[start] == '"') {
        return value.substr(start + 1, value.find('"', start + 1) - start - 1);
      }
      return value.substr(start, value.find(',', start) - start);
    }
    at += name.size();
  }
  return std::string();
}

// Challenges every request without a right Digest answer for ann:secret
// (RFC 2617, qop auth) and answers the others with the count of calls run.
TestServer::Handler DigestServer(std::shared_ptr<int> runs) {
  return [runs](ServerConnection& connection) {
    const std::string realm = "orvnet";
    const std::string nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    std::string request;
    while (connection.ReadRequest(request)) {
      const std::string answer = HeaderOf(request, "Authorization");
      const std::string method = request.substr(0, request.find(' '));
      const std::string ha1 = MD5Hex("ann:" + realm + ":secret");
      const std::string ha2 = MD5Hex(method + ":" + DigestParameter(answer, "uri"));
      const std::string expected = MD5Hex(ha1 + ":" + nonce + ":" + DigestParameter(answer, "nc") +
                                          ":" + DigestParameter(answer, "cnonce") + ":auth:" + ha2);
      std::string reply;
      if (answer.rfind("Digest ", 0) == 0 && DigestParameter(answer, "response") == expected) {
        reply = Reply(200, "ran " + std::to_string(++*runs));
      } else {
        reply = Reply(401, "who are you",
                      "WWW-Authenticate: Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" +
                          nonce + "\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n");
      }
      if (!connection.Write(reply)) {
        return;
      }
    }
  };
}

TEST_F(ClientIdentityTest, DigestAnswersTheChallengeAndRunsTheCallOnce) {
  auto runs = std::make_shared<int>(0);
  TestServer server(DigestServer(runs));
  auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", server.Port(), false);
  client->SetCredentials(std::string("ann"), std::string("secret"), 2);
  HTTPRequestMessage post(HTTPMethod::POST, L"/RPC2");
  post.SetContent("<methodCall/>", 13, L"text/xml");
  Outcome outcome = Send(*client, post);
  EXPECT_EQ(outcome.status, 200) << outcome.message;
  EXPECT_EQ(outcome.body, "ran 1");
  ASSERT_EQ(server.Requests().size(), 2U);
  EXPECT_EQ(HeaderOf(server.Requests()[0], "Authorization"), "");
  EXPECT_NE(server.Requests()[1].find("<methodCall/>"), std::string::npos);
  // Each request is challenged anew, and each runs once.
  EXPECT_EQ(Send(*client, post).body, "ran 2");

  // Credentials that the server does not take: its second challenge is the
  // response.
  client->SetCredentials(std::string("ann"), std::string("wrong"), 2);
  outcome = Send(*client, post);
  EXPECT_EQ(outcome.status, 401) << outcome.message;
  EXPECT_EQ(outcome.body, "who are you");
  EXPECT_EQ(*runs, 2);

  // Basic again: no Digest answer, and the challenge comes back as it is.
  client->SetCredentials(std::string("ann"), std::string("secret"), 1);
  outcome = Send(*client, post);
  EXPECT_EQ(outcome.status, 401);
  EXPECT_EQ(HeaderOf(server.Requests().back(), "Authorization"), "Basic YW5uOnNlY3JldA==");
}

}  // namespace
