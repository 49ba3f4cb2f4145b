// HTTPClient: the library's only IHTTPClient, on the platform's HTTP
// library. Library-internal; callers get one from HTTPClientFactory.
#ifndef ORVNET_HTTP_HTTPCLIENT_H
#define ORVNET_HTTP_HTTPCLIENT_H

#include <string>
#include <vector>

#include "http/HTTPClientSettings.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "http/RequestHeaders.h"
#include "http/UniqueInternetHandle.h"
#include "platform/SecretText.h"

namespace Orv_Net_HTTP {

class HTTPClient : public IHTTPClient {
 public:
  // serverName null: empty. socketPath: the Unix socket that the server
  // listens on (empty: TCP), unless the settings name another. Touches no
  // network.
  HTTPClient(const wchar_t* serverName, int port, bool secure, std::string socketPath = {});
  // Closes the connection, then the internet handle.
  ~HTTPClient() override;

  HTTPClient(const HTTPClient&) = delete;
  HTTPClient& operator=(const HTTPClient&) = delete;

  using IHTTPClient::SetCredentials;
  using IHTTPClient::SetSessionToken;
  void SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) override;
  void SetSessionToken(const wchar_t* token) override;
  void SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) override;
  void SendRequestToSink(HTTPResponseMessage& response, const HTTPRequestMessage& request,
                         HTTPBodySink& sink) override;
  void SetSettings(const HTTPClientSettings& settings) override;
  HTTPClientSettings GetSettings() const override;
  std::vector<std::string> GetCookies() const override;
  void ClearCookies() override;
  void AddCookies(const std::string& lines) override;

 private:
  // Opens the internet handle and the connection, with the settings on it,
  // unless the connection stands; raises 12811 when either fails.
  void EnsureConnected();
  // SendRequest, the body to sink when it takes it (sink null: none).
  void Send(HTTPResponseMessage& response, const HTTPRequestMessage& request, HTTPBodySink* sink);
  // Hands the Digest credentials to the connection handle; false, with the
  // last error set, when the transport refused them.
  bool ApplyDigest() const;
  // Hands settings to the connection handle, with the socket that the
  // requests go to: the settings' own, else the client's.
  bool ApplyToConnection(const HTTPClientSettings& settings);

  std::wstring m_serverName;
  int m_port;
  bool m_secure;
  std::string m_socketPath;
  Authorization m_authorization;
  // The credentials of authMode 2, which the transport answers a Digest
  // challenge with; the user name empty: none.
  std::string m_digestUserName;
  orvplatform::SecretText m_digestPassword;
  // What the connection handle was last given (SetSettings).
  HTTPClientSettings m_settings;
  // The last request's header block, whose storage the next one reuses.
  std::wstring m_headerBlock;
  // The last response's head, whose storage the next one reuses.
  std::wstring m_head;
  // What a body handed to a sink is read through, kept for the next one.
  std::vector<char> m_piece;
  // Declared in this order so that the connection closes first.
  UniqueInternetHandle m_internet;
  UniqueInternetHandle m_connection;
};

}  // namespace Orv_Net_HTTP

#endif
