// The owner of a handle of the platform's HTTP library. Library-internal.
#ifndef ORVNET_HTTP_UNIQUEINTERNETHANDLE_H
#define ORVNET_HTTP_UNIQUEINTERNETHANDLE_H

#include <memory>

#include "platform/WinInet.h"

namespace Orv_Net_HTTP {

struct InternetHandleCloser {
  void operator()(orvplatform::HINTERNET handle) const noexcept {
    orvplatform::InternetCloseHandle(handle);
  }
};

// Closes its handle when it goes. Move-only; a moved-from owner holds
// nothing. No raw handle is closed anywhere else.
using UniqueInternetHandle = std::unique_ptr<orvplatform::InternetHandle, InternetHandleCloser>;

}  // namespace Orv_Net_HTTP

#endif
