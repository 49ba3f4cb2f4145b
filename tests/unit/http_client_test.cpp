// The header block and the request flags of the HTTP client, which depend
// only on the client's settings and the request (no network).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "HTTPRequestSetup.h"
#include "http/HTTPClient.h"
#include "http/HTTPMessages.h"
#include "platform/WinInet.h"

namespace {

using namespace Orv_Net_HTTP;

// The rows fill setup by position: header map, whether content is set, its bytes and media type,
// authorization mode, user, password and token.
struct BlockCase {
  const char* name;
  orvtest::HTTPRequestSetup setup;
  std::wstring expected;
};

// The expected block has a fixed order: the map's lines sorted by name, then the client's
// Authorization, then Content-Type and Content-Length. Exactly "Accept" is left out, while
// "accept" is written. The content lines depend on there being bytes, not on a media type.
// Authorization appears in mode 1 alone, where a token takes precedence; otherwise user, colon and
// password are encoded as UTF-8 and then Base64, so "u:p" gives dTpw and a lone ":" gives Og==.
TEST(HTTPClientHeaders, BuildRequestHeadersWritesTheBlockOfTheRequest) {
  const std::vector<BlockCase> cases = {
      {"nothing to send", {{}, false, "", nullptr, 0, nullptr, nullptr, nullptr}, L""},
      {"only Accept",
       {{{L"Accept", L"text/*"}}, false, "", nullptr, 0, nullptr, nullptr, nullptr},
       L""},
      {"map order, not insertion order",
       {{{L"B", L"2"}, {L"A", L"1"}}, false, "", nullptr, 0, nullptr, nullptr, nullptr},
       L"A: 1\r\nB: 2\r\n"},
      {"capitals before small letters, Accept left out",
       {{{L"accept", L"x"}, {L"Zeta", L"z"}, {L"Accept", L"y"}},
        false,
        "",
        nullptr,
        0,
        nullptr,
        nullptr,
        nullptr},
       L"Zeta: z\r\naccept: x\r\n"},
      {"an empty value",
       {{{L"X-Empty", nullptr}}, false, "", nullptr, 0, nullptr, nullptr, nullptr},
       L"X-Empty: \r\n"},
      {"content",
       {{}, true, "hello", L"text/xml", 0, nullptr, nullptr, nullptr},
       L"Content-Type: text/xml\r\nContent-Length: 5\r\n"},
      {"content with an empty media type",
       {{}, true, "abc", L"", 0, nullptr, nullptr, nullptr},
       L"Content-Type: \r\nContent-Length: 3\r\n"},
      {"a media type without bytes",
       {{}, true, "", L"text/xml", 0, nullptr, nullptr, nullptr},
       L""},
      {"map lines before the client's own",
       {{{L"Content-Length", L"9"}, {L"Authorization", L"Other x"}},
        true,
        "hello",
        L"text/plain",
        1,
        L"u",
        L"p",
        nullptr},
       L"Authorization: Other x\r\nContent-Length: 9\r\nAuthorization: Basic dTpw\r\n"
       L"Content-Type: text/plain\r\nContent-Length: 5\r\n"},
      {"Basic of UTF-8",
       {{}, false, "", nullptr, 1, L"j\u00f6rg", L"p\u00e4ss", nullptr},
       L"Authorization: Basic asO2cmc6cMOkc3M=\r\n"},
      {"Basic of a lone colon",
       {{}, false, "", nullptr, 1, nullptr, nullptr, nullptr},
       L"Authorization: Basic Og==\r\n"},
      {"a token wins over user and password",
       {{}, false, "", nullptr, 1, L"u", L"p", L"abc"},
       L"Authorization: Session abc\r\n"},
      {"mode 0", {{}, false, "", nullptr, 0, L"u", L"p", L"abc"}, L""},
      {"mode 2", {{}, false, "", nullptr, 2, L"u", L"p", L"abc"}, L""},
      {"mode -1", {{}, false, "", nullptr, -1, L"u", L"p", nullptr}, L""},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client and request for each row, so that no credentials or headers carry over from the
    // row before.
    HTTPClient client(L"example.invalid", 80, false);
    HTTPRequestMessage request(HTTPMethod::POST, L"/");
    c.setup.ApplyTo(client, request);
    EXPECT_EQ(client.BuildRequestHeaders(request), c.expected);
  }
}

// The block is built afresh from the client's current settings on each call, so one request object
// yields different blocks as the settings change.
TEST(HTTPClientHeaders, CredentialsApplyFromTheNextBlockOn) {
  HTTPClient client(L"example.invalid", 80, false);
  const HTTPRequestMessage request(HTTPMethod::GET, L"/");
  client.SetCredentials(L"a", L"b", 1);
  EXPECT_EQ(client.BuildRequestHeaders(request), L"Authorization: Basic YTpi\r\n");
  // The token hides the user and password but does not erase them.
  client.SetSessionToken(L"s");
  EXPECT_EQ(client.BuildRequestHeaders(request), L"Authorization: Session s\r\n");
  // A null token removes it, and the stored credentials apply again: "a:b" encodes to YTpi as
  // before.
  client.SetSessionToken(nullptr);
  EXPECT_EQ(client.BuildRequestHeaders(request), L"Authorization: Basic YTpi\r\n");
  // Mode 0 switches the line off although user and password are still given.
  client.SetCredentials(L"a", L"b", 0);
  EXPECT_EQ(client.BuildRequestHeaders(request), L"");
}

TEST(HTTPClientFlags, NoCacheKeptConnectionNoAuthAndTLSWhenSecure) {
  // The two expected values differ in a single bit, 0x00800000, which is set for the secure
  // client.
  EXPECT_EQ(HTTPClient(L"h", 80, false).RequestFlags(), 0x84440000U);
  EXPECT_EQ(HTTPClient(L"h", 443, true).RequestFlags(), 0x84C40000U);
  // The status code query sits in the low bits and the number flag in the high ones, so combining
  // them loses neither.
  EXPECT_EQ(orvplatform::HTTP_QUERY_STATUS_CODE | orvplatform::HTTP_QUERY_FLAG_NUMBER, 0x20000013U);
}

}  // namespace
