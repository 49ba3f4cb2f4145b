// The SCGI client against servers of the tests' own on 127.0.0.1: the
// request it sends, the responses it takes, and a table of servers that
// misbehave on purpose, each of which must end the call with its bound's or
// its framing's message and cause, and leave the client usable.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "TestServer.h"
#include "errors/GenericException.h"
#include "errors/MessageIds.h"
#include "http/HTTPClientSettings.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "platform/SCGIExchange.h"
#include "platform/SystemError.h"
#include "xmlrpc/XMLRPCBatch.h"
#include "xmlrpc/XMLRPCClient.h"

namespace {

using namespace Orv_Net_HTTP;
using orvplatform::DWORD;
using orvtest::ServerConnection;
using orvtest::TestServer;
using std::chrono::milliseconds;
using Cause = GenericException::Cause;

// Reads one SCGI request: the netstring's bytes (without length, ":" and
// ",") into head, then CONTENT_LENGTH bytes of body. False when the client
// went away.
bool ReadSCGIRequest(ServerConnection& connection, std::string& head, std::string& body) {
  std::string length;
  std::string byte;
  while (connection.ReadBytes(1, byte) && byte != ":") {
    length += byte;
    // A ninth byte without ":" ends the read, so a client that never sends the colon can't hold
    // the loop, and std::stoul below gets at most eight characters.
    if (length.size() > 8) {
      return false;
    }
  }
  // The extra byte is the netstring's closing comma, read together with the head: for "70:" this
  // asks for 71 bytes. An empty length means that the client closed at once or sent ":" first.
  if (length.empty() || !connection.ReadBytes(std::stoul(length) + 1, head)) {
    return false;
  }
  head.pop_back();  // the ","
  // The count of 15 takes in the NUL after the 14 letters, which the one-argument constructor
  // would drop. The comparison thus matches the whole name with its terminator, and only as the
  // first header.
  const std::string kName("CONTENT_LENGTH", 15);
  if (head.compare(0, kName.size(), kName) != 0) {
    return false;
  }
  // std::stoul stops at the NUL that ends the value, so the headers after it don't disturb the
  // number: "13", NUL, "SCGI" gives 13.
  const std::size_t count = std::stoul(head.substr(kName.size()));
  return count == 0 || connection.ReadBytes(count, body);
}

// A handler that reads the request and then does what the row says.
TestServer::Handler Answering(std::function<void(ServerConnection&)> answer) {
  // The lambda holds its own copy of answer, since the server calls it after this function has
  // returned. When answer returns, the handler ends and the connection closes, which is how the
  // rows without a Content-Length end their body.
  return [answer](ServerConnection& connection) {
    std::string head;
    std::string body;
    if (ReadSCGIRequest(connection, head, body)) {
      answer(connection);
    }
  };
}

std::unique_ptr<IHTTPClient> ClientFor(const TestServer& server, const std::string& path = "") {
  return HTTPClientFactory::FromURL(
      ("scgi://127.0.0.1:" + std::to_string(server.Port()) + path).c_str());
}

HTTPRequestMessage Call(const std::string& body = "<methodCall/>") {
  HTTPRequestMessage request(HTTPMethod::POST, L"/RPC2");
  // The byte count passed here is what the client must announce as CONTENT_LENGTH; the default
  // body "<methodCall/>" makes it 13.
  request.SetContent(body.data(), static_cast<int>(body.size()), L"text/xml");
  return request;
}

std::string BodyOf(HTTPResponseMessage& response) {
  const std::vector<char>& bytes = response.GetContent().GetContent();
  // The content buffer carries one byte more than the body, dropped here. The check for an empty
  // vector comes first because size() - 1 would wrap around on it.
  return bytes.empty() ? std::string() : std::string(bytes.data(), bytes.size() - 1);
}

TEST(SCGIClientTest, SendsTheNetstringHeadThenTheBody) {
  std::string head;
  std::string body;
  // The handler fills head and body by reference before it writes its reply. The test reads them
  // only after SendRequest has returned, so the reply is what puts the two in order.
  TestServer server([&](ServerConnection& connection) {
    if (ReadSCGIRequest(connection, head, body)) {
      connection.Write("Status: 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2\r\n\r\nok");
    }
  });
  auto client = ClientFor(server);
  client->SetCredentials(std::string("user"), std::string("secret"), 1);
  HTTPResponseMessage response;
  client->SendRequest(response, Call("<methodCall/>"));
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside each literal; as plain C strings they would end before it.
  // The comparison covers the whole head, so it also fixes the order of the pairs, with
  // CONTENT_LENGTH first. The last pair results from the SetCredentials call above.
  const std::string expected =
      "CONTENT_LENGTH\0"s
      "13\0"s
      "SCGI\0"s
      "1\0"s
      "REQUEST_METHOD\0"s
      "POST\0"s
      "REQUEST_URI\0"s
      "/RPC2\0"s
      "CONTENT_TYPE\0"s
      "text/xml\0"s
      "HTTP_USER_AGENT\0"s
      "Orvan HTTP\0"s
      "HTTP_AUTHORIZATION\0"s
      "Basic dXNlcjpzZWNyZXQ=\0"s;
  EXPECT_EQ(head, expected);
  EXPECT_EQ(body, "<methodCall/>");
  EXPECT_EQ(static_cast<int>(response.StatusCode()), 200);
  EXPECT_EQ(BodyOf(response), "ok");
  // The lookup uses lower case although the server wrote "Content-Type", so it must not depend on
  // case. The ASSERT guards the dereference on the next line.
  ASSERT_NE(response.FindHeader("content-type"), nullptr);
  EXPECT_EQ(*response.FindHeader("content-type"), "text/xml");
}

TEST(SCGIClientTest, TakesTheResponseHeadsThatServersWrite) {
  struct Case {
    const char* name;
    std::string reply;
    int status;
    std::string body;
  };
  // A head without a Status counts as 200. A body without a Content-Length runs until the handler
  // returns and the connection closes. With a length of 2, "okMORE" yields "ok" and the other four
  // bytes never reach the caller.
  const Case cases[] = {
      {"no Status, the body up to the close", "Content-Type: text/xml\r\n\r\n<x/>", 200, "<x/>"},
      {"Status and bare LF line ends", "Status: 404 Not Found\nContent-Length: 3\n\nnot", 404,
       "not"},
      {"an HTTP status line", "HTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nc", 201, "c"},
      {"two lengths that agree; what follows the body is left",
       "Content-Length: 2\r\nContent-Length: 2\r\n\r\nokMORE", 200, "ok"},
      {"an empty body", "Status: 204 No Content\r\n\r\n", 204, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(Answering([&](ServerConnection& connection) { connection.Write(c.reply); }));
    HTTPResponseMessage response;
    // The client is a temporary that is gone at the end of this statement, while the response is
    // read afterwards. The response therefore can't depend on a living client for its body.
    ClientFor(server)->SendRequest(response, Call());
    EXPECT_EQ(static_cast<int>(response.StatusCode()), c.status);
    EXPECT_EQ(BodyOf(response), c.body);
  }
}

// What a misbehaving server does once it has read the request, the
// settings that bound it, and what the call must end in.
struct Row {
  const char* name;
  // Runs for the first request of a row only; later ones get a normal answer from the test's own
  // handler.
  std::function<void(ServerConnection&)> answer;
  // Changes a fresh HTTPClientSettings, so a row states just the values that it needs to differ
  // from the defaults.
  std::function<void(HTTPClientSettings&)> bound;
  DWORD code;
  Cause cause;
  // The host and port are checked apart from this, since the port is known only once the row's
  // server runs.
  std::string detail;  // a part of the message, in English
};

void Drip(ServerConnection& connection, std::string_view head, milliseconds every) {
  if (!connection.Write(head)) {
    return;
  }
  // 400 bytes at 20 ms apiece last at least 8 seconds, far beyond the bounds of 300 and 400 ms
  // under test. A write that fails, once the client has closed, ends the loop early.
  for (int i = 0; i < 400 && connection.Write("x"); ++i) {
    std::this_thread::sleep_for(every);
  }
}

TEST(SCGIClientTest, MisbehavingServersEndTheCallWithTheirBoundsMessage) {
  // The filler line is 10 + 204800 + 2 = 204812 bytes, more than the 196608 that a head may have.
  // No blank line follows it, so the client has to stop on the size and can't wait for the head's
  // end.
  const std::string longHead = "X-Filler: " + std::string(200 * 1024, 'a') + "\r\n";
  // For the rows about framing and early closes, which must fail under the default settings.
  const auto keep = [](HTTPClientSettings&) {};
  // A byte every 20 ms after the head: never silent, far below any rate.
  const auto drip = [](ServerConnection& connection) {
    // Without a Content-Length the body lasts until the close, so the dripped bytes all count as
    // body and the response never completes by itself.
    Drip(connection, "Status: 200 OK\r\n\r\n", milliseconds(20));
  };
  // Rows that set a bound expect its number back in the message; framing rows expect the offending
  // text quoted, with a space written as %20. Where two lengths disagree, the later one is quoted:
  // after 2 and then 3, the message shows "3".
  const Row rows[] = {
      {"an endless body",
       [](ServerConnection& connection) {
         if (connection.Write("Status: 200 OK\r\n\r\n")) {
           const std::string chunk(64 * 1024, 'x');
           // 64 chunks of 64 KiB make 4 MiB, four times the limit of 1 << 20 = 1048576 bytes. The
           // loop stops at the first failed write, when the client has hung up.
           for (int i = 0; i < 64 && connection.Write(chunk); ++i) {
           }
         }
       },
       [](HTTPClientSettings& s) { s.responseLimit = 1 << 20; },
       orvplatform::ERROR_HTTP_RESPONSE_TOO_LARGE, Cause::ResponseLimit,
       "the body goes on past the limit of 1048576 bytes"},
      {"a length above the limit",
       [](ServerConnection& connection) { connection.Write("Content-Length: 5000\r\n\r\nx"); },
       [](HTTPClientSettings& s) { s.responseLimit = 4096; },
       orvplatform::ERROR_HTTP_RESPONSE_TOO_LARGE, Cause::ResponseLimit,
       "the head announces a body of 5000 bytes, more than the limit of 4096 bytes"},
      {"dripping a byte now and then", drip,
       [](HTTPClientSettings& s) {
         // At one byte every 20 ms about 15 bytes move in a window of 300 ms, far fewer than 4096,
         // though the line is never silent long enough to look idle.
         s.leastRateBytes = 4096;
         s.leastRateWindow = milliseconds(300);
       },
       orvplatform::ERROR_INTERNET_TIMEOUT, Cause::LeastRate,
       "fewer than 4096 bytes moved in 300 ms"},
      {"dripping past the total time-out", drip,
       [](HTTPClientSettings& s) {
         // With a least rate of 0 bytes no window can fall short, so the slow drip is left for the
         // total time-out to end.
         s.leastRateBytes = 0;
         s.totalTimeout = milliseconds(400);
       },
       orvplatform::ERROR_INTERNET_TIMEOUT, Cause::TotalTimeout,
       "longer than the total time-out of 400 ms"},
      {"silence after the head",
       [](ServerConnection& connection) {
         // Sends 3 of the 10 announced bytes and then keeps the connection open. If the handler
         // returned instead, the client would see a close in mid-body, which is the Reset row
         // further down.
         if (connection.Write("Content-Length: 10\r\n\r\nabc")) {
           connection.WaitForClientClose();
         }
       },
       [](HTTPClientSettings& s) { s.idleTimeout = milliseconds(300); },
       orvplatform::ERROR_INTERNET_TIMEOUT, Cause::IdleTimeout, "for 300 ms, the idle time-out"},
      {"a head that is too long",
       [&](ServerConnection& connection) { connection.Write("Status: 200 OK\r\n" + longHead); },
       keep, orvplatform::ERROR_HTTP_HEADER_SIZE_OVERFLOW, Cause::Protocol,
       "the SCGI response head is longer than 196608 bytes"},
      {"lengths that disagree",
       [](ServerConnection& connection) {
         connection.Write("Content-Length: 2\r\nContent-Length: 3\r\n\r\nokk");
       },
       keep, orvplatform::ERROR_HTTP_INVALID_SERVER_RESPONSE, Cause::Protocol,
       "a Content-Length that is no number or disagrees with another: \"3\""},
      {"a length that is no number",
       [](ServerConnection& connection) { connection.Write("Content-Length: -1\r\n\r\n"); }, keep,
       orvplatform::ERROR_HTTP_INVALID_SERVER_RESPONSE, Cause::Protocol,
       "disagrees with another: \"-1\""},
      {"a Status that is no status code",
       [](ServerConnection& connection) { connection.Write("Status: OK\r\n\r\n"); }, keep,
       orvplatform::ERROR_HTTP_INVALID_SERVER_RESPONSE, Cause::Protocol,
       "Status is no status code: \"OK\""},
      {"a head line that is no header",
       [](ServerConnection& connection) { connection.Write("<?xml version=\"1.0\"?>\r\n\r\n"); },
       keep, orvplatform::ERROR_HTTP_INVALID_SERVER_RESPONSE, Cause::Protocol,
       "a line that is no header: \"<?xml%20version=\"1.0\"?>\""},
      {"a close mid-body",
       [](ServerConnection& connection) { connection.Write("Content-Length: 10\r\n\r\nabc"); },
       keep, orvplatform::ERROR_INTERNET_CONNECTION_RESET, Cause::Reset,
       "closed the connection after 3 of the 10 body bytes"},
      {"a close in the head",
       [](ServerConnection& connection) { connection.Write("Status: 200 OK\r\n"); }, keep,
       orvplatform::ERROR_INTERNET_CONNECTION_RESET, Cause::Reset,
       "closed the connection before the response head ended"},
      {"a close with no answer", [](ServerConnection&) {}, keep,
       orvplatform::ERROR_INTERNET_CONNECTION_RESET, Cause::Reset,
       "before the response head ended"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One server plays both parts. exchange(false) returns true for the first request, which gets
    // the row's misbehaviour, and false from then on. It is atomic because handlers run outside
    // the test's thread.
    std::atomic<bool> first{true};
    TestServer server([&](ServerConnection& connection) {
      std::string head;
      std::string body;
      // The request is read in full in both branches, so the failure under test begins with the
      // response and not while the client is still sending.
      if (!ReadSCGIRequest(connection, head, body)) {
        return;
      }
      if (first.exchange(false)) {
        row.answer(connection);
      } else {
        connection.Write("Content-Length: 2\r\n\r\nok");
      }
    });
    auto client = ClientFor(server);
    HTTPClientSettings settings;
    row.bound(settings);
    // These settings stay in force for the second call too; its two-byte body, sent at once, fits
    // within the bounds of all the rows.
    client->SetSettings(settings);
    HTTPResponseMessage response;
    try {
      client->SendRequest(response, Call());
      ADD_FAILURE() << "no error";
    } catch (GenericException* e) {
      // The exception is thrown as a pointer and has to be released through Delete(). The owner
      // does so when the block is left, even if a check in between throws.
      const std::unique_ptr<GenericException, void (*)(GenericException*)> owned(
          e, [](GenericException* p) { p->Delete(); });
      // The message number is the same for all rows; what tells them apart is the system error,
      // the cause and the detail text.
      EXPECT_EQ(e->GetMessageId(), orvan::msg::kSystemError);
      EXPECT_EQ(e->GetSystemError(), row.code);
      EXPECT_EQ(e->GetCause(), row.cause);
      const std::string message = e->GetMessageUTF8();
      EXPECT_NE(message.find(row.detail), std::string::npos) << message;
      EXPECT_NE(message.find("SCGI, host 127.0.0.1, port " + std::to_string(server.Port())),
                std::string::npos)
          << message;
    }
    // The next call, on a connection of its own, is answered.
    HTTPResponseMessage next;
    client->SendRequest(next, Call());
    EXPECT_EQ(BodyOf(next), "ok");
  }
}

TEST(SCGIClientTest, ANameOrSocketNotThereFailsToConnect) {
  struct Case {
    const char* url;
    DWORD code;
    Cause cause;
    std::string detail;
  };
  // Neither case needs a server. The first path lies in a folder that doesn't exist, and the
  // top-level domain .invalid is reserved so that it never resolves.
  const Case cases[] = {
      {"scgi+unix:///nonexistent/orvnet.sock", orvplatform::ERROR_INTERNET_CANNOT_CONNECT,
       Cause::Connect, "(SCGI, Unix socket /nonexistent/orvnet.sock)"},
      {"scgi://name.invalid:5000", orvplatform::ERROR_INTERNET_NAME_NOT_RESOLVED, Cause::Resolve,
       "the SCGI server's name did not resolve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Creating the client stands outside the try block: a bad name or path must show up when the
    // request is sent, not when the URL is read.
    auto client = HTTPClientFactory::FromURL(c.url);
    HTTPResponseMessage response;
    try {
      client->SendRequest(response, Call());
      ADD_FAILURE() << "no error";
    } catch (GenericException* e) {
      const std::unique_ptr<GenericException, void (*)(GenericException*)> owned(
          e, [](GenericException* p) { p->Delete(); });
      EXPECT_EQ(e->GetSystemError(), c.code);
      EXPECT_EQ(e->GetCause(), c.cause);
      EXPECT_NE(e->GetMessageUTF8().find(c.detail), std::string::npos) << e->GetMessageUTF8();
    }
  }
}

// The exchange driven from a wait loop of its own, as a loop that waits for
// other transfers too drives it: several at once, each through its socket,
// its events and its deadline, and each ending with its own response.
TEST(SCGIExchangeTest, SeveralRunAtOnceFromOneWaitLoop) {
  TestServer server([](ServerConnection& connection) {
    std::string head;
    std::string body;
    if (ReadSCGIRequest(connection, head, body)) {
      // The body names the answer; the first one waits, so that the others
      // overtake it.
      if (body == "0") {
        std::this_thread::sleep_for(milliseconds(200));
      }
      // The reply echoes the request's body, so an exchange that got another's response would fail
      // the comparison at the end.
      connection.Write("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
  });
  using orvplatform::scgi::Clock;
  using orvplatform::scgi::Exchange;
  orvplatform::scgi::Endpoint endpoint;
  endpoint.host = "127.0.0.1";
  endpoint.port = server.Port();
  // Held through pointers, so that the addresses stored in owners below stay good and no exchange
  // moves when the vector grows.
  std::vector<std::unique_ptr<Exchange>> exchanges;
  for (int i = 0; i < 4; ++i) {
    const std::string body = std::to_string(i);
    exchanges.push_back(std::make_unique<Exchange>());
    // CONTENT_LENGTH is fixed at "1", which holds because the bodies are the single digits 0 to 3.
    // With more than ten exchanges it would have to be computed.
    exchanges.back()->Start(
        endpoint, orvplatform::scgi::Bounds(),
        orvplatform::scgi::ComposeRequest({{"CONTENT_LENGTH", "1"}, {"SCGI", "1"}}, body),
        Clock::now());
  }
  std::vector<int> finished;
  // Caps the whole loop, so that an exchange that never finishes makes the test fail after 20
  // seconds instead of hanging it.
  const auto giveUp = Clock::now() + std::chrono::seconds(20);
  while (finished.size() < exchanges.size() && Clock::now() < giveUp) {
    // Both vectors are built anew in each round from the exchanges still running, with their
    // current socket and events. They run in parallel: waiting[i] belongs to owners[i].
    std::vector<pollfd> waiting;
    std::vector<Exchange*> owners;
    Clock::time_point deadline = giveUp;
    for (auto& exchange : exchanges) {
      if (!exchange->Done()) {
        waiting.push_back({exchange->Socket(), exchange->Events(), 0});
        owners.push_back(exchange.get());
        deadline = std::min(deadline, exchange->Deadline());
      }
    }
    // A deadline already past gives a negative number, which poll(2) would take as waiting without
    // end; std::max turns it into 0. The cast rounds down, so poll may wake up to a millisecond
    // early, and the loop then simply goes round again.
    const auto wait = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    ASSERT_GE(poll(waiting.data(), waiting.size(), static_cast<int>(std::max<long long>(wait, 0))),
              0);
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      // Steps the exchanges without events as well: poll may have returned for a deadline, and the
      // time passed here is how an exchange learns that its own has run out.
      owners[i]->Step(waiting[i].revents, Clock::now());
      if (owners[i]->Done()) {
        // The position is looked up in exchanges because i counts only those still running: once
        // exchange 1 is done, owners[1] is exchange 2.
        finished.push_back(
            static_cast<int>(std::find_if(exchanges.begin(), exchanges.end(),
                                          [&](const auto& e) { return e.get() == owners[i]; }) -
                             exchanges.begin()));
      }
    }
  }
  ASSERT_EQ(finished.size(), exchanges.size());
  EXPECT_NE(finished.front(), 0) << "the exchanges ran one after the other";
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(exchanges[i]->Failed());
    EXPECT_EQ(exchanges[i]->StatusCode(), 200);
    const std::vector<char>& body = exchanges[i]->Body();
    EXPECT_EQ(std::string(body.begin(), body.end()), std::to_string(i));
    // A finished exchange has given up its socket, so a wait loop must not poll it any more; the
    // Done() check above sees to that.
    EXPECT_EQ(exchanges[i]->Socket(), -1);
  }
}

// SCGI servers in a batch: their exchanges wait through the batch, so that
// they run at once, and end with the batch's deadline like HTTP's calls.
TEST(SCGIClientTest, ExchangesRunAtOnceInABatch) {
  std::atomic<int> now{0};
  std::atomic<int> peak{0};
  const auto answering = [&](ServerConnection& connection) {
    std::string head;
    std::string body;
    if (!ReadSCGIRequest(connection, head, body)) {
      return;
    }
    const int held = ++now;
    int most = peak.load();
    // Raises peak to held without losing another thread's higher value. A failed
    // compare_exchange_weak reloads most, so with held at 2 and peak meanwhile at 3 the loop ends
    // and 3 stays.
    while (held > most && !peak.compare_exchange_weak(most, held)) {
    }
    // Keeps the calls overlapping long enough to be counted together; with instant answers peak
    // could stay at 1 even when the batch runs them at once.
    std::this_thread::sleep_for(milliseconds(300));
    --now;
    const std::string response =
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><int>7</int></value>"
        "</param></params></methodResponse>";
    connection.Write("Status: 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                     std::to_string(response.size()) + "\r\n\r\n" + response);
  };
  std::vector<std::unique_ptr<TestServer>> servers;
  Orv_Net_XMLRPC::XMLRPCBatch batch;
  for (int i = 0; i < 3; ++i) {
    servers.push_back(std::make_unique<TestServer>(answering));
    batch.Add("scgi://127.0.0.1:" + std::to_string(servers.back()->Port()), {"seven"});
  }
  // Accepts connections at the socket level but nobody reads or answers, so the call can end only
  // by a bound. Its 200 ms are shorter than the 300 ms of the others, which must still succeed
  // after it has failed.
  orvtest::LoopbackPort silent(true);
  batch.Add("scgi://127.0.0.1:" + std::to_string(silent.Port()), {"seven"}, milliseconds(200));
  const auto results = batch.Run();
  ASSERT_EQ(results.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(results[i].messageUTF8);
    ASSERT_TRUE(results[i].Ok());
    EXPECT_EQ(results[i].value.AsInt(), 7);
  }
  // The silent port never enters the handler, so three is the most that can be counted, and
  // reaching it proves that all three calls overlapped.
  EXPECT_EQ(peak.load(), 3);
  EXPECT_EQ(results[3].messageId, 12811u);
  EXPECT_EQ(results[3].cause, Cause::Deadline);
}

// A streamed call over SCGI: the first element is handed out before the
// server sends the rest, which it sends only then.
TEST(SCGIClientTest, HandsOutTheElementsAsTheyArrive) {
  std::atomic<int> handed{0};
  std::atomic<bool> firstBeforeRest{false};
  TestServer server(Answering([&](ServerConnection& connection) {
    connection.Write(
        "Status: 200 OK\r\nContent-Type: text/xml\r\n\r\n<?xml version=\"1.0\"?><methodResponse>"
        "<params><param><value><array><data><value><i4>1</i4></value><value>");
    // A client that read the whole response before handing anything out would wait for this server
    // while the server waits for it. The limit of 10 seconds breaks that tie and leaves
    // firstBeforeRest false.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handed.load() == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    // Exactly 1, since the second element's text has not been sent yet: the first write stops
    // right after its opening <value>.
    firstBeforeRest = handed.load() == 1;
    connection.Write("<i4>2</i4></value></data></array></value></param></params></methodResponse>");
  }));
  Orv_Net_XMLRPC::XMLRPCClient client("scgi://127.0.0.1:" + std::to_string(server.Port()));
  std::vector<int> elements;
  client.StreamElements("list", {}, [&](Orv_Net_XMLRPC::XMLRPCValue&& element) {
    elements.push_back(element.AsInt());
    ++handed;
  });
  EXPECT_EQ(elements, (std::vector<int>{1, 2}));
  EXPECT_TRUE(firstBeforeRest.load());
}

}  // namespace
