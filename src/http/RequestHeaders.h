// The header block that the HTTP client sends with a request, and what it
// authorizes its requests with. Library-internal.
#ifndef ORVNET_HTTP_REQUESTHEADERS_H
#define ORVNET_HTTP_REQUESTHEADERS_H

#include <string>

#include "http/HTTPMessages.h"

namespace Orv_Net_HTTP {

// The authMode of SetCredentials whose credentials answer a server's Digest
// challenge; the transport computes the answer, no header block carries
// them.
inline constexpr int kAuthModeDigest = 2;

// The credentials of a client (see IHTTPClient::SetCredentials and
// SetSessionToken). Each setter changes all or nothing: should memory run
// out, std::bad_alloc leaves the object as it was.
class Authorization {
 public:
  // Null pointers stand for empty texts.
  void SetCredentials(const wchar_t* userName, const wchar_t* password, int authMode);
  void SetSessionToken(const wchar_t* token);

  // The value of the Authorization line; empty when none is sent. Raises
  // 12811 (the transport's invalid-parameter error) for a session token
  // that would break the request.
  std::wstring HeaderValue() const;

 private:
  int m_authMode = 0;
  std::wstring m_userName;
  std::wstring m_password;
  std::wstring m_sessionToken;
};

// The header block of request: the map's lines in its order (without the
// entry named exactly "Accept", which travels as the accepted media type),
// the Authorization line, then Content-Type and Content-Length when the
// request has content; each line ends in CR LF. Raises 12811 (the
// transport's invalid-parameter error) when a name or value would break the
// request.
std::wstring BuildRequestHeaders(const HTTPRequestMessage& request,
                                 const Authorization& authorization);
// The same written over block, whose storage a client keeps from request to
// request.
void BuildRequestHeaders(const HTTPRequestMessage& request, const Authorization& authorization,
                         std::wstring& block);

// Refuses caller text that would break the request with the transport's
// invalid-parameter error, as a failed transport call raises it (12811).
[[noreturn]] void RefuseRequestText(const std::wstring& detail);

}  // namespace Orv_Net_HTTP

#endif
