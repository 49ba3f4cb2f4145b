// HTTPClient: the library's only IHTTPClient, on the platform's HTTP
// library. Library-internal; callers get one from HTTPClientFactory.
#ifndef ORVNET_HTTP_HTTPCLIENT_H
#define ORVNET_HTTP_HTTPCLIENT_H

#include <cstddef>
#include <string>
#include <vector>

#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "platform/Types.h"
#include "platform/WinInet.h"

namespace Orv_Net_HTTP {

class HTTPClient : public IHTTPClient {
 public:
  // The agent text, sent as User-Agent.
  static constexpr const wchar_t* kAgent = L"Orvan HTTP";

  // serverName null: empty. Touches no network.
  HTTPClient(const wchar_t* serverName, int port, bool secure);
  // Closes the connection, then the internet handle.
  ~HTTPClient() override;

  HTTPClient(const HTTPClient&) = delete;
  HTTPClient& operator=(const HTTPClient&) = delete;

  void SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) override;
  void SetSessionToken(const wchar_t* token) override;
  void SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) override;

  // Opens the internet handle and the connection unless the connection
  // stands; raises 12811 when either fails.
  void EnsureConnected();
  // The header block of request: the map's lines (without "Accept"), the
  // Authorization line, Content-Type and Content-Length. Raises 12811 (the
  // transport's invalid-parameter error) when a name or value would break
  // the request.
  std::wstring BuildRequestHeaders(const HTTPRequestMessage& request) const;
  // Reads the body of the request handle into content, ending it with one
  // zero byte when it is not empty; raises 12811 when a read fails.
  void ReadResponseBody(HTTPContent& content, orvplatform::HINTERNET hRequest);
  // Makes room for the body length that the response head announces (up to
  // kReserveLimit) behind position, so that reading it never reallocates.
  // Does nothing when no length is announced or the room cannot be had.
  static void ReserveAnnouncedBody(std::vector<char>& bytes, std::size_t position,
                                   orvplatform::HINTERNET hRequest);

  // The most that an announced body length reserves at once.
  static constexpr std::size_t kReserveLimit = std::size_t{1} << 30;
  // The flags of every request: no cache, kept connection, no automatic
  // authentication, and TLS for a secure client.
  orvplatform::DWORD RequestFlags() const;

 private:
  std::wstring m_serverName;
  int m_port;
  bool m_secure;
  int m_authMode = 0;
  std::wstring m_userName;
  std::wstring m_password;
  std::wstring m_sessionToken;
  orvplatform::HINTERNET m_hInternet = nullptr;
  orvplatform::HINTERNET m_hConnect = nullptr;
};

}  // namespace Orv_Net_HTTP

#endif
