// ServerURL::Parse: what each URL comes apart into, or the message that
// refuses it, with the password masked in the quote; and the factory's
// client for a URL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExceptionAssertions.h"
#include "errors/GenericException.h"
#include "frame/ErrorReporting.h"
#include "http/IHTTPClient.h"
#include "http/ServerURL.h"

namespace {

using Orv_Net_HTTP::HTTPClientFactory;
using Orv_Net_HTTP::ServerURL;
namespace msg = orvan::msg;

// Rows fill this by position from brace lists, so the order of the fields is part of the table: a
// field put in the middle would shift the values of the rows after it. The last two have defaults,
// which lets a row for plain HTTP over TCP stop at the password.
struct Parsed {
  bool secure;
  std::string host;
  // The scheme's own port when the URL names none: 80 for http, 443 for https. Rows for a Unix
  // socket expect 80 here too, beside the host "localhost".
  int port;
  std::string path;
  bool hasUserInfo;
  std::string userName;
  std::string password;
  ServerURL::Protocol protocol = ServerURL::Protocol::HTTP;
  // Empty for TCP. For a socket it is the decoded path, so "%2Frun%2Fapp.sock" in the host becomes
  // "/run/app.sock".
  std::string socketPath = {};
};

// One table holds both outcomes. A refused row leaves parsed as {}, since the loop reads it only
// when id is 0.
struct Row {
  const char* name;
  std::string url;
  Parsed parsed;           // when id is 0
  unsigned int id;         // the message that refuses url
  // Needed where the message alters the URL: an unprintable or stray character is escaped, as "a
  // b" becomes "a%20b", or a password is masked. The quotation marks belong to the text here,
  // because it is compared as it stands.
  std::string quote = {};  // the message's quote, when it is not url in quotes
};

TEST(ServerURL, ParseTakesEachURLApartOrRefusesIt) {
  // Escapes are decoded in user information and socket paths but not in request paths, so "p%40ss"
  // turns into "p@ss" while "/a%2Fb" stays. The row for a socket path that is too long builds one
  // slash and 107 letters, 108 characters in all.
  const std::vector<Row> rows = {
      {"host only", "http://example.org", {false, "example.org", 80, "", false, "", ""}, 0},
      {"Unix socket, the whole path",
       "unix:///run/supervisor.sock",
       {false, "localhost", 80, "", false, "", "", ServerURL::Protocol::HTTP,
        "/run/supervisor.sock"},
       0},
      {"Unix socket in the host, the path the request's",
       "http+unix://%2Frun%2Fapp.sock/RPC2?x",
       {false, "localhost", 80, "/RPC2?x", false, "", "", ServerURL::Protocol::HTTP,
        "/run/app.sock"},
       0},
      {"Unix socket in the host with credentials",
       "HTTP+UNIX://u:p%40ss@%2Ftmp%2Fs.sock",
       {false, "localhost", 80, "", true, "u", "p@ss", ServerURL::Protocol::HTTP, "/tmp/s.sock"},
       0},
      {"SCGI over TCP",
       "scgi://127.0.0.1:5000/RPC2",
       {false, "127.0.0.1", 5000, "/RPC2", false, "", "", ServerURL::Protocol::SCGI},
       0},
      {"SCGI on a Unix socket, the whole path",
       "scgi+unix:///tmp/rt.sock",
       {false, "localhost", 80, "", false, "", "", ServerURL::Protocol::SCGI, "/tmp/rt.sock"},
       0},
      {"SCGI on a Unix socket in the host",
       "scgi+unix://%2Ftmp%2Frt.sock/x",
       {false, "localhost", 80, "/x", false, "", "", ServerURL::Protocol::SCGI, "/tmp/rt.sock"},
       0},
      {"SCGI without a port", "scgi://h/RPC2", {}, msg::kURLNoSCGIPort},
      {"no socket path", "unix://", {}, msg::kURLSocketPath},
      {"relative socket path", "unix://app.sock/RPC2", {}, msg::kURLSocketPath},
      {"socket path too long", "unix:///" + std::string(107, 's'), {}, msg::kURLSocketPath},
      {"NUL in the socket path", "scgi+unix:///tmp/a%00b", {}, msg::kURLSocketPath},
      {"stray percent in the socket path", "unix:///tmp/100%", {}, msg::kURLBadPercent},
      {"root path", "http://example.org/", {false, "example.org", 80, "/", false, "", ""}, 0},
      {"https with port and path",
       "https://rpc.example.org:8443/RPC2",
       {true, "rpc.example.org", 8443, "/RPC2", false, "", ""},
       0},
      {"scheme in capitals", "HTTPS://h/x", {true, "h", 443, "/x", false, "", ""}, 0},
      {"query kept, fragment dropped",
       "http://h/a/b?x=1&y=%20#frag",
       {false, "h", 80, "/a/b?x=1&y=%20", false, "", ""},
       0},
      {"query without path", "http://h?x", {false, "h", 80, "/?x", false, "", ""}, 0},
      {"fragment without path", "http://h#top", {false, "h", 80, "", false, "", ""}, 0},
      {"percent-escapes in the path stay",
       "http://h/a%2Fb",
       {false, "h", 80, "/a%2Fb", false, "", ""},
       0},
      {"UTF-8 path", "http://h/\xC3\xBC", {false, "h", 80, "/\xC3\xBC", false, "", ""}, 0},
      {"IPv4", "http://127.0.0.1:8080", {false, "127.0.0.1", 8080, "", false, "", ""}, 0},
      {"IPv6", "http://[::1]:9000/x", {false, "::1", 9000, "/x", false, "", ""}, 0},
      {"IPv6 without port",
       "https://[2001:db8::7]",
       {true, "2001:db8::7", 443, "", false, "", ""},
       0},
      {"port 1 and 65535, leading zero",
       "http://h:065535",
       {false, "h", 65535, "", false, "", ""},
       0},
      {"user and password decoded",
       "http://us%65r:p%40ss:w%3Ard@h/",
       {false, "h", 80, "/", true, "user", "p@ss:w:rd"},
       0},
      {"user without password", "http://user@h", {false, "h", 80, "", true, "user", ""}, 0},
      {"empty password", "http://user:@h", {false, "h", 80, "", true, "user", ""}, 0},
      {"UTF-8 user information",
       "http://j%C3%BCrgen:%E2%82%AC@h",
       {false, "h", 80, "", true, "j\xC3\xBCrgen", "\xE2\x82\xAC"},
       0},
      {"underscore and UTF-8 in the host name",
       "http://my_host.b\xC3\xBCro",
       {false, "my_host.b\xC3\xBCro", 80, "", false, "", ""},
       0},

      {"empty", "", {}, msg::kURLNoScheme},
      {"no scheme", "example.org:8080/RPC2", {}, msg::kURLNoScheme},
      {"no scheme, a URL in the path", "h/x?u=http://y", {}, msg::kURLNoScheme},
      {"unknown scheme", "ftp://h/", {}, msg::kURLUnknownScheme},
      {"space", "http://h/a b", {}, msg::kURLControlCharacter, "\"http://h/a%20b\""},
      {"line feed",
       "http://h/a\r\nX: y",
       {},
       msg::kURLControlCharacter,
       "\"http://h/a%0D%0AX:%20y\""},
      {"NUL", std::string("http://h/\0x", 11), {}, msg::kURLControlCharacter, "\"http://h/%00x\""},
      {"not UTF-8", "http://h/\xFF", {}, msg::kURLNotUTF8, "\"http://h/%FF\""},
      {"no host", "http:///RPC2", {}, msg::kURLNoHost},
      {"port without host", "http://:80/", {}, msg::kURLNoHost},
      {"character no host name has", "http://h%41/", {}, msg::kURLBadHost},
      {"backslash in the host", "http://h\\x/", {}, msg::kURLBadHost},
      {"bracket in a host name", "http://h]/", {}, msg::kURLBadHost},
      {"IPv6 without its bracket", "http://[::1/", {}, msg::kURLBadIPv6},
      {"brackets around a name", "http://[example.org]/", {}, msg::kURLBadIPv6},
      {"text after the brackets", "http://[::1]x/", {}, msg::kURLBadHost},
      {"IPv6 zone", "http://[fe80::1%25eth0]/", {}, msg::kURLZone},
      {"digits and dots that are no address", "http://256.1.1.1/", {}, msg::kURLBadIPv4},
      {"three parts of an address", "http://10.1.1/", {}, msg::kURLBadIPv4},
      {"port 0", "http://h:0/", {}, msg::kURLBadPort},
      {"port too large", "http://h:65536/", {}, msg::kURLBadPort},
      {"port of many digits", "http://h:99999999999999999999/", {}, msg::kURLBadPort},
      {"empty port", "http://h:/", {}, msg::kURLBadPort},
      {"port that is no number", "http://h:8o/", {}, msg::kURLBadPort},
      {"signed port", "http://h:+80/", {}, msg::kURLBadPort},
      {"stray percent in the path", "http://h/100%", {}, msg::kURLBadPercent},
      {"percent without hex digits", "http://h/%zz", {}, msg::kURLBadPercent},
      {"stray percent in the password",
       "http://u:50%@h/",
       {},
       msg::kURLBadPercent,
       "\"http://u:********@h/\""},
      {"raw at sign in the password",
       "http://u:p@ss@h/",
       {},
       msg::kURLUserInfoCharacter,
       "\"http://u:********@h/\""},
      {"no user name", "http://:secret@h/", {}, msg::kURLNoUserName, "\"http://:********@h/\""},
      {"empty user information", "http://@h/", {}, msg::kURLNoUserName},
      {"NUL in the password",
       "http://u:a%00b@h/",
       {},
       msg::kURLUserInfoText,
       "\"http://u:********@h/\""},
      {"decoded password that is no UTF-8",
       "http://u:%FF@h/",
       {},
       msg::kURLUserInfoText,
       "\"http://u:********@h/\""},
      {"password masked whatever fails",
       "ftp://u:secret@h/",
       {},
       msg::kURLUnknownScheme,
       "\"ftp://u:********@h/\""},
      {"password masked without a scheme", "u:secret@h", {}, msg::kURLNoScheme, "\"u:********@h\""},
      {"an empty password in a refused URL is quoted as it is",
       "http://u:@h:0/",
       {},
       msg::kURLBadPort},
  };
  for (const Row& row : rows) {
    // The rows share the assertions below, so a failure's line number alone would not tell which
    // URL it was about.
    SCOPED_TRACE(row.name);
    if (row.id == 0) {
      // A refusal here leaves as an exception and ends the test before the later rows are tried.
      const ServerURL url = ServerURL::Parse(row.url);
      // EXPECT rather than ASSERT, so that one wrong field does not hide the state of the others.
      EXPECT_EQ(url.secure, row.parsed.secure);
      EXPECT_EQ(url.host, row.parsed.host);
      EXPECT_EQ(url.port, row.parsed.port);
      EXPECT_EQ(url.path, row.parsed.path);
      EXPECT_EQ(url.hasUserInfo, row.parsed.hasUserInfo);
      EXPECT_EQ(url.userName, row.parsed.userName);
      EXPECT_EQ(url.password, row.parsed.password);
      EXPECT_EQ(url.protocol, row.parsed.protocol);
      EXPECT_EQ(url.socketPath, row.parsed.socketPath);
      continue;
    }
    const auto e = orvtest::CatchPointer<GenericException>([&] { ServerURL::Parse(row.url); });
    // The message is read through e below, so the test must stop when nothing was caught.
    ASSERT_NE(e, nullptr);
    // The expected message is built from the same id, so an id without any text could otherwise
    // match on two equally hollow strings.
    EXPECT_FALSE(orvan::LoadMessageText(row.id).empty());
    const std::string quote = row.quote.empty() ? "\"" + row.url + "\"" : row.quote;
    // Comparing the whole message catches a wrong id, a wrong quote and an unmasked password at
    // once.
    EXPECT_EQ(e->m_message, orvan::FormatMessageById(row.id, {quote}));
  }
}

// The URL's socket is the client's server: settings set afresh keep it,
// and a failure names it; settings that name another socket win.
TEST(ServerURL, FactoryClientsGoToTheSocketOfTheirURL) {
  // Nothing has to listen for this test: the request is meant to fail, and the path in the error
  // shows which socket the client tried.
  const std::string missing = "/nonexistent/orvnet-a.sock";
  // The first two spell the same socket, once plainly and once with %2F in the host. The last two
  // are TCP addresses and name no socket.
  const std::vector<std::string> urls = {"unix://" + missing,
                                         "scgi+unix://%2Fnonexistent%2Forvnet-a.sock/x",
                                         "http://127.0.0.1:1/", "scgi://127.0.0.1:1"};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    for (const bool ownSocket : {false, true}) {
      // A new client for each pass, so the socket set in one pass cannot carry over to the next.
      auto client = HTTPClientFactory::FromURL(url.c_str());
      Orv_Net_HTTP::HTTPClientSettings settings;
      if (ownSocket) {
        settings.unixSocketPath = "/nonexistent/orvnet-b.sock";
      }
      // Called with untouched settings as well, because replacing the settings is the step that
      // could lose the URL's socket.
      client->SetSettings(settings);
      Orv_Net_HTTP::HTTPResponseMessage response;
      const auto e = orvtest::CatchPointer<GenericException>([&] {
        client->SendRequest(response, Orv_Net_HTTP::HTTPRequestMessage(L"POST", L"/RPC2"));
      });
      ASSERT_NE(e, nullptr);
      const bool fromURL = url.find("unix") != std::string::npos;
      // For a TCP URL without a socket of its own this is still the first path, which the message
      // must then not contain.
      const std::string socket = ownSocket ? "/nonexistent/orvnet-b.sock" : missing;
      EXPECT_EQ(e->GetMessageUTF8().find(socket) != std::string::npos, ownSocket || fromURL)
          << e->GetMessageUTF8();
    }
  }
}

// The narrow and the wide form must end in the same message, with the URL quoted in the same way.
TEST(ServerURL, FactoryRefusesAMalformedURLInBothForms) {
  const auto narrow =
      orvtest::CatchPointer<GenericException>([] { HTTPClientFactory::FromURL("gopher://h/"); });
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->m_message,
            orvan::FormatMessageById(msg::kURLUnknownScheme, {"\"gopher://h/\""}));
  const auto wide =
      orvtest::CatchPointer<GenericException>([] { HTTPClientFactory::FromURL(L"http://h:0"); });
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->m_message, orvan::FormatMessageById(msg::kURLBadPort, {"\"http://h:0\""}));
  // The cast settles which overload receives the null. Only the fact of an error is checked, not
  // its text.
  const auto null = orvtest::CatchPointer<GenericException>(
      [] { HTTPClientFactory::FromURL(static_cast<const char*>(nullptr)); });
  ASSERT_NE(null, nullptr);
  // The counterpart to the refusals: a well-formed wide URL yields a client, and no request is
  // sent.
  EXPECT_NE(HTTPClientFactory::FromURL(L"http://[::1]:1/x"), nullptr);
}

}  // namespace
