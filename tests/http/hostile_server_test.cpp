// The HTTP client against servers that misbehave on purpose. Each row names
// what the server does on its first connection (every later connection
// answers "ok") and what the call must end in: an error code with a detail
// that names the cause, or a body; within a time bound, and under a bound on
// the resident memory it may add. Each row's calls run in a child process
// of their own, so that the peak memory is theirs and a call that hangs is
// a failed row. The client must then work for the next call.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildCall.h"
#include "SanitizerBuild.h"
#include "TestServer.h"
#include "errors/GenericException.h"
#include "errors/MessageIds.h"
#include "http/HTTPClientSettings.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "platform/CException.h"
#include "platform/SystemError.h"
#include "platform/WinInet.h"

namespace {

using namespace Orv_Net_HTTP;
using orvplatform::DWORD;
using orvtest::ServerConnection;
using orvtest::TestServer;
using orvtest::TlsIdentity;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Cause = GenericException::Cause;

#ifdef ORVTEST_SANITIZED
// The sanitizers' own bookkeeping (shadow memory, freed blocks held back)
// grows with what the program allocates; their slowness with what it does.
constexpr long kSanitizerFactor = 4;
#else
constexpr long kSanitizerFactor = 1;
#endif

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The printable ASCII of the first 64 bytes, every other byte as '.'. It
// copies no more, so that the memory a call takes is the client's alone.
std::string Printable(const std::vector<char>& bytes) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size() && shown.size() < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
  }
  return shown;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) {
    narrow += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return narrow;
}

// --- What the server does on its first connection ---

using Behaviour = std::function<void(ServerConnection&)>;

// The first connection behaves as told; after it, and on every later
// connection, each request is answered "ok" for as long as the client
// keeps the connection.
TestServer::Handler FirstConnection(Behaviour first) {
  auto seen = std::make_shared<std::atomic<int>>(0);
  return [first, seen](ServerConnection& connection) {
    if ((*seen)++ == 0) {
      first(connection);
    }
    while (connection.ReadRequest() && connection.Write(orvtest::Reply(200, "ok"))) {
    }
  };
}

// Answers with a head of these lines (each with its CR LF) and then body.
Behaviour Answer(std::string lines, std::string body) {
  return [lines, body](ServerConnection& c) {
    if (c.ReadRequest()) {
      c.Write("HTTP/1.1 200 OK\r\n" + lines + "\r\n" + body);
    }
  };
}

// A body without end, in chunks or ended by no framing at all.
Behaviour Endless(bool chunked) {
  return [chunked](ServerConnection& c) {
    if (!c.ReadRequest()) {
      return;
    }
    const std::string piece(kMiB, 'x');
    const std::string frame = chunked ? "100000\r\n" + piece + "\r\n" : piece;
    if (c.Write(chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                        : "HTTP/1.1 200 OK\r\n\r\n")) {
      while (c.Write(frame)) {
      }
    }
    c.Close();
  };
}

// Writes head, then one byte of drip every interval until the client
// leaves (or a minute has passed).
Behaviour Drip(std::string head, std::string drip, milliseconds interval) {
  return [head, drip, interval](ServerConnection& c) {
    if (!c.ReadRequest() || !c.Write(head)) {
      return;
    }
    const auto end = std::chrono::steady_clock::now() + seconds(60);
    for (std::size_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
      std::this_thread::sleep_for(interval);
      if (!c.Write(drip.empty() ? std::string(1, 'd') : drip)) {
        break;
      }
    }
    c.Close();
  };
}

// Writes head and then nothing, until the client leaves.
Behaviour Stall(std::string head) {
  return [head](ServerConnection& c) {
    if (c.ReadRequest() && c.Write(head)) {
      c.WaitForClientClose();
    }
  };
}

// Answers the request twice, the copy late: an answer to no request that
// waits on the kept connection.
Behaviour AnswerTwice(milliseconds late) {
  return [late](ServerConnection& c) {
    if (c.ReadRequest() && c.Write(orvtest::Reply(200, "first"))) {
      std::this_thread::sleep_for(late);
      c.Write(orvtest::Reply(200, "first"));
    }
  };
}

