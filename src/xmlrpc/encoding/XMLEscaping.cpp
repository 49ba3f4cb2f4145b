#include "xmlrpc/encoding/XMLEscaping.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "frame/ErrorReporting.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orv_Net_XMLRPC {

namespace {

constexpr std::size_t kShownCharacters = 64;

// The bytes at which the scan stops: those that the text of an element
// cannot hold as they stand ('&', '<', '>' and the carriage return), the
// other control characters, which XML does not allow, and every byte from
// 0x80 on, where a UTF-8 sequence begins or a byte that is not UTF-8.
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (std::size_t c = 0; c < 256; ++c) {
    stops[c] = c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>';
  }
  stops['\t'] = false;
  stops['\n'] = false;
  return stops;
}();

bool Stops(char c) {
  return kStops[static_cast<unsigned char>(c)];
}

// The first byte from p on at which the scan stops, or end. Strings are
// mostly plain ASCII text, so the search compares sixteen bytes a step with
// SSE2: a signed comparison with 0x20 finds the control characters and the
// bytes from 0x80 on at once. Without it, eight a step: the classic tests
// for a byte below n, (word - n in every byte) & ~word & the high bits, and
// for a zero byte under word ^ (c in every byte) find a block that holds
// one, whose bytes are then looked at; a block that holds only tabs and
// line feeds is passed.
const char* FindStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i controlOrHigh =
        _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(block, tab), _mm_cmpeq_epi8(block, lf)),
                         _mm_cmplt_epi8(block, space));
    const __m128i markup =
        _mm_or_si128(_mm_cmpeq_epi8(block, amp),
                     _mm_or_si128(_mm_cmpeq_epi8(block, lt), _mm_cmpeq_epi8(block, gt)));
    const unsigned int mask =
        static_cast<unsigned int>(_mm_movemask_epi8(_mm_or_si128(controlOrHigh, markup)));
    if (mask != 0) {
      return p + __builtin_ctz(mask);
    }
    p += 16;
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (((word & kHighs) | ((word - kOnes * 0x20) & ~word & kHighs) |
         hasZero(word ^ (kOnes * '&')) | hasZero(word ^ (kOnes * '<')) |
         hasZero(word ^ (kOnes * '>'))) != 0) {
      for (const char* const block = p; p != block + 8; ++p) {
        if (Stops(*p)) {
          return p;
        }
      }
    } else {
      p += 8;
    }
  }
#endif
  while (p != end && !Stops(*p)) {
    ++p;
  }
  return p;
}

std::string_view EscapeOf(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return "&#13;";
  }
}

void AppendHexByte(std::string& out, const char* prefix, char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  const unsigned int b = static_cast<unsigned char>(byte);
  out += prefix;
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

}  // namespace

std::size_t DecodeUTF8(const char* p, std::size_t left, char32_t& c) {
  const unsigned int lead = static_cast<unsigned char>(*p);
  std::size_t length;
  unsigned int low = 0x80;
  unsigned int high = 0xBF;
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;
  }
  if (left < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned int next = static_cast<unsigned char>(p[i]);
    if (next < low || next > high) {
      return 0;
    }
    low = 0x80;
    high = 0xBF;
    c = (c << 6) | (next & 0x3F);
  }
  return length;
}

// A carriage return is written as a reference: every XML reader turns a
// raw one into a line feed, so a string holding one would come back
// changed. The bytes from 0x80 on are taken a run of UTF-8 sequences at a
// time, so that text in other scripts goes back to the block scan only at
// its next ASCII byte.
std::size_t AppendEscapedText(std::string& out, std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* plain = begin;
  const char* p = begin;
  for (;;) {
    p = FindStop(p, end);
    if (p == end) {
      break;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      if (c < 0x20 && c != '\r') {
        return static_cast<std::size_t>(p - begin);
      }
      out.append(plain, static_cast<std::size_t>(p - plain));
      const std::string_view escape = EscapeOf(*p);
      out.append(escape.data(), escape.size());
      plain = ++p;
      continue;
    }
    do {
      char32_t character;
      const std::size_t length = DecodeUTF8(p, static_cast<std::size_t>(end - p), character);
      if (length == 0 || character == 0xFFFE || character == 0xFFFF) {
        return static_cast<std::size_t>(p - begin);
      }
      p += length;
    } while (p != end && static_cast<unsigned char>(*p) >= 0x80);
  }
  out.append(plain, static_cast<std::size_t>(end - plain));
  return kWholeText;
}

std::string ShownEscapedText(std::string_view text) {
  std::string shown;
  std::size_t at = 0;
  for (std::size_t characters = 0; at < text.size() && characters < kShownCharacters;
       ++characters) {
    char32_t c;
    const std::size_t length = DecodeUTF8(text.data() + at, text.size() - at, c);
    if (length == 0 || c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) {
      AppendHexByte(shown, "\\x", text[at]);
      ++at;
    } else {
      shown.append(text.data() + at, length);
      at += length;
    }
  }
  if (at < text.size()) {
    shown += "...";
  }
  return shown;
}

void RaiseNotXMLText(unsigned int characterId, unsigned int bytesId, std::string_view text,
                     std::size_t at, const std::string& first, const std::string* fourth) {
  const std::string offset = std::to_string(at);
  std::string shown;
  char32_t c;
  const std::size_t length = DecodeUTF8(text.data() + at, text.size() - at, c);
  unsigned int id = characterId;
  if (length != 0) {
    // A control character, U+FFFE or U+FFFF: four digits.
    AppendHexByte(shown, "U+", static_cast<char>(c >> 8));
    AppendHexByte(shown, "", static_cast<char>(c & 0xFF));
  } else {
    // The byte that begins no sequence, and the continuation bytes after it.
    id = bytesId;
    for (std::size_t i = at; i < text.size() && i < at + 4; ++i) {
      if (i > at && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        break;
      }
      AppendHexByte(shown, i > at ? " 0x" : "0x", text[i]);
    }
  }
  if (fourth != nullptr) {
    orvan::ThrowMessage(id, {first, offset, shown, *fourth});
  }
  orvan::ThrowMessage(id, {first, offset, shown});
}

}  // namespace Orv_Net_XMLRPC
