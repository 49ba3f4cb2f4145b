#include "TransportSettings.h"

#include <atomic>
#include <cstdlib>
#include <initializer_list>

#include "platform/WinInet.h"

namespace orvplatform {

namespace {

// What a test put in place of the settings' time-outs and bounds; 0:
// nothing.
std::atomic<long> g_connectOverride{0};
std::atomic<long> g_idleOverride{0};
std::atomic<long long> g_leastBytesOverride{0};
std::atomic<long> g_rateWindowOverride{0};
std::atomic<long long> g_responseLimitOverride{0};

template <typename Number>
Number Positive(Number value) {
  return value > 0 ? value : 0;
}

std::chrono::milliseconds Overridden(const std::atomic<long>& replacement,
                                     std::chrono::milliseconds configured) {
  const long milliseconds = replacement.load();
  return milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : configured;
}

std::uint64_t Overridden(const std::atomic<long long>& replacement, std::uint64_t configured) {
  const long long value = replacement.load();
  return value > 0 ? static_cast<std::uint64_t>(value) : configured;
}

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
  return caFile == other.caFile && caDirectory == other.caDirectory && caPEM == other.caPEM &&
         certFile == other.certFile && certPEM == other.certPEM && keyFile == other.keyFile &&
         keyPEM == other.keyPEM && keyPassphrase == other.keyPassphrase &&
         pinnedKey == other.pinnedKey && leastVersion == other.leastVersion;
}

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
  return Overridden(g_connectOverride, settings.connectTimeout);
}

std::chrono::milliseconds IdleTimeout(const TransportSettings& settings) {
  return Overridden(g_idleOverride, settings.idleTimeout);
}

TransferRate LeastRate(const TransportSettings& settings) {
  return {Overridden(g_leastBytesOverride, settings.leastRate.bytes),
          Overridden(g_rateWindowOverride, settings.leastRate.window)};
}

std::uint64_t ResponseLimit(const TransportSettings& settings) {
  return Overridden(g_responseLimitOverride, settings.responseLimit);
}

}  // namespace wininet

namespace testing {

void SetTransportTimeouts(long connectMilliseconds, long idleMilliseconds) {
  g_connectOverride = Positive(connectMilliseconds);
  g_idleOverride = Positive(idleMilliseconds);
}

void SetTransportLimits(long long leastBytes, long rateWindowMilliseconds,
                        long long responseLimit) {
  g_leastBytesOverride = Positive(leastBytes);
  g_rateWindowOverride = Positive(rateWindowMilliseconds);
  g_responseLimitOverride = Positive(responseLimit);
}

}  // namespace testing

}  // namespace orvplatform
