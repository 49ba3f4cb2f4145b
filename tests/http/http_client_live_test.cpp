// The HTTP client against real servers on 127.0.0.1: the exact request on
// the wire, connection reuse, bodies of every shape, and the transport's
// failures, plain and over TLS.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ExceptionAssertions.h"
#include "HTTPRequestSetup.h"
#include "TestServer.h"
#include "errors/GenericException.h"
#include "errors/MessageIds.h"
#include "http/HTTPClientSettings.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "platform/SystemError.h"
#include "platform/WinInet.h"

namespace {

using namespace Orv_Net_HTTP;
using orvtest::Answer;
using orvtest::Reply;
using orvtest::ServerConnection;
using orvtest::TestServer;

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) {
    narrow += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return narrow;
}

// Copies the stored bytes as they are, including the zero byte that the client puts after a body.
// That is why the tests compare with std::string("ok", 3): two characters and the literal's own
// terminator. A response without a body gives an empty string, with no zero byte.
std::string Bytes(const HTTPContent& content) {
  return std::string(content.GetContent().begin(), content.GetContent().end());
}

// The first connection is handled by first; every later one answers "ok".
TestServer::Handler FirstConnection(std::function<void(ServerConnection&)> first) {
  // The counter lives behind a shared pointer because a std::function needs a copyable callable
  // and an atomic cannot be copied. All copies of the handler thus count the same connections,
  // also when they run at the same time.
  auto seen = std::make_shared<std::atomic<int>>(0);
  return [first, seen](ServerConnection& connection) {
    // The old value is 0 for one connection alone, so first runs once, even if two connections
    // arrive together.
    if ((*seen)++ == 0) {
      first(connection);
      return;
    }
    // Goes on answering until the client closes or a write fails, so later requests can stay on
    // this connection.
    while (connection.ReadRequest() && connection.Write(Reply(200, "ok"))) {
    }
  };
}

// What SendFails saw when the send threw. If nothing was thrown the fields keep their initial
// values.
struct Failure {
  std::wstring message;      // the GenericException's text
  std::wstring description;  // the last error it describes
  // Stays 0 when no exception came, so a test that expects a certain error code fails then as
  // well.
  orvplatform::DWORD code = 0;
};

class HTTPClientLiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A write to a socket that the server closed must not kill the process;
    // with the default action it would.
    std::signal(SIGPIPE, SIG_DFL);
    // Loopback only, whatever proxies the environment names.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      // HTTP_PROXY in capitals is not in the list: the client ignores it, as the row "never
      // HTTP_PROXY" shows further down.
      unsetenv(name);
    }
    // To libcurl a lone asterisk means that no host goes through a proxy. Tests that want a proxy
    // must take this away first and put it back afterwards, because the environment belongs to the
    // whole process.
    setenv("no_proxy", "*", 1);
  }

  // The port comes from the running server, so tests need no fixed port. The host can be given
  // separately because TLS tests check the certificate against the name used here.
  static std::unique_ptr<IHTTPClient> ClientFor(const TestServer& server,
                                                const wchar_t* host = L"127.0.0.1",
                                                bool secure = false) {
    return HTTPClientFactory::GetHTTPClient(host, server.Port(), secure);
  }

  // The client with shorter connect and idle time-outs, for tests that must
  // not wait a minute.
  static std::unique_ptr<IHTTPClient> WithTimeouts(std::unique_ptr<IHTTPClient> client,
                                                   long connectMilliseconds,
                                                   long idleMilliseconds) {
    // Starts from default settings and not from those of the client, so anything set on the client
    // earlier is replaced too. Call this before other changes to the settings.
    HTTPClientSettings settings;
    settings.connectTimeout = std::chrono::milliseconds(connectMilliseconds);
    settings.idleTimeout = std::chrono::milliseconds(idleMilliseconds);
    client->SetSettings(settings);
    // Ownership passes in and out again, which lets a call wrap the creation of the client.
    return client;
  }

  // For sends that should succeed. An exception becomes a test failure instead of ending the test,
  // and the response is returned as far as it was filled, so the caller's own checks still run and
  // usually fail as well.
  static HTTPResponseMessage Send(IHTTPClient& client, const HTTPRequestMessage& request) {
    HTTPResponseMessage response;
    try {
      client.SendRequest(response, request);
    } catch (GenericException* e) {
      ADD_FAILURE() << "send failed: " << Narrow(e->m_message);
      // The exception is thrown as a pointer, so the handler has to release it; it does so after
      // the message has been read.
      e->Delete();
    }
    return response;
  }

  // The request is a temporary that lives until Send returns; the client must not need it beyond
  // the call.
  static HTTPResponseMessage Get(IHTTPClient& client, const wchar_t* uri = L"/") {
    return Send(client, HTTPRequestMessage(HTTPMethod::GET, uri));
  }

  // The send must raise 12811 as a GenericException that describes the
  // calling thread's last error.
  static Failure SendFails(IHTTPClient& client, const HTTPRequestMessage& request,
                           HTTPResponseMessage& response) {
    // The response belongs to the caller, so that a test can look at what had arrived before the
    // failure, such as half a body.
    Failure failure;
    auto e =
        orvtest::CatchPointer<GenericException>([&] { client.SendRequest(response, request); });
    if (!e) {
      return failure;
    }
    failure.message = e->m_message;
    // The last error is per thread and any later system call may overwrite it, so text and code
    // are taken at once, before the expectations below.
    failure.description = orvplatform::DescribeLastError();
    failure.code = orvplatform::GetLastError();
    EXPECT_EQ(e->GetMessageId(), orvan::msg::kSystemError);
    EXPECT_EQ(e->GetSystemError(), failure.code) << "not the last error's code";
    EXPECT_NE(failure.message.find(failure.description), std::wstring::npos)
        << "message: " << Narrow(failure.message)
        << "\ndescription: " << Narrow(failure.description);
    return failure;
  }

  // For failures where nothing of the response matters; it is dropped on return.
  static Failure GetFails(IHTTPClient& client, const wchar_t* uri = L"/") {
    HTTPResponseMessage response;
    return SendFails(client, HTTPRequestMessage(HTTPMethod::GET, uri), response);
  }
};

// --- The request on the wire ---

struct WireCase {
  const char* name;
  const wchar_t* method;
  // The initialisers below give, in order: header entries, whether there is content, the body, its
  // media type, the authentication mode, user, password and session token.
  orvtest::HTTPRequestSetup setup;
  // What follows "User-Agent: Orvan HTTP\r\n" up to the blank line.
  std::string expectedHeaders;
};