// A body that the connection's close ends, closed with or without TLS
// close_notify.
Behaviour CloseDelimited(std::string head, bool notify) {
  return [head, notify](ServerConnection& c) {
    if (c.ReadRequest() && c.Write(head + "hello body")) {
      // Let the bytes go out before the close.
      std::this_thread::sleep_for(milliseconds(100));
      notify ? c.Close() : c.CloseWithoutNotify();
    }
  };
}

std::string ManyHeaderLines(std::size_t bytes) {
  std::string lines;
  for (int i = 0; lines.size() < bytes; ++i) {
    lines += "X-Filler-" + std::to_string(i) + ": " + std::string(48, 'f') + "\r\n";
  }
  return lines;
}

// text compressed by zlib: windowBits 15 + 16 gives gzip, 15 the zlib
// format of the "deflate" coding, -15 the bare deflate stream.
std::string Compressed(const std::string& text, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Gzip(const std::string& text) {
  return Compressed(text, 15 + 16);
}

// Answers with body under Content-Encoding coding and its Content-Length.
Behaviour CodedAnswer(const std::string& coding, const std::string& body) {
  return Answer(
      "Content-Encoding: " + coding + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n",
      body);
}

// Pseudo-random bytes (xorshift), which do not compress.
std::string Incompressible(std::size_t count) {
  std::string bytes(count, '\0');
  std::uint32_t state = 2463534242U;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return bytes;
}

// --- The client's calls, in the child ---

struct Bounds {
  long connectMs = 0;  // 0: the default of each
  long idleMs = 0;
  long long leastBytes = 0;
  long windowMs = 0;
  long long responseLimit = 0;
};

// The settings with each bound that is set in place of theirs.
HTTPClientSettings WithBounds(HTTPClientSettings settings, const Bounds& b) {
  if (b.connectMs > 0) {
    settings.connectTimeout = milliseconds(b.connectMs);
  }
  if (b.idleMs > 0) {
    settings.idleTimeout = milliseconds(b.idleMs);
  }
  if (b.leastBytes > 0) {
    settings.leastRateBytes = static_cast<std::uint64_t>(b.leastBytes);
  }
  if (b.windowMs > 0) {
    settings.leastRateWindow = milliseconds(b.windowMs);
  }
  if (b.responseLimit > 0) {
    settings.responseLimit = static_cast<std::uint64_t>(b.responseLimit);
  }
  return settings;
}

// One call as the child saw it.
struct Call {
  bool failed = false;
  DWORD code = 0;
  std::string description;  // the last error's, when it failed
  bool described = false;   // the exception's text holds the description
  bool numbered = false;    // its number 12811, its system error the last error's code
  int cause = 0;            // its GenericException::Cause
  std::string body;
  long milliseconds = 0;
};

Call Get(IHTTPClient& client) {
  Call call;
  HTTPResponseMessage response;
  const auto began = std::chrono::steady_clock::now();
  try {
    client.SendRequest(response, HTTPRequestMessage(HTTPMethod::GET, L"/"));
  } catch (GenericException* e) {
    call.failed = true;
    call.code = orvplatform::GetLastError();
    const std::wstring description = orvplatform::DescribeLastError();
    call.description = Narrow(description);
    call.described = e->m_message.find(description) != std::wstring::npos;
    call.numbered =
        e->GetMessageId() == orvan::msg::kSystemError && e->GetSystemError() == call.code;
    call.cause = static_cast<int>(e->GetCause());
    e->Delete();
  } catch (CException* e) {
    call.failed = true;
    call.description = "a platform exception other than GenericException";
    e->Delete();
  }
  call.milliseconds = static_cast<long>(
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began).count());
  call.body = Printable(response.GetContent().GetContent());
  return call;
}

std::string Encode(const Call& call) {
  return std::to_string(call.failed) + " " + std::to_string(call.code) + " " +
         std::to_string(call.described) + " " + std::to_string(call.numbered) + " " +
         std::to_string(call.cause) + " " + std::to_string(call.milliseconds) + "\n" +
         call.description + "\n" + call.body + "\n";
}

bool Decode(std::string& text, Call& call) {
  int failed = 0;
  int described = 0;
  int numbered = 0;
  unsigned long code = 0;
  const std::size_t first = text.find('\n');
  const std::size_t second = text.find('\n', first + 1);
  const std::size_t third = text.find('\n', second + 1);
  if (third == std::string::npos ||
      std::sscanf(text.c_str(), "%d %lu %d %d %d %ld", &failed, &code, &described, &numbered,
                  &call.cause, &call.milliseconds) != 6) {
    return false;
  }
  call.numbered = numbered != 0;
  call.failed = failed != 0;
  call.code = static_cast<DWORD>(code);
  call.described = described != 0;
  call.description = text.substr(first + 1, second - first - 1);
  call.body = text.substr(second + 1, third - second - 1);
  text.erase(0, third + 1);
  return true;
}

