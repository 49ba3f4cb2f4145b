// SCGIClient: the IHTTPClient that speaks SCGI, for servers that serve
// XML-RPC that way. Library-internal; HTTPClientFactory::FromURL makes one
// for an scgi:// or scgi+unix:// URL.
//
// Each request is one exchange on a connection of its own (SCGI servers
// close after every response), run by orvplatform::scgi::Exchange with the
// client's settings as its bounds. The request's headers travel as CGI
// variables: Content-Type as CONTENT_TYPE, every other one as HTTP_ and its
// name in capitals with "-" as "_" (the credentials as HTTP_AUTHORIZATION).
#ifndef ORVNET_HTTP_SCGICLIENT_H
#define ORVNET_HTTP_SCGICLIENT_H

#include <string>

#include "http/HTTPClientSettings.h"
#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"
#include "http/RequestHeaders.h"
#include "platform/SCGIExchange.h"

namespace Orv_Net_HTTP {

class SCGIClient : public IHTTPClient {
 public:
  // host and port over TCP, or the Unix socket socketPath when it is not
  // empty; the settings' socket (HTTPClientSettings::unixSocketPath), when
  // they name one, in place of either. Touches no network.
  SCGIClient(std::string host, int port, std::string socketPath);

  using IHTTPClient::SetCredentials;
  using IHTTPClient::SetSessionToken;
  void SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode) override;
  void SetSessionToken(const wchar_t* token) override;
  void SendRequest(HTTPResponseMessage& response, const HTTPRequestMessage& request) override;
  void SendRequestToSink(HTTPResponseMessage& response, const HTTPRequestMessage& request,
                         HTTPBodySink& sink) override;
  void SetSettings(const HTTPClientSettings& settings) override;
  HTTPClientSettings GetSettings() const override;

 private:
  // SendRequest, the body to sink when it takes it (sink null: none).
  void Send(HTTPResponseMessage& response, const HTTPRequestMessage& request, HTTPBodySink* sink);
  // The exchange's variables for request, into m_variables.
  void ComposeVariables(const HTTPRequestMessage& request);

  std::string m_host;
  int m_port;
  std::string m_socketPath;
  Authorization m_authorization;
  HTTPClientSettings m_settings;
  // The last request's header block and variables, whose storage the next
  // one reuses.
  std::wstring m_headerBlock;
  orvplatform::scgi::HeaderLines m_variables;
};

}  // namespace Orv_Net_HTTP

#endif
