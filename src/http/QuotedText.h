// How the HTTP client's messages quote text from outside (a URL, a
// server's head line): one line of printable ASCII in every locale.
// Library-internal.
#ifndef ORVNET_HTTP_QUOTEDTEXT_H
#define ORVNET_HTTP_QUOTEDTEXT_H

#include <string>

namespace Orv_Net_HTTP {

// Appends c to quote as it stands when it is printable ASCII, else
// percent-encoded.
inline void AppendQuotedByte(std::string& quote, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  if (c <= 0x20 || c >= 0x7F) {
    quote += '%';
    quote += kHex[c >> 4];
    quote += kHex[c & 0xF];
  } else {
    quote += static_cast<char>(c);
  }
}

}  // namespace Orv_Net_HTTP

#endif
