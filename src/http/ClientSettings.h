// What a client's settings (HTTPClientSettings) may hold, and how they
// reach the transport. Library-internal.
#ifndef ORVNET_HTTP_CLIENTSETTINGS_H
#define ORVNET_HTTP_CLIENTSETTINGS_H

#include <cstddef>
#include <string>

#include "http/HTTPClientSettings.h"
#include "platform/WinInet.h"

namespace Orv_Net_HTTP {

// Raises the message of the first field that settings may not hold
// (13100 to 13103, 13152) as a GenericException*; returns when every field
// may.
void CheckSettings(const HTTPClientSettings& settings);

// The longest path that a Unix socket's address holds, its NUL aside.
inline constexpr std::size_t kLongestSocketPath = 107;

// Whether path can name a Unix socket: absolute, at most
// kLongestSocketPath bytes, without NUL.
bool IsSocketPath(const std::string& path);

// Whether settings are the defaults, field by field.
bool AreDefaults(const HTTPClientSettings& settings);

// Sets every field of settings on handle (an internet or connection handle),
// for the requests opened from it afterwards. False, with the last error
// set, when the transport refused one; the fields before it are set then.
// REQUIRES: CheckSettings(settings) passed.
bool ApplySettings(orvplatform::HINTERNET handle, const HTTPClientSettings& settings);

}  // namespace Orv_Net_HTTP

#endif
