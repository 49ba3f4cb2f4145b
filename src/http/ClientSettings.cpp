/*
 * Decides whether a client's settings can be used and writes them to a transport handle as
 * options. CheckSettings goes through the fields in a fixed order and raises at the first one it
 * refuses; CheckIdentity does the same for the TLS, proxy and cookie group. ApplySettings expects
 * that check to have passed, converts the fields and sets one option after another until one is
 * refused, with ApplyIdentity doing its part in the middle. SplitProxy serves both sides: once to
 * validate the proxy, once more to take it apart. Nothing is kept between calls.
 */
#include "http/ClientSettings.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "errors/GenericException.h"
#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "http/ServerURL.h"
#include "http/URLQuote.h"
#include "platform/CodePage.h"
#include "platform/HeaderText.h"
#include "platform/SecretText.h"
#include "platform/Types.h"

namespace Orv_Net_HTTP {

using orvplatform::DWORD;

namespace {

// Leaves by an exception every time, so the code behind a call may rely on the refused condition
// being false.
[[noreturn]] void Refuse(unsigned int id, std::initializer_list<orvan::MessageInsert> inserts) {
  orvan::ThrowGenericException(id, orvan::FormatMessageById(id, inserts));
}

// Zero is refused as well as negative values. The total timeout has a check of its own because
// zero is allowed there.
void CheckPositive(const char* field, std::chrono::milliseconds value) {
  if (value.count() <= 0) {
    Refuse(orvan::msg::kTimeoutNotPositive, {field, std::to_string(value.count())});
  }
}

// The option receives the address and size of this eight-byte parameter, so narrower values such
// as the DWORD switches are set without this helper.
bool SetNumber(orvplatform::HINTERNET handle, DWORD option, std::uint64_t value) {
  return orvplatform::InternetSetOptionW(handle, option, &value, sizeof value);
}

// A negative count would wrap to a huge number (-1 becomes 2^64 - 1); CheckSettings has to refuse
// those first.
std::uint64_t Milliseconds(std::chrono::milliseconds value) {
  return static_cast<std::uint64_t>(value.count());
}

// The TLS identity, proxy and cookie settings.

// The longest piece of a setting's text that a message quotes.
constexpr std::size_t kQuotedTextLimit = 64;

// A setting's text as a message quotes it: bounded, and in the URL
// quote's form.
std::string QuoteSettingText(std::string_view text) {
  if (text.size() <= kQuotedTextLimit) {
    return QuoteURL(text);
  }
  // The cut comes before the quoting, so the limit counts bytes of the setting and not of its
  // quoted form.
  std::string quote = QuoteURL(text.substr(0, kQuotedTextLimit));
  // The dots go in front of the last character, which keeps the closing mark of the quote at the
  // end.
  quote.insert(quote.size() - 1, "...");
  return quote;
}

// The message names the field and leaves out its text, which matters for keyPassphrase.
void CheckNoNul(const char* field, const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    Refuse(orvan::msg::kSettingHoldsNul, {field});
  }
}

// An empty text counts as not set, so a pair with both sides empty passes.
void CheckNotBoth(const char* first, const std::string& a, const char* second,
                  const std::string& b) {
  if (!a.empty() && !b.empty()) {
    Refuse(orvan::msg::kSettingsBothSet, {first, second});
  }
}

// "=" is left out here: IsPinList accepts it in the last place alone, so a pin ending in "=="
// fails.
bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// "sha256//" and 44 characters of Base64 (32 bytes: 43 and one "="), one
// or several joined by ";".
bool IsPinList(std::string_view pins) {
  constexpr std::string_view kPrefix = "sha256//";
  constexpr std::size_t kHashLength = 44;
  while (true) {
    const std::size_t end = pins.find(';');
    // Without a ";" end is npos and the pin is all that remains. An empty list, or one ending in
    // ";", yields an empty pin here and fails the length test.
    const std::string_view pin = pins.substr(0, end);
    // A pin has 8 + 44 = 52 characters. The length is tested first, so back() is never called on
    // an empty pin.
    if (pin.size() != kPrefix.size() + kHashLength || pin.substr(0, kPrefix.size()) != kPrefix ||
        pin.back() != '=') {
      return false;
    }
    // Covers indexes 8 to 50, the 43 characters between the prefix and the final "=".
    for (std::size_t i = kPrefix.size(); i + 1 < pin.size(); ++i) {
      if (!IsBase64Character(pin[i])) {
        return false;
      }
    }
    if (end == std::string_view::npos) {
      return true;
    }
    pins.remove_prefix(end + 1);
  }
}

// The number that INTERNET_OPTION_LEAST_TLS_VERSION takes for version; all
// bits set for a value outside the enumeration.
DWORD TLSVersionNumber(TLSVersion version) {
  // Without a default label a compiler can warn about an enumerator that has no case; such a value
  // falls through to the marker below, which CheckIdentity refuses.
  switch (version) {
    case TLSVersion::Default:
      return 0;
    case TLSVersion::TLS1_0:
      return 10;
    case TLSVersion::TLS1_1:
      return 11;
    case TLSVersion::TLS1_2:
      return 12;
    case TLSVersion::TLS1_3:
      return 13;
  }
  return ~DWORD{0};
}

// The schemes of a proxy URL, in lower case.
constexpr std::string_view kProxySchemes[] = {"http", "https", "socks5", "socks5h"};

// A proxy URL as the transport takes it: the URL without its user
// information, which travels on its own.
struct ProxyParts {
  // The scheme in lower case, "://" and the host with its port if one was given, without a path or
  // a trailing slash.
  std::string url;
  std::string userName;
  orvplatform::SecretText password;
};

// proxy taken apart; raises 13175 when it is not a proxy URL. The host, the
// port and the user information are read as a server URL's are.
ProxyParts SplitProxy(const std::string& proxy) {
  // The lambda never returns, since Refuse throws; the steps after each call depend on that.
  const auto refuse = [&proxy]() {
    Refuse(orvan::msg::kProxyURLMalformed, {QuoteSettingText(proxy)});
  };
  const std::size_t separator = proxy.find("://");
  if (separator == std::string::npos) {
    refuse();
  }
  std::string scheme = proxy.substr(0, separator);
  for (char& c : scheme) {
    // Converted by ASCII range, so the result doesn't depend on the locale.
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  bool known = false;
  for (const std::string_view name : kProxySchemes) {
    known = known || scheme == name;
  }
  if (!known) {
    refuse();
  }
  const std::string rest = proxy.substr(separator + 3);
  ServerURL parsed;
  try {
    parsed = ServerURL::Parse("http://" + rest);
  } catch (GenericException* e) {
    // The exception is raised as a pointer, so the handler has to release it before the proxy's
    // own message takes its place. Other exception types pass through.
    e->Delete();
    refuse();
  }
  // The copy has to be taken before the next line wipes its source.
  orvplatform::SecretText password(parsed.password);
  orvplatform::WipeText(parsed.password);
  if (!parsed.path.empty() && parsed.path != "/") {
    refuse();
  }
  const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  ProxyParts parts;
  parts.url = scheme + "://" + authority.substr(authority.rfind('@') + 1);
  parts.userName = parsed.userName;
  parts.password = password;
  return parts;
}

// The order of the checks decides which message a caller sees when several fields are wrong.
void CheckIdentity(const HTTPClientSettings& settings) {
  const std::pair<const char*, const std::string*> texts[] = {
      {"caFile", &settings.caFile},
      {"caPEM", &settings.caPEM},
      {"caDirectory", &settings.caDirectory},
      {"clientCertificateFile", &settings.clientCertificateFile},
      {"clientCertificatePEM", &settings.clientCertificatePEM},
      {"clientKeyFile", &settings.clientKeyFile},
      {"clientKeyPEM", &settings.clientKeyPEM},
      {"keyPassphrase", &settings.keyPassphrase},
      {"pinnedPublicKey", &settings.pinnedPublicKey},
  };
  for (const auto& [field, text] : texts) {
    CheckNoNul(field, *text);
  }
  CheckNotBoth("caFile", settings.caFile, "caPEM", settings.caPEM);
  CheckNotBoth("clientCertificateFile", settings.clientCertificateFile, "clientCertificatePEM",
               settings.clientCertificatePEM);
  CheckNotBoth("clientKeyFile", settings.clientKeyFile, "clientKeyPEM", settings.clientKeyPEM);
  // Only a key without a certificate is refused; a certificate without a key passes.
  if ((!settings.clientKeyFile.empty() || !settings.clientKeyPEM.empty()) &&
      settings.clientCertificateFile.empty() && settings.clientCertificatePEM.empty()) {
    Refuse(orvan::msg::kKeyWithoutCertificate, {});
  }
  // IsPinList refuses an empty list, so the unset field has to be excluded first.
  if (!settings.pinnedPublicKey.empty() && !IsPinList(settings.pinnedPublicKey)) {
    Refuse(orvan::msg::kPinMalformed, {QuoteSettingText(settings.pinnedPublicKey)});
  }
  if (TLSVersionNumber(settings.leastTLSVersion) == ~DWORD{0}) {
    Refuse(orvan::msg::kTLSVersionUnknown,
           {std::to_string(static_cast<int>(settings.leastTLSVersion))});
  }
  if (!settings.proxy.empty()) {
    // The parts are dropped; the call is made for the exception it raises on a malformed proxy.
    SplitProxy(settings.proxy);
  }
  for (const char c : settings.noProxy) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // be taken for a control character. The test also catches NUL.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      Refuse(orvan::msg::kNoProxyControl, {QuoteSettingText(settings.noProxy)});
    }
  }
}