// Compares the whole request byte for byte, so a header that libcurl adds by itself, a changed
// order or a missing blank line all fail. Each case uses a new client, which keeps credentials of
// one case out of the next.
TEST_F(HTTPClientLiveTest, SendsExactlyTheRequestOfTheMessage) {
  // Large enough that libcurl would by itself announce the body with "Expect: 100-continue". 2 *
  // 1024 * 1024 is the 2097152 in the expected Content-Length.
  const std::string twoMiB(2 * 1024 * 1024, 'x');
  const std::vector<WireCase> cases = {
      {"map entries in name order",
       L"GET",
       {{{L"B", L"2"}, {L"A", L"1"}}, false, "", nullptr, 0, nullptr, nullptr, nullptr},
       "A: 1\r\nB: 2\r\n"},
      {"Accept from the accept-type list",
       L"GET",
       {{{L"Accept", L"text/*"}}, false, "", nullptr, 0, nullptr, nullptr, nullptr},
       "Accept: text/*\r\n"},
      {"lower-case accept as a line",
       L"GET",
       {{{L"accept", L"text/xml"}}, false, "", nullptr, 0, nullptr, nullptr, nullptr},
       "accept: text/xml\r\n"},
      {"content with its type and length",
       L"POST",
       {{}, true, "hello", L"text/xml", 0, nullptr, nullptr, nullptr},
       "Content-Type: text/xml\r\nContent-Length: 5\r\n"},
      {"content with an empty media type",
       L"POST",
       {{}, true, "abc", L"", 0, nullptr, nullptr, nullptr},
       "Content-Type:\r\nContent-Length: 3\r\n"},
      {"a media type without bytes",
       L"POST",
       {{}, true, "", L"text/xml", 0, nullptr, nullptr, nullptr},
       ""},
      {"Basic of the UTF-8 pair",
       L"GET",
       {{}, false, "", nullptr, 1, L"j\u00f6rg", L"p\u00e4ss", nullptr},
       "Authorization: Basic asO2cmc6cMOkc3M=\r\n"},
      {"Basic of a lone colon",
       L"GET",
       {{}, false, "", nullptr, 1, nullptr, nullptr, nullptr},
       "Authorization: Basic Og==\r\n"},
      {"Session token before user and password",
       L"GET",
       {{}, false, "", nullptr, 1, L"u", L"p", L"t0k3n"},
       "Authorization: Session t0k3n\r\n"},
      {"mode 0 sends no Authorization", L"GET", {{}, false, "", nullptr, 0, L"u", L"p", L"t"}, ""},
      {"mode 2 sends no Authorization", L"GET", {{}, false, "", nullptr, 2, L"u", L"p", L"t"}, ""},
      {"a Content-Length entry and the client's own",
       L"POST",
       {{{L"Content-Length", L"5"}}, true, "hello", L"text/plain", 0, nullptr, nullptr, nullptr},
       "Content-Length: 5\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"},
      {"header text in UTF-8",
       L"GET",
       {{{L"X-Name", L"Gr\u00fc\u00dfe"}}, false, "", nullptr, 0, nullptr, nullptr, nullptr},
       "X-Name: Gr\xc3\xbc\xc3\x9f"
       "e\r\n"},
      {"a large body without Expect",
       L"POST",
       {{}, true, twoMiB, L"application/octet-stream", 0, nullptr, nullptr, nullptr},
       "Content-Type: application/octet-stream\r\nContent-Length: 2097152\r\n"},
  };

  // One server serves all cases and keeps every request, so after case i it must hold i + 1 of
  // them.
  TestServer server(Answer(Reply(200, "ok")));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const WireCase& c = cases[i];
    SCOPED_TRACE(c.name);
    auto client = ClientFor(server);
    // The index in the URI ties the recorded request to its case; a request left over from another
    // case would not match.
    HTTPRequestMessage request(c.method, L"/wire?case=" + std::to_wstring(i));
    c.setup.ApplyTo(*client, request);
    EXPECT_EQ(Send(*client, request).StatusCode(), 200);

    const std::vector<std::string> requests = server.Requests();
    // Stops here on a wrong count: with no request at all, back() below would be undefined, and
    // with an extra one the comparison would mislead.
    ASSERT_EQ(requests.size(), i + 1);
    // For case 0 this gives "GET /wire?case=0 HTTP/1.1", the Host line with the port, the
    // User-Agent line, "A: 1", "B: 2" and the blank line. The body follows the blank line directly
    // and is empty for most cases.
    const std::string expected = Narrow(c.method) + " /wire?case=" + std::to_string(i) +
                                 " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                 "\r\nUser-Agent: Orvan HTTP\r\n" + c.expectedHeaders + "\r\n" +
                                 c.setup.body;
    EXPECT_EQ(requests.back(), expected);
  }
}

TEST_F(HTTPClientLiveTest, OneClientSendsEachRequestAsItStands) {
  // Requests that differ in method, body, headers and credentials, one after
  // the other over one connection: none may carry over what the one before
  // it had.
  const std::string large(100 * 1024, 'L');
  // The order matters. Each step leaves something behind that the next must not show: a GET
  // follows a POST with content, a request without credentials follows later than the one with
  // "dTpw" (Base64 of "u:p"), and a lower-case accept follows the capitalised one. An empty setup
  // means no headers, no content and no credentials.
  const std::vector<WireCase> steps = {
      {"POST with a small body",
       L"POST",
       {{}, true, "hello", L"text/xml", 0, nullptr, nullptr, nullptr},
       "Content-Type: text/xml\r\nContent-Length: 5\r\n"},
      {"GET without content", L"GET", {}, ""},
      {"HEAD", L"HEAD", {}, ""},
      {"POST with Basic credentials and an empty media type",
       L"POST",
       {{}, true, "abc", L"", 1, L"u", L"p", nullptr},
       "Authorization: Basic dTpw\r\nContent-Type:\r\nContent-Length: 3\r\n"},
      {"POST with a large body and Accept",
       L"POST",
       {{{L"Accept", L"text/*"}},
        true,
        large,
        L"application/octet-stream",
        0,
        nullptr,
        nullptr,
        nullptr},
       "Accept: text/*\r\nContent-Type: application/octet-stream\r\nContent-Length: 102400\r\n"},
      {"GET with a lower-case accept line",
       L"GET",
       {{{L"accept", L"text/xml"}}, false, "", nullptr, 0, nullptr, nullptr, nullptr},
       "accept: text/xml\r\n"},
      {"PUT without content", L"PUT", {}, ""},
      {"GET without credentials", L"GET", {}, ""},
  };
  TestServer server([](ServerConnection& connection) {
    std::string request;
    while (connection.ReadRequest(request)) {
      // True only if the request starts with "HEAD ": rfind from position 0 cannot match further
      // in.
      const bool head = request.rfind("HEAD ", 0) == 0;
      // The answer to a HEAD announces two bytes but must not send them. On a kept connection they
      // would be read as the start of the next response.
      if (!connection.Write(head ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n"
                                 : Reply(200, "ok"))) {
        return;
      }
    }
  });
  auto client = ClientFor(server);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const WireCase& step = steps[i];
    SCOPED_TRACE(step.name);
    // Only the request is new in each step. The client stays, so ApplyTo has to overwrite the
    // credentials that the step before left in it.
    HTTPRequestMessage request(step.method, L"/step?" + std::to_wstring(i));
    step.setup.ApplyTo(*client, request);
    const HTTPResponseMessage response = Send(*client, request);
    // A HEAD leaves the content empty, without even the terminator; the other steps bring "ok" and
    // the zero byte.
    EXPECT_EQ(Bytes(response.GetContent()),
              std::wstring(step.method) == L"HEAD" ? std::string() : std::string("ok", 3));

    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), i + 1);
    const std::string expected = Narrow(step.method) + " /step?" + std::to_string(i) +
                                 " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                 "\r\nUser-Agent: Orvan HTTP\r\n" + step.expectedHeaders + "\r\n" +
                                 step.setup.body;
    EXPECT_EQ(requests.back(), expected);
  }
  // Proves that the steps really shared a connection. With a new one for each step, the test would
  // say nothing about what a reused connection carries over.
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

