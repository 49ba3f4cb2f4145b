// The clients' settings: what is refused (and then changes nothing), what is
// taken, and what the interface's own implementation does for a caller's
// client. What each setting does on the wire is the live and hostile-server
// tests' business.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ExceptionAssertions.h"
#include "ThreadLocale.h"
#include "errors/GenericException.h"
#include "frame/ErrorReporting.h"
#include "frame/MessageIds.h"
#include "http/HTTPClientSettings.h"
#include "http/IHTTPClient.h"
#include "xmlrpc/XMLRPCClient.h"

namespace {

using namespace Orv_Net_HTTP;
using std::chrono::milliseconds;
namespace msg = orvan::msg;

bool Same(const HTTPClientSettings& a, const HTTPClientSettings& b) {
  return a.connectTimeout == b.connectTimeout && a.idleTimeout == b.idleTimeout &&
         a.leastRateBytes == b.leastRateBytes && a.leastRateWindow == b.leastRateWindow &&
         a.totalTimeout == b.totalTimeout && a.responseLimit == b.responseLimit &&
         a.acceptCompressed == b.acceptCompressed && a.userAgent == b.userAgent &&
         a.caFile == b.caFile && a.caPEM == b.caPEM && a.caDirectory == b.caDirectory &&
         a.clientCertificateFile == b.clientCertificateFile &&
         a.clientCertificatePEM == b.clientCertificatePEM && a.clientKeyFile == b.clientKeyFile &&
         a.clientKeyPEM == b.clientKeyPEM && a.keyPassphrase == b.keyPassphrase &&
         a.pinnedPublicKey == b.pinnedPublicKey && a.leastTLSVersion == b.leastTLSVersion &&
         a.proxy == b.proxy && a.noProxy == b.noProxy && a.keepCookies == b.keepCookies;
}

// Settings that differ from the defaults in every field.
HTTPClientSettings Changed() {
  HTTPClientSettings settings;
  settings.connectTimeout = milliseconds(1500);
  settings.idleTimeout = milliseconds(2500);
  settings.leastRateBytes = 0;
  settings.leastRateWindow = milliseconds(3500);
  settings.totalTimeout = milliseconds(4500);
  settings.responseLimit = 1;
  settings.acceptCompressed = true;
  settings.userAgent = "";
  settings.caFile = "/ca.pem";
  settings.caDirectory = "/ca";
  settings.clientCertificatePEM = "-----BEGIN CERTIFICATE-----";
  settings.clientKeyFile = "/client.key";
  settings.keyPassphrase = "passphrase";
  settings.pinnedPublicKey = "sha256//" + std::string(43, 'A') + "=";
  settings.leastTLSVersion = TLSVersion::TLS1_3;
  settings.proxy = "socks5h://user:secret@[::1]:1080";
  settings.noProxy = ".example.org, localhost";
  settings.keepCookies = true;
  return settings;
}

// One bad change, the id of the message it must raise and the texts put into that message, in
// order.
struct Refused {
  const char* name;
  std::function<void(HTTPClientSettings&)> change;
  unsigned int id;
  std::vector<std::string> inserts;
};

const std::vector<Refused>& RefusedCases() {
  static const std::vector<Refused> cases = {
      {"connectTimeout 0",
       [](auto& s) { s.connectTimeout = milliseconds(0); },
       msg::kTimeoutNotPositive,
       {"connectTimeout", "0"}},
      {"idleTimeout negative",
       [](auto& s) { s.idleTimeout = milliseconds(-5); },
       msg::kTimeoutNotPositive,
       {"idleTimeout", "-5"}},
      {"leastRateWindow 0",
       [](auto& s) { s.leastRateWindow = milliseconds(0); },
       msg::kTimeoutNotPositive,
       {"leastRateWindow", "0"}},
      {"totalTimeout negative",
       [](auto& s) { s.totalTimeout = milliseconds(-1); },
       msg::kTotalTimeoutNegative,
       {"-1"}},
      {"responseLimit 0", [](auto& s) { s.responseLimit = 0; }, msg::kResponseLimitZero, {}},
      {"userAgent with CR LF",
       [](auto& s) { s.userAgent = "a\r\nX-Injected: 1"; },
       msg::kUserAgentBreaksRequest,
       {}},
      {"userAgent with LF",
       [](auto& s) { s.userAgent = "a\nb"; },
       msg::kUserAgentBreaksRequest,
       {}},
      {"userAgent with NUL",
       [](auto& s) { s.userAgent = std::string("a\0b", 3); },
       msg::kUserAgentBreaksRequest,
       {}},
      {"caFile with NUL",
       [](auto& s) { s.caFile = std::string("/a\0b", 4); },
       msg::kSettingHoldsNul,
       {"caFile"}},
      {"keyPassphrase with NUL",
       [](auto& s) { s.keyPassphrase = std::string("se\0cret", 7); },
       msg::kSettingHoldsNul,
       {"keyPassphrase"}},
      {"caFile and caPEM",
       [](auto& s) { s.caPEM = "-----BEGIN CERTIFICATE-----"; },
       msg::kSettingsBothSet,
       {"caFile", "caPEM"}},
      {"both forms of the certificate",
       [](auto& s) { s.clientCertificateFile = "/client.pem"; },
       msg::kSettingsBothSet,
       {"clientCertificateFile", "clientCertificatePEM"}},
      {"both forms of the key",
       [](auto& s) { s.clientKeyPEM = "-----BEGIN PRIVATE KEY-----"; },
       msg::kSettingsBothSet,
       {"clientKeyFile", "clientKeyPEM"}},
      {"a key without a certificate",
       [](auto& s) { s.clientCertificatePEM.clear(); },
       msg::kKeyWithoutCertificate,
       {}},
      {"a pin that is no hash",
       [](auto& s) { s.pinnedPublicKey = "sha256//abc="; },
       msg::kPinMalformed,
       {"\"sha256//abc=\""}},
      {"a pin of another hash",
       [](auto& s) { s.pinnedPublicKey = "md5//" + std::string(43, 'A') + "="; },
       msg::kPinMalformed,
       {"\"md5//" + std::string(43, 'A') + "=\""}},
      {"a second pin that is no hash, quoted bounded",
       [](auto& s) { s.pinnedPublicKey += ";sha256//" + std::string(44, '*'); },
       msg::kPinMalformed,
       {"\"sha256//" + std::string(43, 'A') + "=;sha256//" + std::string(3, '*') + "...\""}},
      {"a TLS version outside the enumeration",
       [](auto& s) { s.leastTLSVersion = static_cast<TLSVersion>(9); },
       msg::kTLSVersionUnknown,
       {"9"}},
      {"a proxy of another scheme",
       [](auto& s) { s.proxy = "ftp://ann:secret@proxy:21"; },
       msg::kProxyURLMalformed,
       {"\"ftp://ann:********@proxy:21\""}},
      {"a proxy without a scheme",
       [](auto& s) { s.proxy = "proxy:3128"; },
       msg::kProxyURLMalformed,
       {"\"proxy:3128\""}},
      {"a proxy with a path",
       [](auto& s) { s.proxy = "http://ann:secret@proxy:3128/path"; },
       msg::kProxyURLMalformed,
       {"\"http://ann:********@proxy:3128/path\""}},
      {"a proxy with a bad port, its password masked",
       [](auto& s) { s.proxy = "https://ann:secret@proxy:99999"; },
       msg::kProxyURLMalformed,
       {"\"https://ann:********@proxy:99999\""}},
      {"a proxy without a host",
       [](auto& s) { s.proxy = "socks5://"; },
       msg::kProxyURLMalformed,
       {"\"socks5://\""}},
      {"noProxy with a line break",
       [](auto& s) { s.noProxy = "a\r\nb"; },
       msg::kNoProxyControl,
       {"\"a%0D%0Ab\""}},
      {"relative unixSocketPath",
       [](auto& s) { s.unixSocketPath = "run/app.sock"; },
       msg::kSocketPathRefused,
       {}},
      {"unixSocketPath too long for a socket address",
       [](auto& s) { s.unixSocketPath = "/" + std::string(107, 's'); },
       msg::kSocketPathRefused,
       {}},
      {"unixSocketPath with NUL",
       [](auto& s) { s.unixSocketPath = std::string("/a\0b", 4); },
       msg::kSocketPathRefused,
       {}},
  };
  return cases;
}

// Builds the full text a refusal must carry. A case without inserts loads the plain message;
// "idleTimeout negative" formats its message with "idleTimeout" and "-5". The default branch reads
// exactly two inserts, so a case with three needs a branch of its own.
std::wstring Expected(const Refused& c) {
  switch (c.inserts.size()) {
    case 0:
      return orvan::LoadMessageText(c.id);
    case 1:
      return orvan::FormatMessageById(c.id, {c.inserts[0]});
    default:
      return orvan::FormatMessageById(c.id, {c.inserts[0], c.inserts[1]});
  }
}

TEST(ClientSettingsTest, RefusedSettingsRaiseTheirMessageAndChangeNothing) {
  auto http = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", 9, false);
  // Both clients start from non-default settings, so a refusal that fell back to the defaults
  // would show as well as one that stored the bad value.
  http->SetSettings(Changed());
  Orv_Net_XMLRPC::XMLRPCClient xmlrpc(L"127.0.0.1", 9, L"/RPC2", false);
  xmlrpc.SetClientSettings(Changed());
  for (const Refused& c : RefusedCases()) {
    SCOPED_TRACE(c.name);
    // Starting from the valid set again leaves the one changed field as the only reason to refuse.
    HTTPClientSettings settings = Changed();
    c.change(settings);
    const std::wstring expected = Expected(c);
    // Without this check, a message id without text would match an empty message.
    ASSERT_FALSE(expected.empty());

    // The two clients report the same refusal differently: this one with a GenericException, the
    // XML-RPC client with a COrvException caught by reference. The text must be the same.
    auto e = orvtest::CatchPointer<GenericException>([&] { http->SetSettings(settings); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->m_message, expected);
    EXPECT_TRUE(Same(http->GetSettings(), Changed()));

    try {
      xmlrpc.SetClientSettings(settings);
      // Reached only when nothing was thrown. It does not end the test, so the remaining cases
      // still run.
      ADD_FAILURE() << "the XML-RPC client took it";
    } catch (const orvan::COrvException& refused) {
      EXPECT_EQ(refused.GetMessage(), expected);
    }
    EXPECT_TRUE(Same(xmlrpc.GetClientSettings(), Changed()));
  }
}

TEST(ClientSettingsTest, TheLibrarysClientsKeepWhatTheyAreGiven) {
  auto http = HTTPClientFactory::GetHTTPClient(L"127.0.0.1", 9, false);
  EXPECT_TRUE(Same(http->GetSettings(), HTTPClientSettings()));
  http->SetSettings(Changed());
  EXPECT_TRUE(Same(http->GetSettings(), Changed()));

  Orv_Net_XMLRPC::XMLRPCClient xmlrpc(L"127.0.0.1", 9, L"/RPC2", false);
  EXPECT_TRUE(Same(xmlrpc.GetClientSettings(), HTTPClientSettings()));
  xmlrpc.SetClientSettings(Changed());
  EXPECT_TRUE(Same(xmlrpc.GetClientSettings(), Changed()));
}

// A caller's own client that overrides neither SetSettings nor GetSettings,
// nor the UTF-8 forms of the credentials, which it cannot; it keeps the wide
// texts it is given.
class OwnClient : public IHTTPClient {
 public:
  void SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) override {
    m_credentials = std::wstring(userName) + L":" + password + L":" + std::to_wstring(authMode);
  }
  void SetSessionToken(const wchar_t* token) override { m_token = token; }
  void SendRequest(HTTPResponseMessage&, const HTTPRequestMessage&) override {}

  std::wstring m_credentials;
  std::wstring m_token;
};

TEST(ClientSettingsTest, ACallersOwnClientTakesOnlyTheDefaults) {
  OwnClient client;
  client.SetSettings(HTTPClientSettings());
  client.SetSettings(client.GetSettings());
  EXPECT_TRUE(Same(client.GetSettings(), HTTPClientSettings()));

  auto e = orvtest::CatchPointer<GenericException>([&] { client.SetSettings(Changed()); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->m_message, orvan::LoadMessageText(msg::kSettingsNotTaken));
  EXPECT_FALSE(e->m_message.empty());

  // A value that is refused anyway gets its own message.
  const Refused& bad = RefusedCases().front();
  HTTPClientSettings settings;
  bad.change(settings);
  auto refused = orvtest::CatchPointer<GenericException>([&] { client.SetSettings(settings); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->m_message, Expected(bad));

  // It keeps no cookies.
  EXPECT_TRUE(client.GetCookies().empty());
  client.ClearCookies();
  auto noCookies = orvtest::CatchPointer<GenericException>([&] { client.AddCookies("a"); });
  ASSERT_TRUE(noCookies);
  EXPECT_EQ(noCookies->GetMessageId(), msg::kCookiesNotKept);
}

// The UTF-8 forms hand the client's wide forms the text widened exactly, in
// any locale, and refuse what is not UTF-8 before the client sees it.
TEST(ClientSettingsTest, ACallersOwnClientTakesUTF8Credentials) {
  const orvtest::ThreadLocale latin1("de_DE.ISO-8859-1");
  OwnClient client;
  // OwnClient's own SetCredentials hides the base class's UTF-8 form.
  IHTTPClient& base = client;
  base.SetCredentials(std::string("\xC3\xBCser"), std::string("\xE6\x9D\xB1"), 1);
  EXPECT_EQ(client.m_credentials, L"\u00FCser:\u6771:1");
  base.SetSessionToken(std::string("t\xC3\xB6k"));
  EXPECT_EQ(client.m_token, L"t\u00F6k");

  auto e = orvtest::CatchPointer<GenericException>(
      [&] { base.SetCredentials(std::string("u"), std::string("\xF8\x88\x80\x80\x80"), 0); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetMessageId(), msg::kPasswordNotUTF8);
  EXPECT_EQ(e->m_message, orvan::LoadMessageText(msg::kPasswordNotUTF8));
  EXPECT_EQ(client.m_credentials, L"\u00FCser:\u6771:1");
}

}  // namespace