// An empty text is sent too, with length 0, so a field emptied since the last call still reaches
// the transport.
bool SetText(orvplatform::HINTERNET handle, DWORD option, const std::string& text) {
  return orvplatform::InternetSetOptionW(handle, option, text.data(),
                                         static_cast<DWORD>(text.size()));
}

bool ApplyIdentity(orvplatform::HINTERNET handle, const HTTPClientSettings& settings) {
  namespace p = orvplatform;
  // Without a proxy the parts are empty, and the three proxy options are set to empty texts.
  const ProxyParts proxy = settings.proxy.empty() ? ProxyParts() : SplitProxy(settings.proxy);
  const DWORD version = TLSVersionNumber(settings.leastTLSVersion);
  const DWORD cookies = settings.keepCookies ? 1 : 0;
  // The chain stops at the first option refused and leaves the later ones untouched.
  return SetText(handle, p::INTERNET_OPTION_CA_FILE, settings.caFile) &&
         SetText(handle, p::INTERNET_OPTION_CA_PEM, settings.caPEM) &&
         SetText(handle, p::INTERNET_OPTION_CA_DIRECTORY, settings.caDirectory) &&
         SetText(handle, p::INTERNET_OPTION_CLIENT_CERT_FILE, settings.clientCertificateFile) &&
         SetText(handle, p::INTERNET_OPTION_CLIENT_CERT_PEM, settings.clientCertificatePEM) &&
         SetText(handle, p::INTERNET_OPTION_CLIENT_KEY_FILE, settings.clientKeyFile) &&
         SetText(handle, p::INTERNET_OPTION_CLIENT_KEY_PEM, settings.clientKeyPEM) &&
         SetText(handle, p::INTERNET_OPTION_CLIENT_KEY_PASSPHRASE, settings.keyPassphrase) &&
         SetText(handle, p::INTERNET_OPTION_PINNED_PUBLIC_KEY, settings.pinnedPublicKey) &&
         p::InternetSetOptionW(handle, p::INTERNET_OPTION_LEAST_TLS_VERSION, &version,
                               sizeof version) &&
         SetText(handle, p::INTERNET_OPTION_CLIENT_PROXY, proxy.url) &&
         SetText(handle, p::INTERNET_OPTION_CLIENT_PROXY_USER, proxy.userName) &&
         SetText(handle, p::INTERNET_OPTION_CLIENT_PROXY_PASSWORD, proxy.password.Text()) &&
         SetText(handle, p::INTERNET_OPTION_CLIENT_NO_PROXY, settings.noProxy) &&
         p::InternetSetOptionW(handle, p::INTERNET_OPTION_COOKIES, &cookies, sizeof cookies);
}

}  // namespace