// The server sees one client whose settings change between sends. Each head is compared in full,
// so a line left over from the step before shows up as well as a missing one.
TEST_F(HTTPClientLiveTest, UserAgentAndAcceptEncodingFollowTheSettingsOnTheKeptConnection) {
  struct Step {
    const char* name;
    std::string userAgent;
    bool acceptCompressed;
    std::string expectedLines;  // the head's lines between Host and the blank line
  };
  // Each setting is switched on and later off again, because taking a header away from a reused
  // connection is a different path from adding it. An empty agent drops the whole User-Agent line
  // and does not send an empty one.
  const std::vector<Step> steps = {
      {"the defaults", "Orvan HTTP", false, "User-Agent: Orvan HTTP\r\n"},
      {"another agent, compression on", "probe/2.1 (UTF-8: \xc3\xa9)", true,
       "User-Agent: probe/2.1 (UTF-8: \xc3\xa9)\r\nAccept-Encoding: gzip, deflate\r\n"},
      {"no agent, compression on", "", true, "Accept-Encoding: gzip, deflate\r\n"},
      {"no agent, compression off", "", false, ""},
  };
  TestServer server(Answer(Reply(200, "ok")));
  auto client = ClientFor(server);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Reads the current settings and changes two of them, so the time-outs and the rest stay as
    // they were.
    HTTPClientSettings settings = client->GetSettings();
    settings.userAgent = step.userAgent;
    settings.acceptCompressed = step.acceptCompressed;
    // Takes effect with the next send; the connection made under the earlier settings stays in
    // use.
    client->SetSettings(settings);
    EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
    const std::string head = server.Requests().back();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    EXPECT_EQ(head, "GET / HTTP/1.1\r\n" + host + step.expectedLines + "\r\n");
  }
  // A change of these settings needs no new connection.
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

// Uses the handle functions directly, below IHTTPClient, because the caller must get control back
// between the send and the end of the upload.
TEST_F(HTTPClientLiveTest, BodyStillUnsentWhenTheAnswerComesDoesNotNeedTheCallersBytes) {
  // The server answers after the head with more than the client holds
  // unread, and reads the request body only then. The send returns while
  // most of the body is still to go out, and the caller overwrites and
  // releases its bytes.
  constexpr std::size_t kSize = 32 * 1024 * 1024;
  const std::string answer(1024 * 1024, 'a');
  std::string original(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) {
    // The first term repeats every 256 bytes; the second shifts the pattern by one every 65521
    // bytes. So a block that lands 64 KiB away is noticed: byte 0 is 0, while byte 65536 is (0 +
    // 1) & 0xFF = 1.
    original[i] = static_cast<char>((i * 7 + i / 65521) & 0xFF);
  }
  // The handler refers to original and answer in the server's thread. Both are declared before the
  // server and so outlive it.
  TestServer server([&original, &answer](ServerConnection& connection) {
    std::string head;
    std::string body;
    // Reads no further than the blank line and leaves the body in the socket. The announced length
    // is the answer plus six, because the verdict is sent later and both "intact" and "broken"
    // have six characters.
    if (!connection.ReadHead(head) ||
        !connection.Write("HTTP/1.1 200 OK\r\nContent-Length: " +
                          std::to_string(answer.size() + 6) + "\r\n\r\n" + answer)) {
      return;
    }
    // Blocks until all 32 MiB have come, which needs the client to go on sending while its caller
    // reads the response.
    const bool intact = connection.ReadBytes(kSize, body) && body == original;
    connection.Write(intact ? "intact" : "broken");
    // Keeps the connection open until the client is done, so that the end of the response is found
    // by its length and not by a close.
    connection.WaitForClientClose();
  });

  using namespace orvplatform;
  // Closes its handle on every way out, also when an ASSERT returns early. The three below are
  // destroyed in reverse order: request, connection, session. A copy would close the same handle
  // twice, so pass it by reference if you need it elsewhere.
  struct Handle {
    HINTERNET h;
    ~Handle() {
      if (h != nullptr) {
        InternetCloseHandle(h);
      }
    }
  };
  // Direct access, so this session needs no look at the proxy variables.
  const Handle internet{InternetOpenW(L"t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)};
  ASSERT_NE(internet.h, nullptr);
  const Handle connect{InternetConnectW(internet.h, L"127.0.0.1",
                                        static_cast<INTERNET_PORT>(server.Port()), nullptr, nullptr,
                                        INTERNET_SERVICE_HTTP, 0, 0)};
  ASSERT_NE(connect.h, nullptr);
  const Handle request{HttpOpenRequestW(connect.h, L"POST", L"/", nullptr, nullptr, nullptr,
                                        INTERNET_FLAG_KEEP_CONNECTION, 0)};
  ASSERT_NE(request.h, nullptr);
  // A separate copy on the heap: it can be released in the middle of the transfer, while original
  // stays for the comparison in the server.
  auto bytes = std::make_unique<std::vector<char>>(original.begin(), original.end());
  ASSERT_TRUE(HttpSendRequestW(request.h, nullptr, 0, bytes->data(), kSize))
      << Narrow(DescribeLastError());
  // Overwriting before releasing makes the test sharper. If the client still read the caller's
  // buffer, the server would get 'Z' bytes and answer "broken", even where the freed memory stayed
  // readable.
  std::fill(bytes->begin(), bytes->end(), 'Z');
  bytes.reset();

  std::string received;
  for (;;) {
    DWORD available = 0;
    // Waits until something can be read. Success with zero bytes available means the end of the
    // response, which is how the loop ends.
    ASSERT_TRUE(InternetQueryDataAvailable(request.h, &available, 0, 0))
        << Narrow(DescribeLastError());
    if (available == 0) {
      break;
    }
    std::string piece(available, '\0');
    DWORD read = 0;
    ASSERT_TRUE(InternetReadFile(request.h, piece.data(), available, &read));
    // Appends the count that was really read, which may be less than the count announced.
    received.append(piece, 0, read);
  }
  // Checks both directions at once: the first 1 MiB came down complete, and the server found the
  // upload unchanged.
  EXPECT_EQ(received, answer + "intact");
}

// --- Connections ---

TEST_F(HTTPClientLiveTest, TenRequestsShareOneConnectionThatDestructionCloses) {
  TestServer server(Answer(Reply(200, "ok")));
  auto client = ClientFor(server);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
  }
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
  EXPECT_EQ(server.ConnectionsOpen(), 1);
  // Destroying the client is what closes the kept connection; nothing else in the test does.
  client.reset();
  // The server learns of the close a little later in its own thread, so this waits and does not
  // just read the count.
  EXPECT_TRUE(server.WaitUntilAllClosed());
}

TEST_F(HTTPClientLiveTest, KeptConnectionClosedByTheServerIsReplaced) {
  struct Row {
    const char* name;
    bool reset;
  };
  // An orderly close and a reset reach the client differently: the first as the end of the stream,
  // the second as an error on the socket. Both must lead to a new connection without the caller
  // noticing.
  for (const Row& row : {Row{"closed", false}, Row{"reset", true}}) {
    SCOPED_TRACE(row.name);
    // The row is captured by value because the handler runs in the server's thread.
    TestServer server(FirstConnection([row](ServerConnection& connection) {
      // Answers as if the connection stayed open, then drops it while the
      // client is idle.
      if (connection.ReadRequest() && connection.Write(Reply(200, "first"))) {
        row.reset ? connection.Reset() : connection.Close();
      }
    }));
    auto client = ClientFor(server);
    EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("first", 6));
    // Gives the close time to arrive, so that the client finds the connection dead before it
    // sends. Without the pause the request could cross with the close, which is the different case
    // of the unanswered request below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
    // One connection for the first answer and one for the replacement; a third would mean a
    // needless attempt.
    EXPECT_EQ(server.ConnectionsAccepted(), 2);
  }
}

