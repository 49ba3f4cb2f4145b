// The header block that the HTTP client sends, which depends only on its
// credentials and the request (no network).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "HTTPRequestSetup.h"
#include "http/HTTPMessages.h"
#include "http/RequestHeaders.h"

namespace {

using namespace Orv_Net_HTTP;

// The setup's values are, in order: header map, whether there is content, its bytes, the media
// type, the authorization mode, user, password and session token.
struct BlockCase {
  const char* name;
  orvtest::HTTPRequestSetup setup;
  std::wstring expected;
};

TEST(RequestHeaders, BuildRequestHeadersWritesTheBlockOfTheRequest) {
  // The block has the map's lines first, then Authorization, Content-Type and Content-Length. The
  // map sorts by character code, so Z (90) comes before a (97), and only the exact spelling
  // "Accept" is left out. Names are not merged: a Content-Length from the map stands beside the
  // client's own. Basic encodes user, colon and password as Base64 of their UTF-8 bytes, so u and
  // p become "u:p" and then dTpw; null for both leaves ":" and Og==. Of the modes tried, only 1
  // writes an Authorization line.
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
    // New objects for each case keep headers and credentials of one row out of the next.
    Authorization authorization;
    HTTPRequestMessage request(HTTPMethod::POST, L"/");
    c.setup.ApplyTo(authorization, request);
    EXPECT_EQ(BuildRequestHeaders(request, authorization), c.expected);
  }
}

// One request serves all the blocks, so the differences between them come from the authorization
// object alone.
TEST(RequestHeaders, CredentialsApplyFromTheNextBlockOn) {
  Authorization authorization;
  const HTTPRequestMessage request(HTTPMethod::GET, L"/");
  authorization.SetCredentials(L"a", L"b", 1);
  EXPECT_EQ(BuildRequestHeaders(request, authorization), L"Authorization: Basic YTpi\r\n");
  authorization.SetSessionToken(L"s");
  EXPECT_EQ(BuildRequestHeaders(request, authorization), L"Authorization: Session s\r\n");
  // Clearing the token brings Basic back without new credentials, so the token only covers user
  // and password and does not replace them.
  authorization.SetSessionToken(nullptr);
  EXPECT_EQ(BuildRequestHeaders(request, authorization), L"Authorization: Basic YTpi\r\n");
  // Mode 0 silences the line even though a user and a password are given.
  authorization.SetCredentials(L"a", L"b", 0);
  EXPECT_EQ(BuildRequestHeaders(request, authorization), L"");
}

}  // namespace