void CheckSettings(const HTTPClientSettings& settings) {
  CheckPositive("connectTimeout", settings.connectTimeout);
  CheckPositive("idleTimeout", settings.idleTimeout);
  CheckPositive("leastRateWindow", settings.leastRateWindow);
  // Zero passes here, unlike in the three timeouts above.
  if (settings.totalTimeout.count() < 0) {
    Refuse(orvan::msg::kTotalTimeoutNegative, {std::to_string(settings.totalTimeout.count())});
  }
  if (settings.responseLimit == 0) {
    Refuse(orvan::msg::kResponseLimitZero, {});
  }
  // A line break would end the User-Agent header early and let the rest of the text stand as
  // further header lines.
  if (orvplatform::HasLineBreakOrNul(settings.userAgent)) {
    Refuse(orvan::msg::kUserAgentBreaksRequest, {});
  }
  CheckIdentity(settings);
  // IsSocketPath refuses an empty path, but here an empty one means that no socket is set.
  if (!settings.unixSocketPath.empty() && !IsSocketPath(settings.unixSocketPath)) {
    Refuse(orvan::msg::kSocketPathRefused, {});
  }
}

// The limit counts bytes, not characters: a path of 107 bytes passes, one of 108 does not.
bool IsSocketPath(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.size() <= kLongestSocketPath &&
         path.find('\0') == std::string::npos;
}

