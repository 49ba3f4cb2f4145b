/*
 * Converts between UTF-8 bytes, single code points and wide strings. WideFromUTF8 walks a text
 * with ReadCodePoint, which moves the caller's position on success and on failure alike;
 * UTF8FromWide hands each wide character to AppendUTF8. Bad input does not stop either conversion:
 * it becomes U+FFFD in the result.
 */
#include "UTF8.h"

namespace orvcall {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

bool ReadCodePoint(const std::string& text, std::size_t& at, char32_t& codePoint) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t least = 0;  // the smallest code point of that length: below it, the form is overlong
  if (lead < 0x80) {
    codePoint = lead;
    ++at;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    least = 0x80;
    codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    least = 0x800;
    codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    least = 0x10000;
    codePoint = lead & 0x07;
  } else {
    ++at;
    return false;
  }
  // Compared by subtraction, which cannot wrap because at < text.size(); past this test text[at +
  // i] stays inside the text.
  if (text.size() - at < length) {
    ++at;
    return false;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[at + i]);
    if (!IsContinuation(byte)) {
      // One byte only, so that the next byte is tried as a lead: E2 82 41 fails at E2, fails at
      // 82, then reads 41 as "A".
      ++at;
      return false;
    }
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  // C0 80 decodes to 0, below the least 0x80 for two bytes, and is refused as overlong.
  if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    ++at;
    return false;
  }
  at += length;
  return true;
}

void AppendUTF8(std::string& out, char32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    codePoint = kReplacement;
  }
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // U+20AC gives E2 82 AC: its top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

std::string UTF8FromWide(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // A negative wchar_t is no character; as char32_t it lies beyond U+10FFFF.
    AppendUTF8(out, static_cast<char32_t>(c));
  }
  return out;
}

std::wstring WideFromUTF8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint = 0;
    // On failure codePoint may hold a partial value, so the return value decides.
    out += static_cast<wchar_t>(ReadCodePoint(text, at, codePoint) ? codePoint : kReplacement);
  }
  return out;
}

}  // namespace orvcall
