// Comparisons of protocol text (header names, codings), which HTTP defines
// as ASCII without regard to case. Internal to liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_ASCIITEXT_H
#define ORVPLATFORM_SRC_WININET_ASCIITEXT_H

#include <cstddef>
#include <string_view>

namespace orvplatform::wininet {

// Whether text begins with prefix, ASCII letters compared without case. The
// locale plays no part: a Turkish dotless i is no i here, as in libcurl's
// own comparisons.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    char b = prefix[i];
    if (a >= 'A' && a <= 'Z') {
      a = static_cast<char>(a + ('a' - 'A'));
    }
    if (b >= 'A' && b <= 'Z') {
      b = static_cast<char>(b + ('a' - 'A'));
    }
    if (a != b) {
      return false;
    }
  }
  return true;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

}  // namespace orvplatform::wininet

#endif
