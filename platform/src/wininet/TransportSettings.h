// What the requests of one internet handle run with. Internal to
// liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_TRANSPORTSETTINGS_H
#define ORVPLATFORM_SRC_WININET_TRANSPORTSETTINGS_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SecretText.h"

namespace orvplatform::wininet {

// The least that a request must move in every window of waiting for the
// server once its connection stands: request and response bytes together.
struct TransferRate {
  std::uint64_t bytes;
  std::chrono::milliseconds window;
};

// A client's own TLS trust and identity; every text empty: none. The trust
// store is caFile or caPEM (the PEM text in place of the file) and
// caDirectory; with none of the three, the environment's (SSL_CERT_FILE,
// SSL_CERT_DIR) or the system's. The client certificate and its key come
// as files or PEM text; keyPassphrase opens an encrypted key. pinnedKey is
// libcurl's "sha256//BASE64[;sha256//...]". leastVersion is a
// CURL_SSLVERSION_* value, CURL_SSLVERSION_DEFAULT (0) for libcurl's own.
struct TLSIdentity {
  std::string caFile;
  std::string caDirectory;
  std::string caPEM;
  std::string certFile;
  std::string certPEM;
  std::string keyFile;
  std::string keyPEM;
  SecretText keyPassphrase;
  std::string pinnedKey;
  long leastVersion = 0;

  bool operator==(const TLSIdentity& other) const;
  bool operator!=(const TLSIdentity& other) const { return !(*this == other); }
};

// A client's own proxy and the hosts reached without one, which stand in
// place of the environment's when they are not empty; the proxy's
// credentials travel apart from its URL, so that no detail that names the
// proxy shows them.
struct ClientProxy {
  std::string url;
  std::string userName;
  SecretText password;
  std::string noProxy;

  bool operator==(const ClientProxy& other) const {
    return url == other.url && userName == other.userName && password == other.password &&
           noProxy == other.noProxy;
  }
  bool operator!=(const ClientProxy& other) const { return !(*this == other); }
};

// Digest credentials, which libcurl answers a server's challenge with;
// userName empty: none.
struct DigestCredentials {
  std::string userName;
  SecretText password;

  bool operator==(const DigestCredentials& other) const {
    return userName == other.userName && password == other.password;
  }
  bool operator!=(const DigestCredentials& other) const { return !(*this == other); }
};

// The client's additions to what a request runs with: its TLS identity,
// its proxy, its cookie store (kept by the connection handle's pool) and
// its Digest credentials.
struct ClientIdentity {
  TLSIdentity tls;
  ClientProxy proxy;
  bool cookies = false;
  DigestCredentials digest;

  bool operator==(const ClientIdentity& other) const {
    return tls == other.tls && proxy == other.proxy && cookies == other.cookies &&
           digest == other.digest;
  }
  bool operator!=(const ClientIdentity& other) const { return !(*this == other); }
};

// Made when the internet handle is opened and never changed after: its
// connections and their requests share the one object, so nothing copies a
// setting by hand on the way. Each field carries its default.
//
// InternetSetOptionW changes a setting by putting a changed copy in place
// of a handle's object: handles opened from it afterwards, and requests
// opened afterwards, take the copy; a request keeps the object it was
// opened with from start to end.
//
// The time-outs and bounds together hold what a server can make a request
// cost: connecting is bounded by connectTimeout, silence by idleTimeout, a
// server that talks just enough to keep the silence from running out by
// leastRate, the whole request by totalTimeout, and memory by responseLimit
// and headLimit.
struct TransportSettings {
  // Sent as User-Agent, in UTF-8; empty: no User-Agent.
  std::string agent;
  // The proxy for http and for https requests, and the hosts that are
  // reached without one; empty: none. Read from the environment once, when
  // the internet handle opens (ReadProxyEnvironment), as libcurl would read
  // it for every request: a program that changes these variables reaches
  // the handles it opens afterwards. A handle opened for direct access
  // leaves them empty, whatever the environment names.
  std::string httpProxy;
  std::string httpsProxy;
  std::string noProxy;
  // The platform's defaults, since the library sets no time-outs of its
  // own: the longest wait for a connection (TLS handshake included), and
  // the longest silence in both directions once it stands.
  std::chrono::milliseconds connectTimeout{60000};
  std::chrono::milliseconds idleTimeout{60000};
  // 60 KiB in each 60 s of waiting: 1 KiB/s on average, which no real
  // server falls below while it answers, and which a response of a few
  // hundred MiB passes on any link a person would use. A server that sends
  // a byte now and then, or an interim response every few seconds, ends
  // the request after one window.
  // leastRate.bytes 0 turns it off.
  TransferRate leastRate{60 * 1024, std::chrono::milliseconds(60000)};
  // The longest a request may take from its start (connecting included)
  // to its last byte; 0: no bound of its own.
  std::chrono::milliseconds totalTimeout{0};
  // The most body bytes a response may have, announced or arrived. A body
  // is held whole by its reader, so this is what a server can make it
  // hold: well above the responses we expect (100 MiB passes), well below
  // the memory of a small machine.
  std::uint64_t responseLimit = std::uint64_t{256} << 20;
  // The most bytes that a response's heads may have together, interim
  // heads included: far above what servers send, and below the bound that
  // libcurl itself may set on them (300 KiB in recent builds, less the
  // 100 KiB it allows one line), so that this one is met first and reported
  // as what it is. libcurl without such a bound keeps every line it reads.
  std::uint64_t headLimit = std::uint64_t{192} << 10;
  // The most cookies that a connection handle's store keeps: far above what
  // a server sets for a session, and with libcurl's bounds on a cookie's
  // size (about 5 KB) a few MiB at most.
  std::uint64_t cookieLimit = 1000;
  // Ask for gzip and deflate (Accept-Encoding) and hand over a body that
  // comes so coded decoded; responseLimit then counts decoded bytes.
  bool decodeContent = false;
  // What the client set of its own (InternetSetOptionW's identity options).
  ClientIdentity identity;
  // The Unix domain socket that requests go to in place of host and port;
  // empty: TCP.
  std::string unixSocketPath;
};

using SharedSettings = std::shared_ptr<const TransportSettings>;

// Fills the proxies of settings from the variables that libcurl reads, in
// its order: http_proxy for http (never HTTP_PROXY, which a CGI program's
// client could set through a "Proxy:" header), https_proxy or HTTPS_PROXY
// for https, all_proxy or ALL_PROXY for either when those name none, and
// no_proxy or NO_PROXY. A variable set to nothing counts as not set.
void ReadProxyEnvironment(TransportSettings& settings);

// The time-outs and bounds in force for a request with these settings.
std::chrono::milliseconds ConnectTimeout(const TransportSettings& settings);
std::chrono::milliseconds IdleTimeout(const TransportSettings& settings);
TransferRate LeastRate(const TransportSettings& settings);
std::uint64_t ResponseLimit(const TransportSettings& settings);

// The proxy of a request (secure: an https one), and the hosts reached
// without one: the client's own when set, else the environment's.
const std::string& ProxyOf(const TransportSettings& settings, bool secure);
const std::string& NoProxyOf(const TransportSettings& settings);

}  // namespace orvplatform::wininet

#endif