// --- The rows ---

enum class Next {
  Ok,    // the next call answers "ok"
  Same,  // the next call fails with the same code (the server is the same)
  Any,   // not looked at
};

struct Row {
  const char* name;
  Behaviour first;
  // What the first call ends in: 0 and a body that begins with text, or an
  // error code whose description contains text.
  DWORD code;
  std::string text;
  seconds timeBound;
  long memoryMiB;  // the most the calls may add to the peak resident size
  Bounds bounds = {};
  const TlsIdentity* tls = nullptr;
  milliseconds pause{0};  // between the first call and the next
  Next next = Next::Ok;
  // The client's settings, and the cause that a failure names where its
  // code does not tell it (the bounds that end in a time-out, a body that
  // does not decode); None: the code's.
  HTTPClientSettings settings = {};
  Cause cause = Cause::None;
};

// The cause that the exception of a row's failure must name: the row's,
// or else its code's.
Cause ExpectedCause(const Row& row) {
  if (row.cause != Cause::None) {
    return row.cause;
  }
  switch (row.code) {
    case orvplatform::ERROR_INTERNET_TIMEOUT:
      ADD_FAILURE() << "a time-out's row names no bound";
      return Cause::None;
    case orvplatform::ERROR_HTTP_RESPONSE_TOO_LARGE:
      return Cause::ResponseLimit;
    case orvplatform::ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return Cause::Protocol;
    case orvplatform::ERROR_HTTP_HEADER_SIZE_OVERFLOW:
      return Cause::Protocol;
    case orvplatform::ERROR_INTERNET_CONNECTION_RESET:
      return Cause::Reset;
    case orvplatform::ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case orvplatform::ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case orvplatform::ERROR_INTERNET_INVALID_CA:
      return Cause::Certificate;
    case orvplatform::ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return Cause::TLSHandshake;
    default:
      return Cause::Other;
  }
}

// row, ending in cause.
Row EndedBy(Row row, Cause cause) {
  row.cause = cause;
  return row;
}

// row, run with the client's settings, ending in cause.
Row WithSettings(Row row, const HTTPClientSettings& settings, Cause cause = Cause::None) {
  row.settings = settings;
  return EndedBy(std::move(row), cause);
}

class HostileServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    setenv("no_proxy", "*", 1);
    s_certificates = new orvtest::TestCertificates();
    if (s_certificates->Ok()) {
      setenv("SSL_CERT_FILE", s_certificates->CaFile().c_str(), 1);
    }
  }
  static void TearDownTestSuite() {
    unsetenv("SSL_CERT_FILE");
    delete s_certificates;
    s_certificates = nullptr;
  }

  static void RunRow(const Row& row) {
    SCOPED_TRACE(row.name);
    const bool secure = row.tls != nullptr;
    orvtest::ChildCall child([&row, secure](int port) {
      auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", port, secure);
      client->SetSettings(WithBounds(row.settings, row.bounds));
      const Call first = Get(*client);
      std::this_thread::sleep_for(row.pause);
      return Encode(first) + Encode(Get(*client));
    });
    TestServer server(FirstConnection(row.first), row.tls);
    const auto result =
        child.Run(server.Port(), row.timeBound * (2 * kSanitizerFactor) + seconds(20));
    ASSERT_TRUE(result.has_value()) << "the calls did not end, or the child died";
    std::string report = result->report;
    Call first;
    Call next;
    ASSERT_TRUE(Decode(report, first) && Decode(report, next)) << result->report;

    if (row.code == 0) {
      EXPECT_FALSE(first.failed) << first.description;
      EXPECT_EQ(first.body.rfind(row.text, 0), 0U) << "body: " << first.body;
    } else {
      ASSERT_TRUE(first.failed) << "succeeded with body: " << first.body;
      EXPECT_EQ(first.code, row.code) << first.description;
      EXPECT_NE(first.description.find(row.text), std::string::npos) << first.description;
      EXPECT_TRUE(first.described) << "the message lacks the description";
      EXPECT_TRUE(first.numbered) << "not numbered 12811 with the last error's code";
      EXPECT_EQ(first.cause, static_cast<int>(ExpectedCause(row))) << first.description;
    }
    EXPECT_LE(first.milliseconds, row.timeBound.count() * 1000 * kSanitizerFactor);
    EXPECT_LE(result->peakGrowthKiB, row.memoryMiB * 1024 * kSanitizerFactor);
    switch (row.next) {
      case Next::Ok:
        EXPECT_FALSE(next.failed) << "the next call: " << next.description;
        EXPECT_EQ(next.body, "ok.") << "the next call's body";
        break;
      case Next::Same:
        EXPECT_TRUE(next.failed);
        EXPECT_EQ(next.code, row.code) << next.description;
        break;
      case Next::Any:
        break;
    }
    std::printf("[ row      ] %-58s %6ld ms %7ld KiB\n", row.name, first.milliseconds,
                result->peakGrowthKiB);
  }

  static orvtest::TestCertificates* s_certificates;
};

