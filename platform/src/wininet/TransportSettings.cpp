/*
 * Reads the proxy variables of the environment into a handle's settings, and picks which proxy and
 * bypass list a request goes by. The client's own values win over the environment's, and the
 * choice is made at each lookup, so both stay in the settings side by side. The other functions
 * hand out single settings as they stand.
 */
#include "TransportSettings.h"

#include <cstdlib>
#include <initializer_list>

namespace orvplatform {

namespace {

// The first of the variables that is set to something; empty when none is.
std::string FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return std::string();
}

}  // namespace

namespace wininet {

void ReadProxyEnvironment(TransportSettings& settings) {
  const std::string everyScheme = FirstSet({"all_proxy", "ALL_PROXY"});
  settings.httpProxy = FirstSet({"http_proxy"});
  if (settings.httpProxy.empty()) {
    settings.httpProxy = everyScheme;
  }
  settings.httpsProxy = FirstSet({"https_proxy", "HTTPS_PROXY"});
  if (settings.httpsProxy.empty()) {
    settings.httpsProxy = everyScheme;
  }
  settings.noProxy = FirstSet({"no_proxy", "NO_PROXY"});
}

bool TLSIdentity::operator==(const TLSIdentity& other) const {
  // The fields are compared by hand, so a new one must join them, or two identities that differ
  // only in it count as equal.
  return caFile == other.caFile && caDirectory == other.caDirectory && caPEM == other.caPEM &&
         certFile == other.certFile && certPEM == other.certPEM && keyFile == other.keyFile &&
         keyPEM == other.keyPEM && keyPassphrase == other.keyPassphrase &&
         pinnedKey == other.pinnedKey && leastVersion == other.leastVersion;
}

// The client's proxy serves http and https alike. The reference points into settings, which must
// outlive it.
const std::string& ProxyOf(const TransportSettings& settings, bool secure) {
  if (!settings.identity.proxy.url.empty()) {
    return settings.identity.proxy.url;
  }
  return secure ? settings.httpsProxy : settings.httpProxy;
}

const std::string& NoProxyOf(const TransportSettings& settings) {
  return settings.identity.proxy.noProxy.empty() ? settings.noProxy
                                                 : settings.identity.proxy.noProxy;
}

std::chrono::milliseconds ConnectTimeout(const TransportSettings& settings) {
  return settings.connectTimeout;
}

std::chrono::milliseconds IdleTimeout(const TransportSettings& settings) {
  return settings.idleTimeout;
}

TransferRate LeastRate(const TransportSettings& settings) {
  return settings.leastRate;
}

std::uint64_t ResponseLimit(const TransportSettings& settings) {
  return settings.responseLimit;
}

}  // namespace wininet

}  // namespace orvplatform
