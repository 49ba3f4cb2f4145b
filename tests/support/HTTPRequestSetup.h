// What a test case puts into an HTTP request and its client: header
// entries, content and credentials. Shared by the tests of the header block
// and of the bytes on the wire, so that both read their cases the same way.
#ifndef ORVNET_TESTS_HTTPREQUESTSETUP_H
#define ORVNET_TESTS_HTTPREQUESTSETUP_H

#include <string>
#include <utility>
#include <vector>

#include "http/HTTPMessages.h"
#include "http/IHTTPClient.h"

namespace orvtest {

struct HTTPRequestSetup {
  std::vector<std::pair<const wchar_t*, const wchar_t*>> headers;  // AddHeader, in this order
  bool setContent = false;
  std::string body;
  const wchar_t* contentType = nullptr;
  int authMode = 0;
  const wchar_t* userName = nullptr;
  const wchar_t* password = nullptr;
  const wchar_t* token = nullptr;

  // Client: an IHTTPClient, or anything else that takes credentials the
  // same way.
  template <typename Client>
  void ApplyTo(Client& client, Orv_Net_HTTP::HTTPRequestMessage& request) const {
    client.SetCredentials(userName, password, authMode);
    client.SetSessionToken(token);
    for (const auto& [name, value] : headers) {
      request.AddHeader(name, value);
    }
    if (setContent) {
      request.SetContent(body.data(), static_cast<int>(body.size()), contentType);
    }
  }
};

}  // namespace orvtest

#endif
