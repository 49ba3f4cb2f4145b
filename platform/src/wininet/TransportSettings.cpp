#include "TransportSettings.h"

#include <atomic>

#include "platform/WinInet.h"

namespace orvplatform {

namespace {

// What a test put in place of the settings' time-outs; 0: nothing.
std::atomic<long> g_connectOverride{0};
std::atomic<long> g_idleOverride{0};

std::chrono::milliseconds Overridden(const std::atomic<long>& replacement,
                                     std::chrono::milliseconds configured) {
  const long milliseconds = replacement.load();
  return milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : configured;
}

}  // namespace

namespace wininet {

std::chrono::milliseconds ConnectTimeout(const TransportSettings& settings) {
  return Overridden(g_connectOverride, settings.connectTimeout);
}

std::chrono::milliseconds IdleTimeout(const TransportSettings& settings) {
  return Overridden(g_idleOverride, settings.idleTimeout);
}

}  // namespace wininet

namespace testing {

void SetTransportTimeouts(long connectMilliseconds, long idleMilliseconds) {
  g_connectOverride = connectMilliseconds > 0 ? connectMilliseconds : 0;
  g_idleOverride = idleMilliseconds > 0 ? idleMilliseconds : 0;
}

}  // namespace testing

}  // namespace orvplatform