// IHTTPClient::SetSettings accepts nothing but defaults on the strength of this answer, so a field
// added to the settings has to be compared here too, or a changed value would be dropped without a
// message.
bool AreDefaults(const HTTPClientSettings& settings) {
  const HTTPClientSettings defaults;
  return settings.connectTimeout == defaults.connectTimeout &&
         settings.idleTimeout == defaults.idleTimeout &&
         settings.leastRateBytes == defaults.leastRateBytes &&
         settings.leastRateWindow == defaults.leastRateWindow &&
         settings.totalTimeout == defaults.totalTimeout &&
         settings.responseLimit == defaults.responseLimit &&
         settings.acceptCompressed == defaults.acceptCompressed &&
         settings.userAgent == defaults.userAgent && settings.caFile.empty() &&
         settings.caPEM.empty() && settings.caDirectory.empty() &&
         settings.clientCertificateFile.empty() && settings.clientCertificatePEM.empty() &&
         settings.clientKeyFile.empty() && settings.clientKeyPEM.empty() &&
         settings.keyPassphrase.empty() && settings.pinnedPublicKey.empty() &&
         settings.leastTLSVersion == defaults.leastTLSVersion && settings.proxy.empty() &&
         settings.noProxy.empty() && settings.keepCookies == defaults.keepCookies &&
         settings.unixSocketPath == defaults.unixSocketPath;
}

bool ApplySettings(orvplatform::HINTERNET handle, const HTTPClientSettings& settings) {
  namespace p = orvplatform;
  // Both conversions run before the first option is set, so one that raises leaves the handle as
  // it was.
  const std::wstring agent = orvan::ToWide(settings.userAgent, p::CP_UTF8);
  const DWORD decoding = settings.acceptCompressed ? 1 : 0;
  const std::wstring socketPath = orvan::ToWide(settings.unixSocketPath, p::CP_UTF8);
  // The sizes of the two wide texts count characters, not bytes. After a false result HTTPClient
  // drops its connection handle, so a partly configured one is not used for requests.
  return SetNumber(handle, p::INTERNET_OPTION_CONNECT_TIMEOUT,
                   Milliseconds(settings.connectTimeout)) &&
         SetNumber(handle, p::INTERNET_OPTION_IDLE_TIMEOUT, Milliseconds(settings.idleTimeout)) &&
         SetNumber(handle, p::INTERNET_OPTION_LEAST_RATE_BYTES, settings.leastRateBytes) &&
         SetNumber(handle, p::INTERNET_OPTION_LEAST_RATE_WINDOW,
                   Milliseconds(settings.leastRateWindow)) &&
         SetNumber(handle, p::INTERNET_OPTION_TOTAL_TIMEOUT, Milliseconds(settings.totalTimeout)) &&
         SetNumber(handle, p::INTERNET_OPTION_RESPONSE_LIMIT, settings.responseLimit) &&
         p::InternetSetOptionW(handle, p::INTERNET_OPTION_USER_AGENT, agent.data(),
                               static_cast<DWORD>(agent.size())) &&
         p::InternetSetOptionW(handle, p::INTERNET_OPTION_HTTP_DECODING, &decoding,
                               sizeof decoding) &&
         ApplyIdentity(handle, settings) &&
         p::InternetSetOptionW(handle, p::INTERNET_OPTION_UNIX_SOCKET_PATH, socketPath.data(),
                               static_cast<DWORD>(socketPath.size()));
}

}  // namespace Orv_Net_HTTP
