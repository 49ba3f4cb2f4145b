/*
 * Walks a text from its first byte to its last and appends it to the caller's string, one
 * character at a time, as it stands or as an escape. ShortEscape is asked first, for the escapes
 * that depend on the style; what it leaves is sorted by range into kept, hex-escaped and copied
 * characters. EscapeControls is the same walk with one fixed style.
 */
#include "TextEscapes.h"

#include <cstdio>

#include "UTF8.h"

namespace orvcall {

namespace {

void AppendHex(std::string& out, const char* form, unsigned int value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, form, value);
  out += escaped;
}

// The escape of the character c, or null when it stands as it is.
const char* ShortEscape(char32_t c, EscapeStyle style) {
  switch (c) {
    case '"':
      return style == EscapeStyle::kQuoted ? "\\\"" : nullptr;
    case '\\':
      return style == EscapeStyle::kQuoted ? "\\\\" : nullptr;
    case '\n':
      return style == EscapeStyle::kDocument ? nullptr : "\\n";
    case '\t':
      return style == EscapeStyle::kDocument ? nullptr : "\\t";
    case '\r':
      // A carriage return would let a document's line overwrite what went
      // before it.
      return style == EscapeStyle::kDocument ? "\\x0d" : "\\r";
    default:
      return nullptr;
  }
}

}  // namespace

void AppendEscaped(std::string& out, const std::string& text, EscapeStyle style) {
  if (style == EscapeStyle::kQuoted) {
    out += '"';
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      // Plain ASCII, the common case, without decoding.
      ++at;
      const char* escape = ShortEscape(byte, style);
      if (escape != nullptr) {
        out += escape;
      } else {
        out += static_cast<char>(byte);
      }
      continue;
    }
    char32_t codePoint = 0;
    if (!ReadCodePoint(text, at, codePoint)) {
      // ReadCodePoint has moved at by one byte, so this byte alone is escaped and the next turn
      // starts at the one after it: the byte FF before an A gives \xff, then A.
      AppendHex(out, "\\x%02x", byte);
      continue;
    }
    const char* escape = ShortEscape(codePoint, style);
    if (escape != nullptr) {
      out += escape;
    } else if (codePoint == '\n' || codePoint == '\t') {
      out += static_cast<char>(codePoint);  // kept in a document
    } else if (codePoint < 0x20 || codePoint == 0x7F) {
      AppendHex(out, "\\x%02x", static_cast<unsigned int>(codePoint));
    } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
      AppendHex(out, "\\u%04x", static_cast<unsigned int>(codePoint));
    } else {
      // start to at spans the bytes just decoded, so a character of several bytes goes out
      // unchanged.
      out.append(text, start, at - start);
    }
  }
  if (style == EscapeStyle::kQuoted) {
    out += '"';
  }
}

std::string EscapeControls(const std::string& text) {
  std::string out;
  AppendEscaped(out, text, EscapeStyle::kBare);
  return out;
}

}  // namespace orvcall
