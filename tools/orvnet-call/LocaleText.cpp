/*
 * Converts one character at a time with the C library, under whatever C locale is in force at the
 * call. Widen stops at the first bad character, whereas Narrow replaces it and goes on.
 */
#include "LocaleText.h"

#include <climits>
#include <cwchar>

#include "UsageError.h"

namespace orvcall {

std::wstring Widen(const std::string& text, const char* what) {
  std::wstring wide;
  std::mbstate_t state{};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    wchar_t c = 0;
    const std::size_t used = std::mbrtowc(&c, at, static_cast<std::size_t>(end - at), &state);
    // The value -2 means an incomplete character; as all the remaining bytes were offered, the
    // text ends in the middle of one.
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      throw UsageError(std::string(what) + " is not valid text in this locale's encoding");
    }
    if (used == 0) {
      throw UsageError(std::string(what) + " holds a NUL character");
    }
    wide.push_back(c);
    at += used;
  }
  return wide;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (wchar_t c : text) {
    const std::size_t length = std::wcrtomb(buffer, c, &state);
    if (length == static_cast<std::size_t>(-1)) {
      narrow += '?';
      // After a failed conversion the state is unspecified, so the next character starts from a
      // fresh one.
      state = std::mbstate_t{};
    } else {
      narrow.append(buffer, length);
    }
  }
  return narrow;
}

}  // namespace orvcall