orvtest::TestCertificates* HostileServerTest::s_certificates = nullptr;

const DWORD kTooLarge = orvplatform::ERROR_HTTP_RESPONSE_TOO_LARGE;
const DWORD kTimeout = orvplatform::ERROR_INTERNET_TIMEOUT;
const DWORD kUnreadable = orvplatform::ERROR_HTTP_INVALID_SERVER_RESPONSE;
const DWORD kHeadTooLong = orvplatform::ERROR_HTTP_HEADER_SIZE_OVERFLOW;

TEST_F(HostileServerTest, EndlessOrHugeResponsesEndAtTheSizeLimit) {
  const Bounds small{0, 0, 0, 0, 16 << 20};
  const std::vector<Row> rows = {
      {"endless chunked body, 16 MiB limit", Endless(true), kTooLarge,
       "past the limit of 16777216 bytes", seconds(10), 48, small},
      {"endless body ended by no framing, 16 MiB limit", Endless(false), kTooLarge,
       "past the limit of 16777216 bytes", seconds(10), 48, small},
#ifndef ORVTEST_SANITIZED
      // The default limit, with the memory that reaching it takes: the
      // body's vector grows by doubling but never past the limit, so that
      // it holds the limit and, while it moves there, the half of it that
      // it held before. Under a sanitizer, whose shadow memory grows with
      // it, the 16 MiB rows stand for it.
      {"endless chunked body, default limit", Endless(true), kTooLarge,
       "past the limit of 268435456 bytes", seconds(30), 448},
#endif
      {"a head that announces 300 MiB", Answer("Content-Length: 314572800\r\n", "abc"), kTooLarge,
       "announces a body of 314572800 bytes, more than the limit of 268435456", seconds(5), 16},
      {"16 MiB exactly passes a 16 MiB limit",
       Answer("Content-Length: 16777216\r\n", std::string(16 << 20, 'b')), 0, "bbbb", seconds(10),
       32, small},
  };
  for (const Row& row : rows) {
    RunRow(row);
  }
}

