// UTF-8, as the tool's JSON texts need it: code points read with every byte
// checked, and written.
#ifndef ORVNET_TOOLS_UTF8_H
#define ORVNET_TOOLS_UTF8_H

#include <cstddef>
#include <string>

namespace orvcall {

// Reads the code point that begins at text[at] and moves at past it. Returns
// false, moving at by one byte, when the bytes there are no well-formed
// UTF-8: a continuation byte without a lead, a sequence cut short, an
// overlong form, a surrogate, or a code point beyond U+10FFFF.
// REQUIRES: at < text.size().
bool ReadCodePoint(const std::string& text, std::size_t& at, char32_t& codePoint);

// Appends codePoint as UTF-8; a surrogate or a value beyond U+10FFFF is
// written as U+FFFD, the replacement character.
void AppendUTF8(std::string& out, char32_t codePoint);

// text as UTF-8, each wide character taken as a code point (wchar_t holds
// UTF-32 here); one that is no character becomes U+FFFD.
std::string UTF8FromWide(const std::wstring& text);

// Well-formed UTF-8 text as wide text; bytes that are not become U+FFFD.
std::wstring WideFromUTF8(const std::string& text);

}  // namespace orvcall

#endif
