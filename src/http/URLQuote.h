// How messages quote a URL. Library-internal.
#ifndef ORVNET_HTTP_URLQUOTE_H
#define ORVNET_HTTP_URLQUOTE_H

#include <string>
#include <string_view>

namespace Orv_Net_HTTP {

// url in double quotes as a message shows it: whatever may be a password
// masked, and bytes outside printable ASCII percent-encoded, so that the
// quote is one line of ASCII in every locale.
std::string QuoteURL(std::string_view url);

}  // namespace Orv_Net_HTTP

#endif
