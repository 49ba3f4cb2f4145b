/*
 * Carries the TLS, proxy and cookie options into the HTTP client's settings, and reads and writes
 * cookie files. CheckConnectionOptions compares the options with each other without looking at the
 * environment. ApplyConnectionOptions then fetches the passphrase and, through ProxyURL, the proxy
 * password, and gives both to the SecretMask. Failures raise UsageError, except in WriteCookieJar,
 * which returns false.
 */
#include "ConnectionOptions.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "UsageError.h"

namespace orvcall {

namespace {

std::string FromVariable(const Environment& environment, const std::string& name,
                         const char* what) {
  const char* value = environment(name);
  // Null means unset; a variable that is set but empty gives an empty string.
  if (value == nullptr) {
    throw UsageError("the environment variable " + name + " (" + what + ") is not set");
  }
  return value;
}

// text with everything but unreserved characters percent-encoded, as user
// information carries it.
std::string PercentEncoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      encoded += c;
    } else {
      encoded += '%';
      // High half first: "@" is byte 0x40 and becomes "%40". The unsigned byte matters, since a
      // negative char would index outside the table.
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}

}  // namespace

void CheckConnectionOptions(const Options& options) {
  // Either option will do, because a certificate file can also hold the key.
  if (!options.passphraseVariable.empty() && options.keyFile.empty() &&
      options.certificateFile.empty()) {
    throw UsageError("--pass-env needs --key or --cert");
  }
  if (!options.proxyPasswordVariable.empty() && options.proxy.empty()) {
    throw UsageError("--proxy-pass-env needs --proxy");
  }
  if (options.digest && !options.hasUser) {
    throw UsageError("--digest needs --user");
  }
}

std::string ProxyURL(const Options& options, const Environment& environment) {
  const std::string& url = options.proxy;
  const std::size_t separator = url.find("://");
  const std::size_t start = separator == std::string::npos ? 0 : separator + 3;
  const std::size_t end = url.find_first_of("/?#", start);
  const std::size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
  const bool hasUser = at != std::string::npos && at >= start;
  // Without a colon find returns npos, which is larger than any position. The colon of a port
  // comes after the "@" and passes too.
  if (hasUser && url.find(':', start) < at) {
    throw UsageError("a password does not belong in the --proxy URL; use --proxy-pass-env VAR");
  }
  if (options.proxyPasswordVariable.empty()) {
    return url;
  }
  if (!hasUser) {
    throw UsageError("--proxy-pass-env needs a user name in the --proxy URL (USER@HOST)");
  }
  const std::string password =
      FromVariable(environment, options.proxyPasswordVariable, "proxy password");
  return url.substr(0, at) + ":" + PercentEncoded(password) + url.substr(at);
}

void ApplyConnectionOptions(const Options& options, const Environment& environment,
                            Orv_Net_HTTP::HTTPClientSettings& settings, SecretMask& mask) {
  settings.caFile = options.caFile;
  settings.caDirectory = options.caDirectory;
  settings.clientCertificateFile = options.certificateFile;
  settings.clientKeyFile = options.keyFile;
  if (!options.passphraseVariable.empty()) {
    settings.keyPassphrase =
        FromVariable(environment, options.passphraseVariable, "key passphrase");
    mask.AddText(settings.keyPassphrase);
  }
  settings.pinnedPublicKey = options.pinnedPublicKey;
  if (!options.proxy.empty()) {
    settings.proxy = ProxyURL(options, environment);
    if (!options.proxyPasswordVariable.empty()) {
      // Read again from the variable, since ProxyURL returns only the finished URL.
      mask.AddText(FromVariable(environment, options.proxyPasswordVariable, "proxy password"));
    }
  }
  // Without --noproxy the setting keeps the value it came with.
  if (options.noProxy) {
    settings.noProxy = *options.noProxy;
  }
  // A jar alone is reason enough: cookies must be kept during the calls to be written afterwards.
  settings.keepCookies = !options.cookieFile.empty() || !options.cookieJar.empty();
}

std::string ReadCookieFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw UsageError("the cookie file " + path + " cannot be read");
  }
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    throw UsageError("the cookie file " + path + " cannot be read");
  }
  return text;
}

bool WriteCookieJar(const std::string& path, const Orv_Net_XMLRPC::XMLRPCClient& client) {
  // The customary first line of this format. With no cookies the file is still replaced and holds
  // this line alone.
  std::string text = "# Netscape HTTP Cookie File\n";
  for (const std::string& cookie : client.GetCookies()) {
    text += cookie;
    text += '\n';
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows in
  // the result.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace orvcall
