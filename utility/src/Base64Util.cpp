/*
 * Turns bytes into Base64 text with one alphabet string, and back with a 256-entry table built
 * from that string at compile time. Decode goes over its text twice, first to check and size it,
 * then to fill a new array. DecodeWritten goes over it once, into the caller's buffer, and a false
 * result sends the caller to Decode. The calls share only these constants, so their order does not
 * matter.
 */
#include "utility/Base64Util.h"

#include <cstddef>
#include <cstring>

#include "platform/CException.h"

namespace orvan::utility {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The three marks lie above the symbol values 0 to 63 and have their top two bits set. So one test
// for >= 64 finds them, even in several values ORed together.
constexpr unsigned char kNotBase64 = 0xFF;
constexpr unsigned char kWhiteSpace = 0xFE;
constexpr unsigned char kPadding = 0xFD;

struct DecodeTable {
  unsigned char values[256];
  // The fill has to come first: a zeroed entry would read as the symbol 'A'.
  constexpr DecodeTable() : values() {
    for (unsigned char& value : values) {
      value = kNotBase64;
    }
    for (unsigned char i = 0; i < 64; ++i) {
      // The cast keeps the index from being negative where char is signed.
      values[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    constexpr char kSpaces[] = " \t\r\n\v\f";
    for (std::size_t i = 0; kSpaces[i] != '\0'; ++i) {
      values[static_cast<unsigned char>(kSpaces[i])] = kWhiteSpace;
    }
    values[static_cast<unsigned char>('=')] = kPadding;
  }
};

constexpr DecodeTable kDecode;

template <typename T>
T* NewArray(std::size_t count) {
  return orvplatform::WithMemoryException([count] { return new T[count]; });
}

}  // namespace

char* Base64Util::Encode(const unsigned char* data, unsigned int length, unsigned int* count) {
  if (data == nullptr) {
    length = 0;
  }
  // Rounds up to whole groups of three, so 4 bytes give 6 / 3 * 4 = 8 characters. Widening before
  // the addition keeps a length near the unsigned int limit from wrapping.
  const std::size_t textLength = (static_cast<std::size_t>(length) + 2) / 3 * 4;
  if (textLength > static_cast<std::size_t>(0xFFFFFFFEU)) {
    // The count of the text would not fit its unsigned int.
    AfxThrowMemoryException();
  }
  char* text = NewArray<char>(textLength + 1);
  std::size_t out = 0;
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    // The bytes 1, 2, 3 make 0x010203, which splits into 0, 16, 8, 3 and is written "AQID".
    const unsigned int group = (static_cast<unsigned int>(data[i]) << 16) |
                               (static_cast<unsigned int>(data[i + 1]) << 8) | data[i + 2];
    text[out++] = kAlphabet[(group >> 18) & 0x3F];
    text[out++] = kAlphabet[(group >> 12) & 0x3F];
    text[out++] = kAlphabet[(group >> 6) & 0x3F];
    text[out++] = kAlphabet[group & 0x3F];
  }
  const std::size_t rest = length - i;
  if (rest > 0) {
    // The absent bytes count as zero bits: the byte 1 alone gives "AQ==", and 1, 2 give "AQI=".
    unsigned int group = static_cast<unsigned int>(data[i]) << 16;
    if (rest == 2) {
      group |= static_cast<unsigned int>(data[i + 1]) << 8;
    }
    text[out++] = kAlphabet[(group >> 18) & 0x3F];
    text[out++] = kAlphabet[(group >> 12) & 0x3F];
    text[out++] = rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    text[out++] = '=';
  }
  text[out] = '\0';
  if (count != nullptr) {
    *count = static_cast<unsigned int>(out);
  }
  return text;
}

// A null text is read as an empty one, and count may be null.
unsigned char* Base64Util::Decode(const char* text, unsigned int length, unsigned int* count) {
  if (count != nullptr) {
    *count = 0;
  }
  if (text == nullptr) {
    length = 0;
  }
  // First pass: check every character and count the symbols, so that a
  // refused text allocates nothing beyond the empty result.
  std::size_t symbols = 0;
  std::size_t padding = 0;
  bool valid = true;
  for (unsigned int i = 0; i < length && valid; ++i) {
    const unsigned char value = kDecode.values[static_cast<unsigned char>(text[i])];
    if (value == kWhiteSpace) {
      continue;
    }
    if (value == kPadding) {
      ++padding;
    } else if (value == kNotBase64 || padding > 0) {
      // A foreign character, or data after the padding.
      valid = false;
    } else {
      ++symbols;
    }
  }
  // Two left-over symbols may be followed by up to two '=', three by one: "AQ=" passes, "AQI=="
  // does not.
  const std::size_t tail = symbols % 4;
  // One symbol alone cannot carry a byte; padding may only complete the last
  // group, and may be left out.
  if (tail == 1 || (padding > 0 && (tail == 0 || padding > 4 - tail))) {
    valid = false;
  }
  // Six symbols give 3 + 1 = 4 bytes. An empty or refused text still gets an array of one byte, so
  // the caller has something to delete.
  const std::size_t size = valid ? symbols / 4 * 3 + (tail == 0 ? 0 : tail - 1) : 0;
  unsigned char* data = NewArray<unsigned char>(size == 0 ? 1 : size);
  if (size == 0) {
    return data;
  }
  std::size_t out = 0;
  unsigned int group = 0;
  std::size_t inGroup = 0;
  for (unsigned int i = 0; i < length; ++i) {
    const unsigned char value = kDecode.values[static_cast<unsigned char>(text[i])];
    if (value >= 64) {
      continue;  // white space or padding, checked above
    }
    group = (group << 6) | value;
    if (++inGroup == 4) {
      data[out++] = static_cast<unsigned char>(group >> 16);
      data[out++] = static_cast<unsigned char>(group >> 8);
      data[out++] = static_cast<unsigned char>(group);
      group = 0;
      inGroup = 0;
    }
  }
  // The bits of a short last group beyond its bytes are ignored.
  if (inGroup == 2) {
    // Two symbols hold 12 bits, of which the upper 8 are the byte; three hold 18, of which the
    // upper 16 are the two bytes.
    data[out++] = static_cast<unsigned char>(group >> 4);
  } else if (inGroup == 3) {
    data[out++] = static_cast<unsigned char>(group >> 10);
    data[out++] = static_cast<unsigned char>(group >> 2);
  }
  if (count != nullptr) {
    *count = static_cast<unsigned int>(out);
  }
  return data;
}

bool Base64Util::DecodeWritten(const char* text, unsigned int length, unsigned char* data,
                               unsigned int* count) {
  // A length of at least 4 also makes the look at the last two characters below valid. An empty
  // text is left to Decode.
  if (text == nullptr || length == 0 || length % 4 != 0) {
    return false;
  }
  const auto value = [text](unsigned int i) {
    return static_cast<unsigned int>(kDecode.values[static_cast<unsigned char>(text[i])]);
  };
  // Only the last two characters are looked at here; an '=' anywhere earlier fails the range tests
  // below.
  const unsigned int padding = text[length - 1] != '=' ? 0 : text[length - 2] != '=' ? 1 : 2;
  // A padded last group is kept out of the loop and handled after it.
  const unsigned int whole = length / 4 - (padding == 0 ? 0 : 1);
  std::size_t out = 0;
  for (unsigned int g = 0; g < whole; ++g) {
    const unsigned int a = value(4 * g), b = value(4 * g + 1), c = value(4 * g + 2),
                       d = value(4 * g + 3);
    // Every symbol is below 64; white space, padding and foreign
    // characters are not.
    if ((a | b | c | d) >= 64) {
      return false;
    }
    const unsigned int group = (a << 18) | (b << 12) | (c << 6) | d;
    data[out++] = static_cast<unsigned char>(group >> 16);
    data[out++] = static_cast<unsigned char>(group >> 8);
    data[out++] = static_cast<unsigned char>(group);
  }
  if (padding != 0) {
    const unsigned int at = 4 * whole;
    const unsigned int a = value(at), b = value(at + 1);
    // The zero lets one range test serve both kinds of short group.
    const unsigned int c = padding == 1 ? value(at + 2) : 0;
    if ((a | b | c) >= 64) {
      return false;
    }
    // As Decode: the bits of a short last group beyond its bytes are
    // ignored.
    if (padding == 2) {
      data[out++] = static_cast<unsigned char>(((a << 6) | b) >> 4);
    } else {
      // For "AQI=" this is 16 << 6 | 8 = 1032, which gives the bytes 1 and 2.
      const unsigned int group = (a << 12) | (b << 6) | c;
      data[out++] = static_cast<unsigned char>(group >> 10);
      data[out++] = static_cast<unsigned char>(group >> 2);
    }
  }
  *count = static_cast<unsigned int>(out);
  return true;
}

}  // namespace orvan::utility
