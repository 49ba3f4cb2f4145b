// The flags with which the HTTP client opens every request. Library-internal.
#ifndef ORVNET_HTTP_REQUESTFLAGS_H
#define ORVNET_HTTP_REQUESTFLAGS_H

#include "platform/Types.h"
#include "platform/WinInet.h"

namespace Orv_Net_HTTP {

// No cache read or written, a kept connection, no automatic authentication,
// and TLS when secure.
constexpr orvplatform::DWORD RequestFlags(bool secure) {
  return orvplatform::INTERNET_FLAG_RELOAD | orvplatform::INTERNET_FLAG_NO_CACHE_WRITE |
         orvplatform::INTERNET_FLAG_KEEP_CONNECTION | orvplatform::INTERNET_FLAG_NO_AUTH |
         (secure ? orvplatform::INTERNET_FLAG_SECURE : 0);
}

}  // namespace Orv_Net_HTTP

#endif
