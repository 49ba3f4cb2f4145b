// What a request header's name and value may hold, so that the text cannot
// break the request it travels in. The transport checks what it is handed
// by these rules, and the library's clients refuse header text by them
// before it gets that far.
#ifndef ORVPLATFORM_HEADERTEXT_H
#define ORVPLATFORM_HEADERTEXT_H

#include <cstddef>
#include <string_view>

namespace orvplatform {

// Whether text holds a carriage return, a line feed or NUL: a header value
// with one would end its line early or be cut short. One pass with three
// comparisons a character (find_first_of would search the three characters
// once for every character of the text).
inline bool HasLineBreakOrNul(std::wstring_view text) {
  for (const wchar_t c : text) {
    if (c == L'\r' || c == L'\n' || c == L'\0') {
      return true;
    }
  }
  return false;
}

// Whether c may stand in an HTTP token (RFC 9110): a letter, a digit or one
// of !#$%&'*+-.^_`|~.
inline bool IsTokenChar(wchar_t c) {
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) {
    return true;
  }
  return c != L'\0' && std::wstring_view(L"!#$%&'*+-.^_`|~").find(c) != std::wstring_view::npos;
}

// Whether text is an HTTP token: not empty, and only token characters.
// Header names and methods are tokens.
inline bool IsHeaderToken(std::wstring_view text) {
  if (text.empty()) {
    return false;
  }
  for (const wchar_t c : text) {
    if (!IsTokenChar(c)) {
      return false;
    }
  }
  return true;
}

// Whether two header names are the same name: equal but for the case of
// ASCII letters.
inline bool SameHeaderName(std::wstring_view a, std::wstring_view b) {
  const auto lower = [](wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  };
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace orvplatform

#endif
