#include <memory>

#include "http/HTTPClient.h"
#include "http/IHTTPClient.h"
#include "platform/CException.h"

namespace Orv_Net_HTTP {

namespace {

constexpr int kHTTPPort = 80;
constexpr int kHTTPSPort = 443;

std::unique_ptr<IHTTPClient> MakeClient(const wchar_t* serverName, int port, bool secure) {
  return orvplatform::WithMemoryException([&]() -> std::unique_ptr<IHTTPClient> {
    return std::make_unique<HTTPClient>(serverName, port, secure);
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

}  // namespace Orv_Net_HTTP
