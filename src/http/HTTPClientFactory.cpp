/*
 * Builds the client object for a server named by host, port and flag, or by a URL. The
 * GetHTTPClient overloads differ only in the port they choose and end in MakeClient. The FromURL
 * overloads lead into one another, from wide text to UTF-8 to parsed parts, and the last of them
 * chooses between the SCGI and the HTTP client and passes on the credentials found in the URL.
 */
#include <memory>
#include <string>
#include <utility>

#include "frame/TextConversion.h"
#include "http/HTTPClient.h"
#include "http/IHTTPClient.h"
#include "http/SCGIClient.h"
#include "http/ServerURL.h"
#include "platform/CException.h"

namespace Orv_Net_HTTP {

namespace {

constexpr int kHTTPPort = 80;
constexpr int kHTTPSPort = 443;

std::unique_ptr<IHTTPClient> MakeClient(const wchar_t* serverName, int port, bool secure,
                                        std::string socketPath = {}) {
  return orvplatform::WithMemoryException([&]() -> std::unique_ptr<IHTTPClient> {
    return std::make_unique<HTTPClient>(serverName, port, secure, std::move(socketPath));
  });
}

}  // namespace

std::unique_ptr<IHTTPClient> HTTPClientFactory::GetHTTPClient(const wchar_t* serverName) {
  return MakeClient(serverName, kHTTPPort, false);
}

std::unique_ptr<IHTTPClient> HTTPClientFactory::GetHTTPClient(const wchar_t* serverName,
                                                              bool secure) {
  // Port 443 also without TLS: the port follows from asking for the secure
  // overload, not from the flag.
  return MakeClient(serverName, kHTTPSPort, secure);
}

std::unique_ptr<IHTTPClient> HTTPClientFactory::GetHTTPClient(const wchar_t* serverName, int port,
                                                              bool secure) {
  return MakeClient(serverName, port, secure);
}

// A null url is parsed as empty text, so ServerURL::Parse alone decides what becomes of both.
std::unique_ptr<IHTTPClient> HTTPClientFactory::FromURL(const char* url) {
  return FromURL(ServerURL::Parse(url != nullptr ? url : ""));
}

std::unique_ptr<IHTTPClient> HTTPClientFactory::FromURL(const ServerURL& parts) {
  // The scheme picks the protocol; whoever holds the client cannot tell.
  std::unique_ptr<IHTTPClient> client =
      parts.protocol == ServerURL::Protocol::SCGI
          ? orvplatform::WithMemoryException([&]() -> std::unique_ptr<IHTTPClient> {
              return std::make_unique<SCGIClient>(parts.host, parts.port, parts.socketPath);
            })
          : MakeClient(orvan::ToWide(parts.host, orvplatform::CP_UTF8).c_str(), parts.port,
                       parts.secure, parts.socketPath);
  // Set through the interface once the client exists, so both protocols get the credentials the
  // same way. Without user info the call is left out and the client keeps its initial state.
  if (parts.hasUserInfo) {
    client->SetCredentials(parts.userName, parts.password, 1);
  }
  return client;
}

// Narrows to UTF-8, the code page from which the host is widened again for the HTTP client. The
// narrow string is a named local because the next overload reads it through a pointer.
std::unique_ptr<IHTTPClient> HTTPClientFactory::FromURL(const wchar_t* url) {
  const std::string narrow =
      url != nullptr ? orvan::ToNarrow(url, orvplatform::CP_UTF8) : std::string();
  return FromURL(narrow.c_str());
}

}  // namespace Orv_Net_HTTP