TEST_F(HTTPClientLiveTest, KeptConnectionResetByAServerThatLeftReportsTheLastAttempt) {
  // The server answers one request on a kept connection; when the next one
  // comes it stops listening and resets the connection. The client tries
  // again on a new connection, which is refused: the error and its detail
  // must both be that refusal's, not the reset's.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  // The port stays 0 from the initialisation, so bind picks a free one; getsockname then tells
  // which.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // The address holds the port in network byte order.
  const int port = ntohs(address.sin_port);

  // Up to the join nothing may leave the test early: destroying a thread that can still be joined
  // ends the process. Keep ASSERT macros out of that stretch.
  std::thread server([listener] {
    // Every wait is bounded: a request comes within five seconds or never.
    const auto readable = [](int socket) {
      pollfd entry{socket, POLLIN, 0};
      // Both a time-out (0) and an error (-1) count as not readable.
      return poll(&entry, 1, 5000) > 0;
    };
    const auto readRequest = [&readable](int socket) {
      std::string request;
      char buffer[4096];
      // The requests here are GETs without a body, so the blank line is the end of the request. A
      // request may arrive in several pieces, hence the loop.
      while (request.find("\r\n\r\n") == std::string::npos && readable(socket)) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
          return false;
        }
        request.append(buffer, static_cast<std::size_t>(got));
      }
      // The loop also ends when the wait runs out, so the blank line is looked for once more.
      return request.find("\r\n\r\n") != std::string::npos;
    };
    // -1 means that no client came; the steps below then skip the connection and the thread still
    // ends.
    const int connection = readable(listener) ? accept(listener, nullptr, nullptr) : -1;
    if (connection >= 0 && readRequest(connection)) {
      const std::string reply = Reply(200, "first");
      // MSG_NOSIGNAL is needed because the suite leaves SIGPIPE at its default action, which would
      // end the process if the client were gone.
      send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      // The result does not matter: whether the second request came or the wait ran out, the
      // server leaves now.
      readRequest(connection);
    }
    // The listener must close before the connection is reset. The other way round, the client's
    // second attempt could still be accepted by the backlog and would not be refused.
    close(listener);
    if (connection >= 0) {
      // Lingering switched on with a time of zero makes close drop the connection with a reset
      // instead of an orderly end.
      linger abortive{1, 0};
      setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
      close(connection);
    }
  });
  auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", port, false);
  EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("first", 6));
  // Goes out on the kept connection, is reset there, and fails for good when the new connection is
  // refused.
  const Failure failure = GetFails(*client);
  server.join();
  EXPECT_EQ(failure.code, orvplatform::ERROR_INTERNET_CANNOT_CONNECT)
      << Narrow(failure.description);
  // "Recv failure" is libcurl's wording for the reset. Finding it would mean that the text of the
  // first attempt was paired with the code of the second.
  EXPECT_EQ(failure.description.find(L"Recv failure"), std::wstring::npos)
      << Narrow(failure.description);
}

TEST_F(HTTPClientLiveTest,
       RequestOnAKeptConnectionThatClosesUnansweredIsSentAgainOnlyIfIdempotent) {
  // The server answers a first request and keeps the connection, then reads
  // the second one in full and closes without an answer, as a server that
  // ran it and then went away would. libcurl would send it again on a new
  // connection; only an idempotent method may go out twice, so a POST must
  // fail with its own cause and reach the server once, whatever its body's
  // size (a small body goes out with the head, a large one from the
  // caller's bytes).
  struct Row {
    const char* name;
    const wchar_t* method;
    std::size_t bodySize;
    bool reset;
    // Whether the client may send the request a second time, which depends on the method alone and
    // not on the body or the kind of close.
    bool sentAgain;
  };
  // PUT and PATCH both carry a body and still differ: PUT is idempotent and goes out again, PATCH
  // is treated like POST. The 200 KiB row covers the body that is sent from the caller's bytes.
  const Row rows[] = {
      {"a POST, closed", HTTPMethod::POST, 100, false, false},
      {"a POST, reset", HTTPMethod::POST, 100, true, false},
      {"a POST of a large body, closed", HTTPMethod::POST, 200 * 1024, false, false},
      {"a PATCH, closed", L"PATCH", 100, false, false},
      {"a GET, closed", HTTPMethod::GET, 0, false, true},
      {"a PUT, reset", L"PUT", 100, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The second ReadRequest returns after the whole request, body included, so at the close the
    // server has the complete request and could have acted on it.
    TestServer server(FirstConnection([row](ServerConnection& connection) {
      if (connection.ReadRequest() && connection.Write(Reply(200, "first")) &&
          connection.ReadRequest()) {
        row.reset ? connection.Reset() : connection.Close();
      }
    }));
    auto client = ClientFor(server);
    // This first exchange makes the connection a kept one. On a fresh connection the client would
    // have no reason to try again.
    EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("first", 6));
    HTTPRequestMessage request(row.method, L"/second");
    const std::string body(row.bodySize, 'b');
    // The GET row has size 0 and must not get content at all, not even empty content.
    if (!body.empty()) {
      request.SetContent(body.data(), static_cast<int>(body.size()), MediaType::TextXML);
    }
    HTTPResponseMessage response;
    if (row.sentAgain) {
      response = Send(*client, request);
      EXPECT_EQ(Bytes(response.GetContent()), std::string("ok", 3));
    } else {
      // Catches the exception itself and does not use SendFails, because the cause is needed as
      // well as the code and the message.
      auto e =
          orvtest::CatchPointer<GenericException>([&] { client->SendRequest(response, request); });
      ASSERT_TRUE(e);
      EXPECT_EQ(e->GetMessageId(), orvan::msg::kSystemError);
      // Tells the caller that the request had left completely, so the server may have run it. The
      // error code alone does not say so: a connection lost in the middle of a response has the
      // same one.
      EXPECT_EQ(e->GetCause(), GenericException::Cause::ClosedAfterSent);
      EXPECT_EQ(e->GetSystemError(), orvplatform::ERROR_INTERNET_CONNECTION_RESET);
      EXPECT_NE(Narrow(e->m_message).find("may have run it"), std::string::npos)
          << Narrow(e->m_message);
    }
    int receipts = 0;
    for (const std::string& received : server.Requests()) {
      // The spaces on both sides match the URI in the request line alone, so the first GET of "/"
      // is not counted.
      receipts += received.find(" /second ") != std::string::npos ? 1 : 0;
    }
    // libcurl has connected anew by the time it would send again; nothing
    // goes out on that connection.
    EXPECT_EQ(receipts, row.sentAgain ? 2 : 1);
    // The client goes on: the next request takes a new connection.
    EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
  }
}

// --- Responses ---