TEST_F(HostileServerTest, ServersThatDripEndAtTheLeastRate) {
  // Windows of one second, in which 1 KiB must move.
  const Bounds rate{0, 0, 1024, 1000, 0};
  const Bounds rateAndSilence{0, 500, 1024, 1500, 0};
  const std::vector<Row> rows = {
      EndedBy({"a body at ten bytes a second",
               Drip("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "", milliseconds(100)),
               kTimeout, "below the least rate", seconds(5), 16, rate},
              Cause::LeastRate),
      EndedBy({"a byte just inside the silence time-out",
               Drip("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "", milliseconds(400)),
               kTimeout, "below the least rate", seconds(5), 16, rateAndSilence},
              Cause::LeastRate),
      EndedBy({"an interim 102 every tenth of a second",
               Drip("", "HTTP/1.1 102 Processing\r\n\r\n", milliseconds(100)), kTimeout,
               "below the least rate", seconds(5), 16, rate},
              Cause::LeastRate),
      // Bytes of a header line that is not yet whole are bytes all the same:
      // the silence time-out (half a second) must not run out.
      EndedBy({"a head at ten bytes a second",
               Drip("HTTP/1.1 200 OK\r\nX-Slow: ", "", milliseconds(100)),
               kTimeout,
               "below the least rate",
               seconds(5),
               16,
               {0, 500, 1024, 1000, 0}},
              Cause::LeastRate),
      EndedBy({"a head announcing a body that never comes, silence",
               Stall("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"),
               kTimeout,
               "no data from the server for 500 ms",
               seconds(5),
               16,
               {0, 500, 0, 0, 0}},
              Cause::IdleTimeout),
  };
  for (const Row& row : rows) {
    RunRow(row);
  }
}

TEST_F(HostileServerTest, AnAnswerToNoRequestIsNeverTheNextCallsAnswer) {
  // The copy waits unread on the kept connection when the next call goes
  // out; the next call must be answered on a new connection.
  RunRow({"the answer sent twice, the copy 300 ms late",
          AnswerTwice(milliseconds(300)),
          0,
          "first",
          seconds(5),
          16,
          {},
          nullptr,
          milliseconds(1000)});
}

TEST_F(HostileServerTest, ContentLengthsMustAgree) {
  const std::string body = "0123456789";
  const std::vector<Row> rows = {
      {"5 and 10 in two lines", Answer("Content-Length: 5\r\nContent-Length: 10\r\n", body),
       kUnreadable, "Content-Length: 10", seconds(5), 16},
      {"5 and 10 in one list", Answer("Content-Length: 5, 10\r\n", body), kUnreadable,
       "Content-Length: 5, 10", seconds(5), 16},
      {"digits and more", Answer("Content-Length: 5abc\r\n", body), kUnreadable, "5abc", seconds(5),
       16},
      {"a sign", Answer("Content-Length: +10\r\n", body), kUnreadable, "+10", seconds(5), 16},
      // libcurl refuses this one itself, before the head's lines reach us.
      {"negative", Answer("Content-Length: -5\r\n", body), kUnreadable, "Content-Length",
       seconds(5), 16},
      {"empty", Answer("Content-Length: \r\n", body), kUnreadable, "Content-Length", seconds(5),
       16},
      {"10 in two lines", Answer("Content-Length: 10\r\nContent-Length: 10\r\n", body), 0, body,
       seconds(5), 16},
      {"10 twice in one list", Answer("Content-Length: 10 , 10\r\n", body), 0, body, seconds(5),
       16},
      {"chunks frame the body, the length is not used",
       Answer("Transfer-Encoding: chunked\r\nContent-Length: 3\r\n",
              "a\r\n" + body + "\r\n0\r\n\r\n"),
       0, body, seconds(5), 16},
      {"names in any case", Answer("content-LENGTH: 5\r\nCONTENT-length: 10\r\n", body),
       kUnreadable, "CONTENT-length: 10", seconds(5), 16},
      {"a coding in any case",
       Answer("TRANSFER-encoding: Chunked\r\ncontent-length: 3\r\n",
              "a\r\n" + body + "\r\n0\r\n\r\n"),
       0, body, seconds(5), 16},
  };
  for (const Row& row : rows) {
    RunRow(row);
  }
}

TEST_F(HostileServerTest, HeadsTooLongAreRefusedAsSuch) {
  const std::vector<Row> rows = {
      {"a header line of 1 MiB",
       Answer("X-Long: " + std::string(kMiB, 'l') + "\r\nContent-Length: 2\r\n", "ok"),
       kHeadTooLong, "a header line is longer than 102400 bytes", seconds(5), 32},
      {"400 KiB of header lines",
       Answer(ManyHeaderLines(400 << 10) + "Content-Length: 2\r\n", "ok"), kHeadTooLong,
       "the response head is longer than 196608 bytes", seconds(5), 48},
      {"interim 102 responses without end",
       Drip("", "HTTP/1.1 102 Processing\r\n\r\n", milliseconds(0)), kHeadTooLong,
       "the response head is longer than 196608 bytes", seconds(5), 48},
  };
  for (const Row& row : rows) {
    RunRow(row);
  }
}

TEST_F(HostileServerTest, TlsFailuresNameTheirCause) {
  ASSERT_TRUE(s_certificates->Ok()) << "the openssl command could not make the test CA";
  const TlsIdentity& trusted = s_certificates->Trusted();
  TlsIdentity tls11 = trusted;
  tls11.configure = [](SSL_CTX* context) {
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION);
  };
  TlsIdentity noSharedCipher = trusted;
  noSharedCipher.configure = [](SSL_CTX* context) {
    SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
    SSL_CTX_set_ciphersuites(context, "TLS_AES_128_CCM_8_SHA256");
  };
  const std::vector<Row> rows = {
      {"a body ended by a close without close_notify",
       CloseDelimited("HTTP/1.1 200 OK\r\n\r\n", false),
       orvplatform::ERROR_INTERNET_CONNECTION_RESET,
       "without TLS close_notify",
       seconds(5),
       16,
       {},
       &trusted},
      {"a body ended by close_notify",
       CloseDelimited("HTTP/1.1 200 OK\r\n\r\n", true),
       0,
       "hello body",
       seconds(5),
       16,
       {},
       &trusted},
      {"a body framed by its length, closed without close_notify",
       CloseDelimited("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", false),
       0,
       "hello body",
       seconds(5),
       16,
       {},
       &trusted},
      {"a certificate for another name",
       Answer("", ""),
       orvplatform::ERROR_INTERNET_SEC_CERT_CN_INVALID,
       "127.0.0.1",
       seconds(5),
       16,
       {},
       &s_certificates->OtherName(),
       milliseconds(0),
       Next::Same},
      {"an expired certificate",
       Answer("", ""),
       orvplatform::ERROR_INTERNET_SEC_CERT_DATE_INVALID,
       "expired",
       seconds(5),
       16,
       {},
       &s_certificates->Expired(),
       milliseconds(0),
       Next::Same},
      {"a server of TLS 1.1 at most",
       Answer("", ""),
       orvplatform::ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
       "SSL routines",
       seconds(5),
       16,
       {},
       &tls11,
       milliseconds(0),
       Next::Same},
      {"no cipher in common",
       Answer("", ""),
       orvplatform::ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
       "handshake",
       seconds(5),
       16,
       {},
       &noSharedCipher,
       milliseconds(0),
       Next::Same},
  };
  for (const Row& row : rows) {
    RunRow(row);
  }
}

// The one call that child makes against port, which must end in a time-out
// of cause whose description holds text, within 5 s.
Call ExpectTimeOut(orvtest::ChildCall& child, int port, Cause cause, const std::string& text) {
  Call call;
  const auto result = child.Run(port, seconds(30));
  if (!result.has_value()) {
    ADD_FAILURE() << "the call did not end, or the child died";
    return call;
  }
  std::string report = result->report;
  if (!Decode(report, call)) {
    ADD_FAILURE() << result->report;
    return call;
  }
  EXPECT_TRUE(call.failed);
  EXPECT_EQ(call.code, kTimeout) << call.description;
  EXPECT_EQ(call.cause, static_cast<int>(cause)) << call.description;
  EXPECT_NE(call.description.find(text), std::string::npos) << call.description;
  EXPECT_LE(call.milliseconds, 5000 * kSanitizerFactor);
  return call;
}

TEST_F(HostileServerTest, AHandshakeNeverAnsweredEndsAtTheConnectTimeOut) {
  // A plain server that reads the TLS hello and says nothing: the handshake
  // is part of connecting.
  orvtest::ChildCall child([](int port) {
    HTTPClientSettings settings;
    settings.connectTimeout = milliseconds(500);
    auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", port, true);
    client->SetSettings(settings);
    return Encode(Get(*client));
  });
  TestServer server([](ServerConnection& c) { c.WaitForClientClose(); });
  ExpectTimeOut(child, server.Port(), Cause::ConnectTimeout, "the connect time-out of 500 ms");
}

// --- The client's settings ---

// The defaults with change applied.
HTTPClientSettings Settings(const std::function<void(HTTPClientSettings&)>& change) {
  HTTPClientSettings settings;
  change(settings);
  return settings;
}

TEST_F(HostileServerTest, EachSettingEndsTheServerThatGoesPastIt) {
  const HTTPClientSettings idle = Settings([](auto& s) { s.idleTimeout = milliseconds(500); });
  const HTTPClientSettings rate = Settings([](auto& s) {
    s.leastRateBytes = 1024;
    s.leastRateWindow = milliseconds(1000);
  });
  const HTTPClientSettings total = Settings([](auto& s) { s.totalTimeout = milliseconds(1000); });
  const HTTPClientSettings rateOff = Settings([](auto& s) {
    s.leastRateBytes = 0;
    s.leastRateWindow = milliseconds(1000);
    s.totalTimeout = milliseconds(1500);
  });
  const HTTPClientSettings limit = Settings([](auto& s) { s.responseLimit = 1 << 20; });
  const std::string head100k = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  const std::vector<Row> rows = {
      WithSettings({"silent before the head, idleTimeout 500 ms", Stall(""), kTimeout,
                    "no data from the server for 500 ms", seconds(5), 16},
                   idle, Cause::IdleTimeout),
      WithSettings({"silent after the head, idleTimeout 500 ms",
                    Stall("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"), kTimeout,
                    "no data from the server for 500 ms", seconds(5), 16},
                   idle, Cause::IdleTimeout),
      WithSettings({"10 bytes a second, least rate 1024 bytes in 1000 ms",
                    Drip(head100k, "", milliseconds(100)), kTimeout,
                    "fewer than 1024 bytes moved in 1000 ms", seconds(5), 16},
                   rate, Cause::LeastRate),
      // Fast enough for every other bound, and without end.
      WithSettings({"80 KiB a second without end, totalTimeout 1000 ms",
                    Drip("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n",
                         std::string(4096, 'd'), milliseconds(50)),
                    kTimeout, "the total time-out of 1000 ms", seconds(5), 16},
                   total, Cause::TotalTimeout),
      // The least rate would end it after its first window.
      WithSettings({"10 bytes a second, least rate off, totalTimeout 1500 ms",
                    Drip(head100k, "", milliseconds(100)), kTimeout,
                    "the total time-out of 1500 ms", seconds(5), 16},
                   rateOff, Cause::TotalTimeout),
      WithSettings({"endless chunked body, responseLimit 1 MiB", Endless(true), kTooLarge,
                    "past the limit of 1048576 bytes", seconds(5), 24},
                   limit),
      WithSettings(
          {"a head announcing 2000000 bytes, responseLimit 1 MiB",
           Answer("Content-Length: 2000000\r\n", "abc"), kTooLarge,
           "announces a body of 2000000 bytes, more than the limit of 1048576", seconds(5), 16},
          limit),
  };
  for (const Row& row : rows) {
    RunRow(row);
  }
}

TEST_F(HostileServerTest, CompressedBodiesAreDecodedWithinTheLimit) {
  const HTTPClientSettings on = Settings([](auto& s) { s.acceptCompressed = true; });
  const HTTPClientSettings onSmall = Settings([](auto& s) {
    s.acceptCompressed = true;
    s.responseLimit = 1 << 20;
  });
  const HTTPClientSettings onTight = Settings([](auto& s) {
    s.acceptCompressed = true;
    s.responseLimit = 4000;
  });
  const std::string gzipped = Gzip("hello gzip body");
  const std::string noise = Incompressible(4000);
  const std::string noiseGzipped = Gzip(noise);
  ASSERT_GT(noiseGzipped.size(), 4000U);
  // A gzip header, then bytes that are no deflate stream.
  const std::string corrupt = gzipped.substr(0, 10) + std::string(40, '\xff');
  // 64 MiB of zeros in about 64 KiB.
  const std::string bomb = Gzip(std::string(64 << 20, '\0'));
  const std::vector<Row> rows = {
      WithSettings({"gzip", CodedAnswer("gzip", gzipped), 0, "hello gzip body", seconds(5), 16},
                   on),
      WithSettings({"deflate (the zlib format)",
                    CodedAnswer("deflate", Compressed("hello deflate body", 15)), 0,
                    "hello deflate body", seconds(5), 16},
                   on),
      // What some servers send for "deflate": the stream without its zlib
      // wrapper.
      WithSettings({"deflate, raw", CodedAnswer("deflate", Compressed("hello raw deflate", -15)), 0,
                    "hello raw deflate", seconds(5), 16},
                   on),
      // Its Content-Length, which counts coded bytes, is above the limit.
      WithSettings(
          {"gzip longer than the limit that decodes to it", CodedAnswer("gzip", noiseGzipped), 0,
           Printable(std::vector<char>(noise.begin(), noise.end())), seconds(5), 16},
          onTight),
      WithSettings({"corrupt gzip", CodedAnswer("gzip", corrupt), kUnreadable,
                    "could not be decoded", seconds(5), 16},
                   on, Cause::NotDecodable),
      WithSettings({"gzip of 64 MiB, responseLimit 1 MiB", CodedAnswer("gzip", bomb), kTooLarge,
                    "the decoded body goes on past the limit of 1048576 bytes", seconds(5), 16},
                   onSmall),
      // Off, the default: the body is handed over as it came.
      {"gzip, not asked for", CodedAnswer("gzip", gzipped), 0,
       Printable(std::vector<char>(gzipped.begin(), gzipped.end())), seconds(5), 16},
  };
  for (const Row& row : rows) {
    RunRow(row);
  }
}

// A listening socket whose queue of connections is full, so that the
// system drops every further attempt to connect: the client's connection is
// never made.
class FullBacklog {
 public:
  FullBacklog() {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listener, 0) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    m_port = ntohs(address.sin_port);
    // Connections until one is not made within a tenth of a second.
    for (int i = 0; i < 8; ++i) {
      const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      m_fillers.push_back(filler);
      // Non-blocking: poll tells whether the connection was made.
      static_cast<void>(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address));
      pollfd entry{filler, POLLOUT, 0};
      if (poll(&entry, 1, 100) == 0) {
        m_full = true;
        return;
      }
    }
  }
  ~FullBacklog() {
    for (int filler : m_fillers) {
      close(filler);
    }
    if (m_listener >= 0) {
      close(m_listener);
    }
  }
  FullBacklog(const FullBacklog&) = delete;
  FullBacklog& operator=(const FullBacklog&) = delete;

  // Whether an attempt to connect now stays unanswered.
  bool Full() const { return m_full; }
  int Port() const { return m_port; }

 private:
  int m_listener = -1;
  int m_port = 0;
  bool m_full = false;
  std::vector<int> m_fillers;
};

