// What the requests of one internet handle run with. Internal to
// liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_TRANSPORTSETTINGS_H
#define ORVPLATFORM_SRC_WININET_TRANSPORTSETTINGS_H

#include <chrono>
#include <memory>
#include <string>

namespace orvplatform::wininet {

// Made when the internet handle is opened and never changed after: its
// connections and their requests share the one object, so nothing copies a
// setting by hand on the way. Each field carries its default.
struct TransportSettings {
  // Sent as User-Agent, in UTF-8; empty: no User-Agent.
  std::string agent;
  // No proxy, not even one that the environment names.
  bool direct = false;
  // The platform's defaults, since the library sets no time-outs of its
  // own: the longest wait for a connection (TLS handshake included), and
  // the longest silence in both directions once it stands.
  std::chrono::milliseconds connectTimeout{60000};
  std::chrono::milliseconds idleTimeout{60000};
};

using SharedSettings = std::shared_ptr<const TransportSettings>;

// The time-outs in force for a request now: the settings', unless a test
// has replaced them (testing::SetTransportTimeouts).
std::chrono::milliseconds ConnectTimeout(const TransportSettings& settings);
std::chrono::milliseconds IdleTimeout(const TransportSettings& settings);

}  // namespace orvplatform::wininet

#endif
