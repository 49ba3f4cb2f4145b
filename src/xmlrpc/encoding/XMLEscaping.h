// Escaping text for an XML element or attribute value, as every writer of
// the library does it, and refusing the text that XML cannot carry.
// Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_XMLESCAPING_H
#define ORVNET_XMLRPC_ENCODING_XMLESCAPING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace Orv_Net_XMLRPC {

// What AppendEscapedText gives back when it wrote the whole text.
inline constexpr std::size_t kWholeText = std::string_view::npos;

// text with '&', '<' and '>' replaced by their entity references, and a
// carriage return by "&#13;" (a raw one would reach the reader as a line
// feed), appended to out; kWholeText. A text that XML 1.0 cannot carry is
// refused in the same pass: the offset of its first character that XML
// does not allow (a control character other than tab, line feed and
// carriage return, U+FFFE, U+FFFF) or of the first byte that does not
// begin a UTF-8 sequence (overlong forms, surrogates, past U+10FFFF,
// truncated), and out then holds a part of the text's escape.
[[nodiscard]] std::size_t AppendEscapedText(std::string& out, std::string_view text);

// Raises the text that XML cannot carry at offset at, as AppendEscapedText
// found it: characterId for a character that XML does not allow, bytesId
// for bytes that are not UTF-8. The inserts are first (what the text is, or
// where), the offset, the character ("U+0001") or the bytes ("0xC0 0x80")
// and, when given, fourth.
[[noreturn]] void RaiseNotXMLText(unsigned int characterId, unsigned int bytesId,
                                  std::string_view text, std::size_t at, const std::string& first,
                                  const std::string* fourth = nullptr);

// The length of the UTF-8 sequence at p, of at most left bytes (left > 0),
// and its character in c; 0 for bytes that are not UTF-8: a byte that
// begins no sequence, an overlong form, a surrogate, a character past
// U+10FFFF, a sequence cut short.
std::size_t DecodeUTF8(const char* p, std::size_t left, char32_t& c);

// How a message shows a text that may hold what XML cannot carry: its first
// 64 characters, the bytes that are not printable text as \xNN, with "..."
// after them when there are more. The catalog's text puts the quotes.
std::string ShownEscapedText(std::string_view text);

}  // namespace Orv_Net_XMLRPC

#endif