TEST_F(HostileServerTest, AConnectionNeverMadeEndsAtTheConnectOrTotalTimeOut) {
  struct Case {
    const char* name;
    HTTPClientSettings settings;
    std::string text;
    Cause cause;
  };
  const std::vector<Case> cases = {
      {"connectTimeout 500 ms", Settings([](auto& s) { s.connectTimeout = milliseconds(500); }),
       "no connection within the connect time-out of 500 ms", Cause::ConnectTimeout},
      {"totalTimeout 700 ms", Settings([](auto& s) { s.totalTimeout = milliseconds(700); }),
       "the total time-out of 700 ms", Cause::TotalTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvtest::ChildCall child([&c](int port) {
      auto client = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", port, false);
      client->SetSettings(c.settings);
      return Encode(Get(*client));
    });
    const FullBacklog backlog;
    ASSERT_TRUE(backlog.Full()) << "the listening socket's queue did not fill";
    const Call call = ExpectTimeOut(child, backlog.Port(), c.cause, c.text);
    std::printf("[ row      ] %-58s %6ld ms\n", ("a full backlog, " + std::string(c.name)).c_str(),
                call.milliseconds);
  }
}

#ifndef ORVTEST_SANITIZED
TEST_F(HostileServerTest, MemoryRunningOutInATransportCallIsReportedAsSuch) {
  // The address space is capped a little above what the process has mapped;
  // then the transport is handed a header block of 32 M characters, which
  // it cannot convert within the cap. The sanitizers reserve their address
  // space up front and cannot run under such a cap.
  using namespace orvplatform;
  orvtest::ChildCall child([](int) {
    const HINTERNET internet = InternetOpenW(L"t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const HINTERNET connect =
        InternetConnectW(internet, L"127.0.0.1", 9, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    const HINTERNET request =
        HttpOpenRequestW(connect, L"GET", L"/", nullptr, nullptr, nullptr, 0, 0);
    const std::wstring block = L"X-Huge: " + std::wstring(32 << 20, L'h') + L"\r\n";
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) {
      return std::string("no /proc/self/statm");
    }
    std::fclose(statm);
    rlimit cap{};
    getrlimit(RLIMIT_AS, &cap);
    cap.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (8 << 20);
    setrlimit(RLIMIT_AS, &cap);
    const bool sent =
        HttpSendRequestW(request, block.c_str(), static_cast<DWORD>(block.size()), nullptr, 0);
    return std::to_string(sent) + " " + std::to_string(GetLastError());
  });
  const auto result = child.Run(0, seconds(30));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->report, "0 " + std::to_string(ERROR_NOT_ENOUGH_MEMORY));
}
#endif

}  // namespace