TEST_F(HTTPClientLiveTest, ReturnsStatusAndBodyOfEveryResponse) {
  // A status of 400 or above is a normal result here: the send returns and the caller looks at the
  // status. Exceptions are kept for failures of the transport.
  struct Row {
    const char* name;
    std::string reply;
    int status;
    // Contains the terminator where there is a body, so the length passed is one more than the
    // text: 11 for ten digits.
    std::string content;
    const wchar_t* method = L"GET";
  };
  // The chunked row has chunks of 5, 1 and 5 bytes, "hello", " " and "world". They add up to 11
  // bytes, and the terminator makes 12. The three responses without a body expect no bytes at all.
  // The interim 100 must be skipped: its status is not the one returned.
  const std::vector<Row> rows = {
      {"ten bytes and a terminator", Reply(200, "0123456789"), 200, std::string("0123456789", 11)},
      {"404 with its body", Reply(404, "missing"), 404, std::string("missing", 8)},
      {"500 with its body", Reply(500, "broken"), 500, std::string("broken", 7)},
      {"empty body", Reply(200, ""), 200, ""},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
      {"status without an enumerator", Reply(418, "teapot"), 418, std::string("teapot", 7)},
      {"chunked without Content-Length",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\n\r\n",
       200, std::string("hello world", 12)},
      {"interim 100 before the response", "HTTP/1.1 100 Continue\r\n\r\n" + Reply(200, "after"),
       200, std::string("after", 6)},
      {"HEAD, whose head announces a body that never comes",
       "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 200, "", L"HEAD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestServer server(Answer(row.reply));
    auto client = ClientFor(server);
    // In the HEAD row a client that waited for the announced 1000 bytes would hang until its
    // time-out, and the send would fail.
    HTTPResponseMessage response = Send(*client, HTTPRequestMessage(row.method, L"/"));
    EXPECT_EQ(response.StatusCode(), row.status);
    EXPECT_EQ(Bytes(response.GetContent()), row.content);
    EXPECT_TRUE(response.GetContent().GetContentType().empty());
  }
}

TEST_F(HTTPClientLiveTest, HandsBackTheHeaderLinesOfTheFinalHead) {
  struct Row {
    const char* name;
    std::string reply;
    HTTPHeaderLines headers;
  };
  // Reply puts Content-Length before the extra lines, so it leads each of these lists. The folded
  // row joins its three lines with single spaces, whether a space or a tab began the continuation.
  // In the last encoding row, the single byte FC is not valid UTF-8, so it is read as ISO-8859-1
  // and becomes C3 BC.
  const std::vector<Row> rows = {
      {"in their order, a name twice, white space around values taken off",
       Reply(200, "ok", "Set-Cookie: a=1\r\nX-Empty:\r\nset-cookie:  b=2 \t\r\n"),
       {{"Content-Length", "2"}, {"Set-Cookie", "a=1"}, {"X-Empty", ""}, {"set-cookie", "b=2"}}},
      {"a folded line joins the one before",
       Reply(200, "ok", "X-Folded: one\r\n two\r\n\tthree\r\n"),
       {{"Content-Length", "2"}, {"X-Folded", "one two three"}}},
      {"UTF-8 as it stands, other bytes as ISO-8859-1",
       Reply(200, "ok", "X-UTF8: M\xC3\xBChle\r\nX-Latin1: M\xFChle\r\n"),
       {{"Content-Length", "2"}, {"X-UTF8", "M\xC3\xBChle"}, {"X-Latin1", "M\xC3\xBChle"}}},
      {"not those of an interim head",
       "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n" + Reply(200, "ok", "X-Final: 2\r\n"),
       {{"Content-Length", "2"}, {"X-Final", "2"}}},
      {"nor a chunked body's trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n"
       "X-Trailer: 1\r\n\r\n",
       {{"Transfer-Encoding", "chunked"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestServer server(Answer(row.reply));
    auto client = ClientFor(server);
    const HTTPResponseMessage response = Get(*client);
    // Compares names, values and order exactly. Names keep the server's spelling, and a repeated
    // name stays as two lines.
    EXPECT_EQ(response.GetHeaders(), row.headers);
  }
  // The first line of a name, whatever its case; the next send replaces them.
  TestServer server(Answer(Reply(200, "ok", "Content-Type: text/xml; charset=latin1\r\n")));
  auto client = ClientFor(server);
  HTTPResponseMessage response = Get(*client);
  // An ASSERT, because the next line dereferences the pointer; a name that is absent gives null.
  ASSERT_NE(response.FindHeader("content-TYPE"), nullptr);
  EXPECT_EQ(*response.FindHeader("content-TYPE"), "text/xml; charset=latin1");
  // A name has to match in full; the beginning of one is not enough.
  EXPECT_EQ(response.FindHeader("Content-Typ"), nullptr);
  // Serves as the reference for the last check and shows on the way that copying a response keeps
  // its headers.
  const HTTPResponseMessage copy = response;
  EXPECT_EQ(copy.GetHeaders(), response.GetHeaders());
  // Plants a line that the server did not send, to find out whether the next send clears the list
  // or adds to it.
  response.Headers().emplace_back("X-Left", "over");
  // Reuses the same response object on purpose; a new one would have no old lines to lose.
  client->SendRequest(response, HTTPRequestMessage(HTTPMethod::GET, L"/"));
  EXPECT_EQ(response.GetHeaders(), copy.GetHeaders());
}

TEST_F(HTTPClientLiveTest, HundredMebibyteBodyArrivesWhole) {
  constexpr std::size_t kSize = 100 * 1024 * 1024;
  constexpr std::size_t kPiece = 1024 * 1024;
  // Adds one to the pattern every 4093 bytes, so data shifted by a full 4096-byte block is
  // noticed: byte 0 is 0, byte 4096 is (0 + 1) & 0xFF = 1.
  auto patternByte = [](std::size_t i) { return static_cast<char>((i * 31 + i / 4093) & 0xFF); };
  TestServer server([&](ServerConnection& connection) {
    if (!connection.ReadRequest()) {
      return;
    }
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n";
    if (!connection.Write(head)) {
      return;
    }
    // One buffer is refilled for each of the 100 pieces. The size must stay a multiple of the
    // piece, or the bytes sent would exceed the announced length.
    std::string piece(kPiece, '\0');
    for (std::size_t offset = 0; offset < kSize; offset += kPiece) {
      for (std::size_t j = 0; j < kPiece; ++j) {
        piece[j] = patternByte(offset + j);
      }
      if (!connection.Write(piece)) {
        return;
      }
    }
    // Waits for the client to close, so that the end of this handler does not cut off bytes still
    // on their way.
    connection.WaitForClientClose();
  });
  auto client = ClientFor(server);
  HTTPResponseMessage response = Get(*client);
  // A reference into the response, to avoid a second copy of 100 MiB; the response has to live as
  // long as it is used.
  const std::vector<char>& bytes = response.GetContent().GetContent();
  // The loop below indexes up to the full size, so a shorter body has to stop the test here.
  ASSERT_EQ(bytes.size(), kSize + 1);
  // The size itself stands for "no wrong byte". One check at the end reports the first bad
  // position, where a check for each byte could print millions of failures.
  std::size_t firstWrong = kSize;
  for (std::size_t i = 0; i < kSize && firstWrong == kSize; ++i) {
    if (bytes[i] != patternByte(i)) {
      firstWrong = i;
    }
  }
  EXPECT_EQ(firstWrong, kSize) << "first wrong byte";
  EXPECT_EQ(bytes[kSize], '\0');
}

// --- Failures ---

TEST_F(HTTPClientLiveTest, UnresolvableNameFailsAtTheFirstSend) {
  // Names under .invalid are reserved and do not resolve. Creating the client succeeds all the
  // same, since it connects at the first send.
  auto client = WithTimeouts(HTTPClientFactory::GetHTTPClient(L"no-such-host.invalid", 8080, false),
                             5000, 5000);
  // The second attempt shows that the failure leaves the client usable and is reported in the same
  // way again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Failure failure = GetFails(*client);
    EXPECT_EQ(failure.code, orvplatform::ERROR_INTERNET_NAME_NOT_RESOLVED);
    EXPECT_NE(failure.description.find(L"no-such-host.invalid"), std::wstring::npos);
  }
}

TEST_F(HTTPClientLiveTest, ClosedPortFailsAndTheClientConnectsOnceItOpens) {
  int port;
  {
    // This server is there to obtain a free port. Its destruction at the end of the block closes
    // the port, which makes it known and unused.
    TestServer probe(Answer(Reply(200, "")));
    port = probe.Port();
  }
  auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", port, false);
  const Failure failure = GetFails(*client);
  EXPECT_EQ(failure.code, orvplatform::ERROR_INTERNET_CANNOT_CONNECT);
  // The detail has to name the port that was tried, so that a user can tell a wrong setting from a
  // server that is down.
  EXPECT_NE(failure.description.find(L"port " + std::to_wstring(port)), std::wstring::npos)
      << Narrow(failure.description);

  // Takes the same port again, and the same client must reach it: the earlier refusal is not
  // remembered.
  TestServer server(Answer(Reply(200, "up")), nullptr, port);
  EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("up", 3));
}

TEST_F(HTTPClientLiveTest, ConnectionLostMidBodyKeepsWhatArrived) {
  struct Row {
    const char* name;
    bool reset;
  };
  const std::string half(500, 'a');
  for (const Row& row : {Row{"closed", false}, Row{"reset", true}}) {
    SCOPED_TRACE(row.name);
    // Captures by reference are fine here, since half and row both outlive the server of this
    // round.
    TestServer server(FirstConnection([&](ServerConnection& connection) {
      if (connection.ReadRequest() &&
          connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + half)) {
        // Let the bytes reach the client before the connection goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Either way 500 of the announced 1000 bytes are missing, and both rows must end in the
        // same error code.
        row.reset ? connection.Reset() : connection.Close();
      }
    }));
    auto client = ClientFor(server);
    HTTPResponseMessage response;
    const Failure failure = SendFails(*client, HTTPRequestMessage(HTTPMethod::GET, L"/"), response);
    EXPECT_EQ(failure.code, orvplatform::ERROR_INTERNET_CONNECTION_RESET);
    // The status, the bytes read so far, and the zero byte of the last
    // resize; no terminator is written.
    EXPECT_EQ(response.StatusCode(), 200);
    // That is 501 bytes. The size of the content therefore does not show how much the server sent;
    // after a failure the last byte is not part of the body.
    EXPECT_EQ(Bytes(response.GetContent()), half + std::string(1, '\0'));
    EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
  }
}

// 268435456 is 256 * 1024 * 1024. The content must grow with what arrives and not with this
// number, which the expected size of 4 for "abc" confirms.
TEST_F(HTTPClientLiveTest, AnnouncedLengthFarBeyondWhatArrivesIsNoFault) {
  // The head's length is the server's word only. A length beyond the
  // response size limit is refused at once (see the hostile server test);
  // one just within it must not fault when three bytes come.
  TestServer server(FirstConnection([](ServerConnection& connection) {
    if (connection.ReadRequest() &&
        connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 268435456\r\n\r\nabc")) {
      // Leaves time for the three bytes to be read before the end of the connection is seen.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      connection.Close();
    }
  }));
  auto client = ClientFor(server);
  HTTPResponseMessage response;
  const Failure failure = SendFails(*client, HTTPRequestMessage(HTTPMethod::GET, L"/"), response);
  EXPECT_EQ(failure.code, orvplatform::ERROR_INTERNET_CONNECTION_RESET);
  EXPECT_EQ(Bytes(response.GetContent()), std::string("abc", 4));
  EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
}

TEST_F(HTTPClientLiveTest, SilentServerTimesOut) {
  TestServer server(FirstConnection([](ServerConnection& connection) {
    connection.ReadRequest();
    // Sends nothing but keeps the connection open, so that the idle time-out ends the wait and not
    // a close.
    connection.WaitForClientClose();
  }));
  // The idle limit is much shorter than the connect limit, so the "300 ms" in the detail shows
  // which of the two ran out.
  auto client = WithTimeouts(ClientFor(server), 2000, 300);
  HTTPResponseMessage response;
  const Failure failure = SendFails(*client, HTTPRequestMessage(HTTPMethod::GET, L"/"), response);
  EXPECT_EQ(failure.code, orvplatform::ERROR_INTERNET_TIMEOUT);
  EXPECT_NE(failure.description.find(L"300 ms"), std::wstring::npos) << Narrow(failure.description);
  // No head arrived, so nothing may look like a response, not even an empty content.
  EXPECT_FALSE(response.HasContent());
  // The timed-out connection is given up. A late answer on it could otherwise be taken for the
  // answer to this request.
  EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
}

TEST_F(HTTPClientLiveTest, SilentAfterTheHeadTimesOutWhileReading) {
  TestServer server(FirstConnection([](ServerConnection& connection) {
    if (connection.ReadRequest() &&
        connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")) {
      // Seven of the ten bytes stay out while the connection remains open, so the time-out strikes
      // in the body and not before the head as in the test above.
      connection.WaitForClientClose();
    }
  }));
  auto client = WithTimeouts(ClientFor(server), 2000, 300);
  HTTPResponseMessage response;
  const Failure failure = SendFails(*client, HTTPRequestMessage(HTTPMethod::GET, L"/"), response);
  EXPECT_EQ(failure.code, orvplatform::ERROR_INTERNET_TIMEOUT);
  // The bytes that came before the silence are kept, followed by one zero byte.
  EXPECT_EQ(Bytes(response.GetContent()), std::string("abc", 4));
  EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
}

TEST_F(HTTPClientLiveTest, AnswerThatIsNoHTTPFails) {
  // The first answer has no status line at all; the second starts like one, but its status is not
  // a number. Both must be refused with the same code.
  for (const char* answer : {"hello there\r\n\r\n", "HTTP/1.1 abc\r\n\r\n"}) {
    SCOPED_TRACE(answer);
    TestServer server(FirstConnection([answer](ServerConnection& connection) {
      if (connection.ReadRequest() && connection.Write(answer)) {
        connection.Close();
      }
    }));
    auto client = ClientFor(server);
    EXPECT_EQ(GetFails(*client).code, orvplatform::ERROR_HTTP_INVALID_SERVER_RESPONSE);
    // The connection with the bad answer is not used again; this request gets the server's second
    // one.
    EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
  }
}

TEST_F(HTTPClientLiveTest, PreconfiguredProxyComesFromTheEnvironment) {
  // An ordinary test server plays the proxy: it answers the request itself and records how it was
  // addressed.
  TestServer proxy(Answer(Reply(200, "via proxy")));
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
  unsetenv("no_proxy");
  // The host does not resolve, so an answer can only come by way of the proxy, which is also left
  // to deal with the name.
  auto client = HTTPClientFactory::GetHTTPClient(L"origin.invalid", 8080, false);
  // The variables are read during this send, so they must still be set here and may be taken back
  // right after.
  const HTTPResponseMessage response = Get(*client, L"/through");
  // The environment is put back before the checks, because the ASSERT below can leave the test and
  // later tests rely on having no proxy.
  unsetenv("http_proxy");
  setenv("no_proxy", "*", 1);
  EXPECT_EQ(Bytes(response.GetContent()), std::string("via proxy", 10));
  const std::vector<std::string> requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1U);
  // A proxy gets the absolute URL in the request line, where a server gets just the path.
  EXPECT_EQ(requests[0].rfind("GET http://origin.invalid:8080/through HTTP/1.1\r\n", 0), 0U)
      << requests[0];
}

