// Orv_Net_HTTP::HTTPClientSettings: how long a client waits, how much it
// takes, and what it asks the server for. IHTTPClient::SetSettings and
// Orv_Net_XMLRPC::XMLRPCClient::SetClientSettings take it; every field has
// the default that a client starts with.
//
//   HTTPClientSettings settings;
//   settings.connectTimeout = std::chrono::seconds(5);
//   settings.totalTimeout = std::chrono::seconds(10);
//   settings.acceptCompressed = true;
//   client->SetSettings(settings);
//
// Time-outs and limits hold what a server can make one request cost:
// connecting by connectTimeout, silence by idleTimeout, a server that talks
// just enough to keep the silence from running out by the least rate, the
// whole request by totalTimeout, and memory by responseLimit (the XML-RPC
// client's tree read from it by XMLRPCTextSettings::treeMemoryLimit). Each one that
// runs out ends the request with a message that names it and its value.
//
// Values that mean nothing (a zero or negative time-out, a zero limit, a
// user agent holding a line break) are refused by the call that sets them,
// which then changes nothing (13100 to 13103); the exceptions are
// documented per field.
//
// Settings take effect with the next request that the client sends; a
// request under way keeps what it started with. The connection that the
// client keeps serves the next request whatever changed: connectTimeout
// applies to the next connection that it makes.
#ifndef ORVNET_HTTP_HTTPCLIENTSETTINGS_H
#define ORVNET_HTTP_HTTPCLIENTSETTINGS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace Orv_Net_HTTP {

// The least TLS version that a client accepts; Default leaves it to
// libcurl and OpenSSL (TLS 1.2 on current systems).
enum class TLSVersion { Default, TLS1_0, TLS1_1, TLS1_2, TLS1_3 };

// A client's time-outs, limits, compression and user agent.
struct HTTPClientSettings {
  // The longest wait for a connection, the TLS handshake included. Must be
  // positive.
  std::chrono::milliseconds connectTimeout{60000};
  // The longest silence in either direction once the connection stands.
  // Must be positive.
  std::chrono::milliseconds idleTimeout{60000};
  // The least rate: every leastRateWindow of waiting for the server must
  // move leastRateBytes (request and response bytes together), so that a
  // server that sends a byte now and then ends the request after one window.
  // The default is 60 KiB in 60 s, 1 KiB/s on average. leastRateBytes 0
  // turns the least rate off; leastRateWindow must be positive.
  std::uint64_t leastRateBytes = 60 * 1024;
  // The window of the least rate; see leastRateBytes.
  std::chrono::milliseconds leastRateWindow{60000};
  // The longest that one request may take, from its start (connecting
  // included) to the response's last byte. 0, the default: no bound beyond
  // the ones above. Must not be negative.
  std::chrono::milliseconds totalTimeout{0};
  // The most body bytes that a response may have, announced or arrived;
  // counted after decoding when the body comes compressed. A head that
  // announces more is refused at once. Must be positive; the default is
  // 256 MiB.
  std::uint64_t responseLimit = std::uint64_t{256} << 20;
  // When true, requests send "Accept-Encoding: gzip, deflate" and a body
  // that comes compressed (gzip, or deflate in the zlib format or raw) is
  // decoded before the caller sees it; a body that cannot be decoded fails
  // the request. Its Content-Length counts the compressed bytes, which the
  // limit does not: such a body is held to the limit as it decodes. Off by
  // default, so that the request's header block stays as it is without it.
  bool acceptCompressed = false;
  // Sent as the User-Agent header, in UTF-8; empty: no User-Agent header.
  // A CR, LF or NUL in it is refused.
  std::string userAgent = "Orvan HTTP";

  // TLS trust and identity. Each text is UTF-8; empty: not set. A NUL in
  // one is refused (13170), and so are both forms of one thing at once
  // (13171). The server's certificate and host name are verified whatever
  // is set here; nothing turns that off.
  //
  // The CA certificates that the server's chain must lead to, as a PEM
  // file. With none of caFile, caPEM and caDirectory set, the environment's
  // SSL_CERT_FILE and SSL_CERT_DIR apply, else the system's store.
  std::string caFile;
  // The same as PEM text, in place of caFile.
  std::string caPEM;
  // A directory of hashed CA files (openssl rehash), beside caFile or
  // caPEM.
  std::string caDirectory;
  // The client certificate for a server that asks for one, as a PEM file.
  std::string clientCertificateFile;
  // The same as PEM text, in place of clientCertificateFile.
  std::string clientCertificatePEM;
  // The certificate's private key as a PEM file; the certificate's file or
  // text may hold it instead. A key without a certificate is refused
  // (13172).
  std::string clientKeyFile;
  // The same as PEM text, in place of clientKeyFile.
  std::string clientKeyPEM;
  // The passphrase of an encrypted key. It is handed to TLS alone: never
  // written to a log, a message or the exchange observer; the client's
  // copies are overwritten when new settings replace it and when the
  // client goes.
  std::string keyPassphrase;
  // The SHA-256 hashes of the public keys that the server may have, in
  // libcurl's form: "sha256//" and the hash in Base64, several joined by
  // ";" (13173 otherwise). A server with another key fails the request
  // with 12811 (cause Certificate), even when its certificate is trusted.
  std::string pinnedPublicKey;
  // The least TLS version (13174 for a value outside the enumeration).
  TLSVersion leastTLSVersion = TLSVersion::Default;

  // The proxy, in place of the environment's (http_proxy, https_proxy,
  // all_proxy): "http://", "https://", "socks5://" or "socks5h://" (names
  // resolved by the proxy), optional "user:password@" (percent-encoded, as
  // in a server URL), a host and an optional port (1080 without one);
  // 13175 otherwise. Empty: the environment's. The credentials are never
  // shown: messages mask the password as they do a server URL's.
  std::string proxy;
  // The hosts reached without a proxy, in place of the environment's
  // no_proxy: names, domains (".example.org") and addresses, joined by
  // ",", or "*" for every host. Empty: the environment's. A control
  // character in it is refused (13176).
  std::string noProxy;

  // An in-memory cookie store: the cookies that the server sets are sent
  // back with the client's later requests, under libcurl's rules (domain,
  // path, expiry, secure). The store belongs to the client; turning this
  // off keeps it but sends nothing. See IHTTPClient::GetCookies. The store
  // keeps 1000 cookies: a response that takes it past them fails with
  // 12811 (cause Protocol, 13180 in its text) and the store is emptied, so
  // that no server can make it grow without end. Off by default.
  bool keepCookies = false;
  // The path of a Unix domain socket that the client reaches its server
  // through, in place of the host and port (which still name it in the Host
  // header): for clients made from parts. Empty, the default: the client's
  // own server, which for a unix://, http+unix:// or scgi+unix:// URL is
  // the URL's socket (settings that leave this empty keep it). Must be
  // absolute and fit a socket address (at most 107 bytes), without NUL
  // (13152). No proxy is used for a socket.
  std::string unixSocketPath;
};

}  // namespace Orv_Net_HTTP

#endif
