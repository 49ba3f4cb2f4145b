// What a request header's name and value may hold, so that the text cannot
// break the request it travels in. The transport checks what it is handed
// by these rules, and the library's clients refuse header text by them
// before it gets that far.
#ifndef ORVPLATFORM_HEADERTEXT_H
#define ORVPLATFORM_HEADERTEXT_H

#include <cstddef>
#include <string_view>

namespace orvplatform {

namespace detail {

template <typename Char>
bool HasLineBreakOrNul(std::basic_string_view<Char> text) {
  for (const Char c : text) {
    if (c == Char('\r') || c == Char('\n') || c == Char('\0')) {
      return true;
    }
  }
  return false;
}

// Whether text begins with prefix, ASCII letters compared without case. The
// locale plays no part: a Turkish dotless i is no i here, as in libcurl's
// own comparisons.
template <typename Char>
bool StartsWithNoCase(std::basic_string_view<Char> text, std::basic_string_view<Char> prefix) {
  const auto lower = [](Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
  };
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace detail

// Whether text holds a carriage return, a line feed or NUL: a header value
// with one would end its line early or be cut short. One pass with three
// comparisons a character (find_first_of would search the three characters
// once for every character of the text). For wide text and UTF-8 alike.
inline bool HasLineBreakOrNul(std::wstring_view text) {
  return detail::HasLineBreakOrNul(text);
}
inline bool HasLineBreakOrNul(std::string_view text) {
  return detail::HasLineBreakOrNul(text);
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
  return a.size() == b.size() && detail::StartsWithNoCase(a, b);
}

// Whether a header line or a coding, in UTF-8, begins with prefix (a name
// with its colon, a coding's name), ASCII letters compared without case.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return detail::StartsWithNoCase(text, prefix);
}

// Whether two such texts are equal, ASCII letters compared without case.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && detail::StartsWithNoCase(a, b);
}

}  // namespace orvplatform

#endif