TEST_F(HTTPClientLiveTest, ProxyVariablesChooseAsLibcurlWould) {
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;  // "P": the proxy's URL
    bool viaProxy;
  };
  // A server's address on the exception list beats any proxy variable. An empty http_proxy does
  // not switch the proxy off: the search goes on to all_proxy. Variables for https have no effect,
  // since the client is a plain one.
  const std::vector<Row> rows = {
      {"http_proxy", {{"http_proxy", "P"}}, true},
      {"all_proxy", {{"all_proxy", "P"}}, true},
      {"ALL_PROXY", {{"ALL_PROXY", "P"}}, true},
      {"an empty http_proxy counts as none", {{"http_proxy", ""}, {"all_proxy", "P"}}, true},
      {"never HTTP_PROXY", {{"HTTP_PROXY", "P"}}, false},
      {"https_proxy is for https", {{"https_proxy", "P"}, {"HTTPS_PROXY", "P"}}, false},
      {"no_proxy names the host", {{"http_proxy", "P"}, {"no_proxy", "127.0.0.1"}}, false},
      {"NO_PROXY names the host", {{"all_proxy", "P"}, {"NO_PROXY", "127.0.0.1"}}, false},
      {"no_proxy names another host", {{"http_proxy", "P"}, {"no_proxy", "example.invalid"}}, true},
  };
  // All the variables that could take part. Each row starts with none of them set, so neither the
  // row before nor the machine's own environment can decide the result.
  const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                               "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  TestServer proxy(Answer(Reply(200, "via proxy")));
  TestServer origin(Answer(Reply(200, "origin")));
  const std::string proxyURL = "http://127.0.0.1:" + std::to_string(proxy.Port());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* name : names) {
      unsetenv(name);
    }
    for (const auto& [name, value] : row.variables) {
      // "P" stands in because the proxy's port is known only at run time. setenv copies the value,
      // so the string need not last.
      setenv(name, std::string(value) == "P" ? proxyURL.c_str() : value, 1);
    }
    // A new client for each row, since a client keeps the proxy choice it made when it first
    // connected.
    auto client = ClientFor(origin);
    const HTTPResponseMessage response = Get(*client, L"/chosen");
    EXPECT_EQ(Bytes(response.GetContent()),
              row.viaProxy ? std::string("via proxy", 10) : std::string("origin", 7));
  }
  for (const char* name : names) {
    unsetenv(name);
  }
  // Brings back the state that the suite's setup made; the loop above removed no_proxy with the
  // others.
  setenv("no_proxy", "*", 1);
}

