// Raising a failed transport call of a request. Library-internal.
#ifndef ORVNET_HTTP_TRANSPORTFAILURE_H
#define ORVNET_HTTP_TRANSPORTFAILURE_H

#include "platform/WinInet.h"

namespace Orv_Net_HTTP {

// Raises message 12811 for the call on request that has just failed, as
// ThrowLastSystemError does. When a time-out, a limit or a body that could
// not be decoded ended the request, the last error's detail is first put in
// the catalog's words (13105 to 13112, naming the bound and its value), so
// that the message and the last error describe it alike, in the program's
// language; the code stays the transport's.
[[noreturn]] void ThrowRequestFailure(orvplatform::HINTERNET request);

// The same for a failure described already: code is the last error's code,
// info what ended the request (a cause other than Other puts the detail in
// the catalog's words, followed by info.target). The SCGI client raises its
// bounds through it.
[[noreturn]] void ThrowRequestFailure(orvplatform::DWORD code,
                                      const orvplatform::RequestFailureInfo& info);

}  // namespace Orv_Net_HTTP

#endif
