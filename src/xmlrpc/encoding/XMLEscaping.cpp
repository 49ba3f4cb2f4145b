#include "xmlrpc/encoding/XMLEscaping.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orv_Net_XMLRPC {

namespace {

// The first character from p on that the text of an element cannot hold
// as it stands ('&', '<', '>' and the carriage return), or end. Strings are
// mostly plain text, so the search compares sixteen bytes a step with SSE2.
// Without it, eight a step: a byte equal to c turns into zero under
// word ^ (c in every byte), and the classic test for a zero byte finds it
// without looking at the bytes one by one.
bool IsEscaped(char c) {
  return c == '&' || c == '<' || c == '>' || c == '\r';
}

const char* FindEscapedCharacter(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, amp), _mm_cmpeq_epi8(block, lt)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, gt), _mm_cmpeq_epi8(block, cr)));
    const unsigned int mask = static_cast<unsigned int>(_mm_movemask_epi8(hits));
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
    if ((hasZero(word ^ (kOnes * '&')) | hasZero(word ^ (kOnes * '<')) |
         hasZero(word ^ (kOnes * '>')) | hasZero(word ^ (kOnes * '\r'))) != 0) {
      break;
    }
    p += 8;
  }
#endif
  while (p != end && !IsEscaped(*p)) {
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

}  // namespace

// A carriage return is written as a reference: every XML reader turns a
// raw one into a line feed, so a string holding one would come back
// changed.
void AppendEscapedText(std::string& out, std::string_view text) {
  const char* const end = text.data() + text.size();
  const char* plain = text.data();
  for (;;) {
    const char* const p = FindEscapedCharacter(plain, end);
    if (p == end) {
      break;
    }
    out.append(plain, static_cast<std::size_t>(p - plain));
    const std::string_view escape = EscapeOf(*p);
    out.append(escape.data(), escape.size());
    plain = p + 1;
  }
  out.append(plain, static_cast<std::size_t>(end - plain));
}

std::string EscapeXMLText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  AppendEscapedText(escaped, text);
  return escaped;
}

}  // namespace Orv_Net_XMLRPC