TEST_F(HTTPClientLiveTest, ProxyVariablesAreReadWhenTheClientFirstConnects) {
  TestServer proxy(Answer(Reply(200, "via proxy")));
  TestServer origin(Answer(Reply(200, "origin")));
  unsetenv("no_proxy");
  // Set before the first send of the client below, which is the moment that counts.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
  auto client = ClientFor(origin);
  EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("via proxy", 10));
  unsetenv("http_proxy");
  // The client keeps what it read; a client made now reads the change.
  EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("via proxy", 10));
  // The temporary client lives to the end of the statement, long enough for the response to be
  // compared.
  EXPECT_EQ(Bytes(Get(*ClientFor(origin)).GetContent()), std::string("origin", 7));
  setenv("no_proxy", "*", 1);
}

// --- Text that would break the request ---

TEST_F(HTTPClientLiveTest, RefusesTextThatWouldBreakTheRequestBeforeSendingIt) {
  using Build = std::function<void(IHTTPClient&, HTTPRequestMessage&)>;
  struct Row {
    const char* name;
    std::wstring method;
    std::wstring uri;
    // Applied after the client and the request exist, for faults that method and URI cannot
    // express.
    Build build;
    orvplatform::DWORD code;
  };
  const auto noChange = [](IHTTPClient&, HTTPRequestMessage&) {};
  // Returns a function that holds its own copy of the value, because it runs after this call has
  // ended. The name stays a pointer, which is fine for the literals used here.
  const auto header = [](const wchar_t* name, std::wstring value) {
    return [name, value](IHTTPClient&, HTTPRequestMessage& r) { r.Headers()[name] = value; };
  };
  const orvplatform::DWORD invalid = orvplatform::ERROR_INVALID_PARAMETER;
  // Texts with a zero character are built with an explicit length; from the bare literal the
  // string would end at the zero and the row would test nothing. A CR LF in a value would start a
  // line of its own: "v\r\nX-Injected: 1" would become two headers. A space in the URI is the one
  // case with the code for a bad URL.
  const std::vector<Row> rows = {
      {"method with a space", L"GE T", L"/", noChange, invalid},
      {"method with CR LF", L"GET / HTTP/1.1\r\nX:", L"/", noChange, invalid},
      {"method with NUL", std::wstring(L"GET\0X", 5), L"/", noChange, invalid},
      {"empty method", L"", L"/", noChange, invalid},
      {"URI with CR LF", L"GET", L"/a HTTP/1.1\r\nX-Injected: 1\r\n", noChange, invalid},
      {"URI with NUL", L"GET", std::wstring(L"/a\0b", 4), noChange, invalid},
      {"URI with a space", L"GET", L"/a b", noChange, orvplatform::ERROR_INTERNET_INVALID_URL},
      {"header name with a colon", L"GET", L"/", header(L"A:B", L"v"), invalid},
      {"header name with a space", L"GET", L"/", header(L"A B", L"v"), invalid},
      {"header name with LF", L"GET", L"/", header(L"A\nB", L"v"), invalid},
      {"empty header name", L"GET", L"/", header(L"", L"v"), invalid},
      {"header value with CR LF", L"GET", L"/", header(L"X", L"v\r\nX-Injected: 1"), invalid},
      {"header value with a lone LF", L"GET", L"/", header(L"X", L"v\nX-Injected: 1"), invalid},
      {"header value with NUL", L"GET", L"/", header(L"X", std::wstring(L"v\0w", 3)), invalid},
      {"Accept with CR LF", L"GET", L"/", header(L"Accept", L"text/*\r\nX-Injected: 1"), invalid},
      {"session token with CR LF", L"GET", L"/",
       [](IHTTPClient& c, HTTPRequestMessage&) {
         // Mode 1 is needed for the token to be used at all; in other modes no Authorization goes
         // out and there would be nothing to refuse.
         c.SetCredentials(nullptr, nullptr, 1);
         c.SetSessionToken(L"t\r\nX-Injected: 1");
       },
       invalid},
      {"media type with CR LF", L"POST", L"/",
       [](IHTTPClient&, HTTPRequestMessage& r) { r.SetContent("x", 1, L"text/xml\r\nX: 1"); },
       invalid},
  };
  TestServer server(Answer(Reply(200, "ok")));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto client = ClientFor(server);
    HTTPRequestMessage request(row.method, row.uri);
    row.build(*client, request);
    // Counted anew for each row, because each row ends with a request that does reach the server.
    const std::size_t before = server.Requests().size();
    HTTPResponseMessage response;
    const Failure failure = SendFails(*client, request, response);
    EXPECT_EQ(failure.code, row.code) << Narrow(failure.description);
    EXPECT_EQ(server.Requests().size(), before) << "something reached the server";
    // Removes the bad token, which belongs to the client and not to the request; the next send
    // would otherwise be refused as well. For the other rows this changes nothing.
    client->SetSessionToken(nullptr);
    // Shows that a refusal leaves the client in order.
    EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("ok", 3));
  }
}

// --- The factory ---

TEST_F(HTTPClientLiveTest, FactoryOverloadsChoosePortAndScheme) {
  // The failure's detail names where the client went; a name that does not
  // resolve keeps the network out of it.
  using Make = std::function<std::unique_ptr<IHTTPClient>(const wchar_t*)>;
  struct Row {
    const char* name;
    // Wraps each overload in a function of the same type, so that one loop can call them all with
    // the same name.
    Make make;
    const wchar_t* target;
  };
  // A call with a bool picks port 443 for both values; the bool decides on TLS alone. The port is
  // cut to 16 bits: 65536 + 81 = 65617 leaves 81.
  const std::vector<Row> rows = {
      {"name only", [](const wchar_t* n) { return HTTPClientFactory::GetHTTPClient(n); },
       L"port 80)"},
      {"secure false", [](const wchar_t* n) { return HTTPClientFactory::GetHTTPClient(n, false); },
       L"port 443)"},
      {"secure true", [](const wchar_t* n) { return HTTPClientFactory::GetHTTPClient(n, true); },
       L"port 443, TLS)"},
      {"port and TLS",
       [](const wchar_t* n) { return HTTPClientFactory::GetHTTPClient(n, 8080, true); },
       L"port 8080, TLS)"},
      {"low 16 bits of the port",
       [](const wchar_t* n) { return HTTPClientFactory::GetHTTPClient(n, 65536 + 81, false); },
       L"port 81)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto client = WithTimeouts(row.make(L"factory.invalid"), 5000, 5000);
    const Failure failure = GetFails(*client);
    // The closing bracket in the target ends the number, so "port 80)" does not match "port 8080,
    // TLS)", and "port 443)" does not match the TLS form.
    EXPECT_NE(failure.description.find(std::wstring(L"host factory.invalid, ") + row.target),
              std::wstring::npos)
        << Narrow(failure.description);
  }
}

TEST_F(HTTPClientLiveTest, ServerNameIsAHostNotAURL) {
  TestServer server(Answer(Reply(200, "ok")));
  const std::wstring port = std::to_wstring(server.Port());
  // Each name but the empty one contains the address of a running server. A client that took the
  // name apart like a URL would connect to it and the test would notice.
  for (const std::wstring& name : {L"127.0.0.1:" + port, L"http://127.0.0.1:" + port,
                                   std::wstring(L"127.0.0.1/path"), std::wstring()}) {
    SCOPED_TRACE(Narrow(name));
    // Gets the server's real port, so that no failure can come from a closed port.
    auto client = WithTimeouts(HTTPClientFactory::GetHTTPClient(name.c_str(), server.Port(), false),
                               5000, 5000);
    EXPECT_EQ(GetFails(*client).code, orvplatform::ERROR_INTERNET_NAME_NOT_RESOLVED);
  }
  // An IPv6 address is an address, not a name with a port: it is reached
  // (here nothing listens on it) rather than refused.
  auto client =
      WithTimeouts(HTTPClientFactory::GetHTTPClient(L"::1", server.Port(), false), 5000, 5000);
  // The code for a refused connection shows that the text was taken as an address; treated as a
  // name, it would have failed like those above.
  EXPECT_EQ(GetFails(*client).code, orvplatform::ERROR_INTERNET_CANNOT_CONNECT);
  // Written like one, but no address: the URL made of it is malformed.
  client =
      WithTimeouts(HTTPClientFactory::GetHTTPClient(L"1::2::3", server.Port(), false), 5000, 5000);
  EXPECT_EQ(GetFails(*client).code, orvplatform::ERROR_INTERNET_INVALID_URL);
  // Covers all the names in this test: not one attempt got as far as the server.
  EXPECT_EQ(server.ConnectionsAccepted(), 0);
}

// --- TLS ---

class HTTPClientTlsTest : public HTTPClientLiveTest {
 protected:
  // A static function of this name hides the one of the base class, so the base's setup of signals
  // and proxies has to be called here.
  static void SetUpTestSuite() {
    HTTPClientLiveTest::SetUpTestSuite();
    // Made once for the whole suite, because creating the certificates runs an outside command.
    // The servers get pointers into this object, so it must outlive them.
    s_certificates = new orvtest::TestCertificates();
  }
  static void TearDownTestSuite() {
    delete s_certificates;
    // Leaves no dangling pointer behind if the suite is run again in the same process.
    s_certificates = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with missing
    // certificates.
    ASSERT_TRUE(s_certificates->Ok()) << "the openssl command could not make the test CA";
    // How a user points a program at another trust store.
    setenv("SSL_CERT_FILE", s_certificates->CaFile().c_str(), 1);
  }
  void TearDown() override {
    // Takes the test CA away again, so that tests outside this suite do not run with it as their
    // trust store.
    unsetenv("SSL_CERT_FILE");
    HTTPClientLiveTest::TearDown();
  }

  static orvtest::TestCertificates* s_certificates;
};

orvtest::TestCertificates* HTTPClientTlsTest::s_certificates = nullptr;

TEST_F(HTTPClientTlsTest, TenRequestsOverOneVerifiedConnection) {
  TestServer server(Answer(Reply(200, "secret")), &s_certificates->Trusted());
  // The certificate has to match the name and the address, since the client checks the host as it
  // was given.
  for (const wchar_t* host : {L"localhost", L"127.0.0.1"}) {
    auto client = ClientFor(server, host, true);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("secret", 7));
    }
  }
  // Twenty requests over two connections, one for each client: the handshake is not repeated
  // between requests.
  EXPECT_EQ(server.ConnectionsAccepted(), 2);
}

TEST_F(HTTPClientTlsTest, UntrustedCertificateFailsAndTheClientRecovers) {
  int port;
  std::unique_ptr<IHTTPClient> client;
  {
    // Lives in a block of its own so that its port is free again for the second server.
    TestServer rogue(Answer(Reply(200, "rogue")), &s_certificates->Untrusted());
    port = rogue.Port();
    client = HTTPClientFactory::GetHTTPClient(L"localhost", port, true);
    const Failure failure = GetFails(*client);
    EXPECT_EQ(failure.code, orvplatform::ERROR_INTERNET_INVALID_CA) << Narrow(failure.description);
    EXPECT_NE(failure.description.find(L"certificate"), std::wstring::npos)
        << Narrow(failure.description);
    // The check of the certificate comes before the request, so the server must not have seen any
    // of it.
    EXPECT_TRUE(rogue.Requests().empty());
  }
  // The same client at the same port now meets a certificate it can verify. The earlier refusal
  // must not stick.
  TestServer trusted(Answer(Reply(200, "fine")), &s_certificates->Trusted(), port);
  EXPECT_EQ(Bytes(Get(*client).GetContent()), std::string("fine", 5));
}

TEST_F(HTTPClientTlsTest, PlainServerBehindASecureClientFails) {
  TestServer server([](ServerConnection& connection) {
    // Answers the TLS hello in plain text.
    connection.Write(Reply(400, "plain"));
    // Holds the connection open, so that the failure comes from the plain text itself and not from
    // a close.
    connection.WaitForClientClose();
  });
  auto client = ClientFor(server, L"localhost", true);
  const Failure failure = GetFails(*client);
  // Differs from the code for an untrusted certificate: here the handshake broke down before there
  // was a certificate to judge.
  EXPECT_EQ(failure.code, orvplatform::ERROR_INTERNET_SECURITY_CHANNEL_ERROR)
      << Narrow(failure.description);
}

TEST_F(HTTPClientTlsTest, FactoryOverloadsReachTheWellKnownPorts) {
  // Binding ports below 1024 needs privileges; elsewhere the factory's ports
  // are shown by FactoryOverloadsChoosePortAndScheme alone.
  std::unique_ptr<TestServer> server;
  // Starts a server on a fixed port and tells whether that worked.
  const auto listen = [&](int port, const orvtest::TlsIdentity* tls, const char* answer) {
    // The old server has to go first, because the port it holds may be the one wanted next, as
    // with the two uses of 443 below.
    server.reset();
    try {
      // The constructor throws if it cannot have the port; server then stays null and the caller
      // sees false.
      server = std::make_unique<TestServer>(Answer(Reply(200, answer)), tls, port);
    } catch (const std::runtime_error&) {
    }
    return server != nullptr;
  };
  if (!listen(80, nullptr, "plain 80")) {
    GTEST_SKIP() << "port 80 cannot be bound here";
  }
  EXPECT_EQ(Bytes(Get(*HTTPClientFactory::GetHTTPClient(L"127.0.0.1")).GetContent()),
            std::string("plain 80", 9));
  // Skipping here still leaves the check of port 80 done.
  if (!listen(443, nullptr, "plain 443")) {
    GTEST_SKIP() << "port 443 cannot be bound here";
  }
  // Explicitly not secure and still on 443, so a plain server has to listen there.
  EXPECT_EQ(Bytes(Get(*HTTPClientFactory::GetHTTPClient(L"127.0.0.1", false)).GetContent()),
            std::string("plain 443", 10));
  // An ASSERT and not a skip: the port could be bound a moment ago, so failing now would be a real
  // fault.
  ASSERT_TRUE(listen(443, &s_certificates->Trusted(), "tls 443"));
  // Uses the name localhost and TLS, with the port left to the factory.
  EXPECT_EQ(Bytes(Get(*HTTPClientFactory::GetHTTPClient(L"localhost", true)).GetContent()),
            std::string("tls 443", 8));
}

}  // namespace
