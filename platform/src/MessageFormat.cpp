/*
 * Expands message texts in which %1 to %99 name an insert by number, an optional conversion
 * between exclamation marks sets its layout as printf would, and the remaining % sequences are
 * escapes. FormatMessageText scans the text once from left to right and copies what it cannot
 * interpret instead of failing. For an insert it parses the conversion, then picks the writer by
 * the insert's own kind, so a conversion that does not suit the argument can change how it looks
 * but never how it is read. Integers and texts both end in AppendPadded, which applies the width.
 * No state outlives a call.
 */
#include "platform/MessageFormat.h"

#include <algorithm>
#include <cstdint>

#include "TextCodec.h"

namespace orvplatform {

namespace {

// A printf-like width or precision pads the output; a text whose conversion
// asks for more than this (a typing slip in a catalog) gets this much, not
// an allocation of gigabytes.
constexpr std::size_t kMaxPadding = 1024;

// One parsed conversion. The default values mean plain output: no padding, no cut, and integers in
// decimal.
struct Conversion {
  bool leftAlign = false;
  bool plusSign = false;
  bool spaceSign = false;
  bool alternate = false;
  bool zeroPad = false;
  std::size_t width = 0;
  bool hasPrecision = false;
  std::size_t precision = 0;
  wchar_t type = L'\0';  // 0 when none was given or it was not understood
};

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

// Moves i past the digits it reads; without a digit it returns 0 and leaves i alone. Capping the
// value at every step keeps a long run of digits from overflowing: "99999999" comes out as
// 1024000, and the padding code later lowers that to kMaxPadding.
std::size_t ReadNumber(std::wstring_view text, std::size_t& i) {
  std::size_t value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(text[i] - L'0'),
                                  kMaxPadding * 1000);
    ++i;
  }
  return value;
}

// at must not exceed text.size(), or substr throws. A remainder shorter than prefix simply
// compares unequal.
bool StartsWith(std::wstring_view text, std::size_t at, std::wstring_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

// Parses the text between the exclamation marks. A conversion that is not
// understood still consumes its text; the insert is then written plainly,
// according to its own type.
Conversion ParseConversion(std::wstring_view text) {
  Conversion conversion;
  std::size_t i = 0;
  // Flags may come in any order and may repeat. A leading 0 is taken as a flag here, so "08d"
  // means zero padding with a width of 8.
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'-') {
      conversion.leftAlign = true;
    } else if (c == L'+') {
      conversion.plusSign = true;
    } else if (c == L' ') {
      conversion.spaceSign = true;
    } else if (c == L'#') {
      conversion.alternate = true;
    } else if (c == L'0') {
      conversion.zeroPad = true;
    } else {
      break;
    }
  }
  conversion.width = ReadNumber(text, i);
  if (i < text.size() && text[i] == L'.') {
    // A dot without digits still counts as a precision, of 0, as in printf.
    ++i;
    conversion.hasPrecision = true;
    conversion.precision = ReadNumber(text, i);
  }
  // Size prefixes say how wide the argument is; the insert knows that itself.
  for (std::wstring_view prefix :
       {L"I64", L"I32", L"hh", L"ll", L"h", L"l", L"L", L"w", L"I", L"z", L"j", L"t"}) {
    // The first match ends the search, so longer prefixes stand before their own beginnings. Were
    // "l" tried before "ll", "lld" would leave "ld" and fail the check below for a single last
    // character.
    if (StartsWith(text, i, prefix)) {
      i += prefix.size();
      break;
    }
  }
  // Exactly one character, a known type, must be left. Otherwise flags, width and precision are
  // dropped too: "10f" gives an insert without padding, not one of width 10.
  if (i + 1 == text.size() &&
      std::wstring_view(L"diuxXocsS").find(text[i]) != std::wstring_view::npos) {
    conversion.type = text[i];
  } else {
    conversion = Conversion();
  }
  return conversion;
}

// Pads body to the width, which is a minimum: a longer body is never cut. The first prefixLength
// characters are the sign or base prefix. With body "-42", prefixLength 1, width 6 and zero
// padding the result is "-00042". Left alignment overrides zero padding.
void AppendPadded(std::wstring& out, std::wstring_view body, std::size_t prefixLength,
                  const Conversion& conversion, bool zeroPaddable) {
  const std::size_t width = std::min(conversion.width, kMaxPadding);
  if (body.size() >= width) {
    out.append(body);
    return;
  }
  const std::size_t fill = width - body.size();
  if (conversion.leftAlign) {
    out.append(body);
    out.append(fill, L' ');
  } else if (conversion.zeroPad && zeroPaddable) {
    // Zeros go between the sign or base prefix and the digits.
    out.append(body.substr(0, prefixLength));
    out.append(fill, L'0');
    out.append(body.substr(prefixLength));
  } else {
    out.append(fill, L' ');
    out.append(body);
  }
}

void AppendInteger(std::wstring& out, std::int32_t number, const Conversion& conversion) {
  wchar_t type = conversion.type;
  if (type == L'c') {
    const auto code = static_cast<std::uint32_t>(number);
    // Zero, surrogates and values above 0x10FFFF are no characters, so they are written as decimal
    // numbers instead. Negative numbers end there too, because the cast makes them very large.
    if (code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
      AppendPadded(out, std::wstring(1, static_cast<wchar_t>(code)), 0, conversion, false);
      return;
    }
    type = L'd';
  }
  if (std::wstring_view(L"diuxXo").find(type) == std::wstring_view::npos || type == L'\0') {
    // A text conversion given an integer: write it as a decimal number.
    type = L'd';
  }
  const bool isSigned = type == L'd' || type == L'i';
  const bool negative = isSigned && number < 0;
  // The number is widened to 64 bits before it is negated, since the negative of -2147483648 does
  // not fit in 32 bits. For the unsigned types the bits are reinterpreted, so -1 with x gives
  // "ffffffff".
  std::uint64_t magnitude =
      isSigned ? static_cast<std::uint64_t>(negative ? -static_cast<std::int64_t>(number) : number)
               : static_cast<std::uint32_t>(number);
  const unsigned int base = type == L'x' || type == L'X' ? 16 : type == L'o' ? 8 : 10;
  const wchar_t* digitSet = type == L'X' ? L"0123456789ABCDEF" : L"0123456789abcdef";

  // Digits are gathered with the lowest first. Zeros appended by the steps below therefore stand
  // in front once the string is reversed.
  std::wstring digits;
  const bool zero = magnitude == 0;
  while (magnitude != 0) {
    digits.push_back(digitSet[magnitude % base]);
    magnitude /= base;
  }
  // As in printf, zero with a precision of 0 has no digits at all.
  if (zero && !(conversion.hasPrecision && conversion.precision == 0)) {
    digits.push_back(L'0');
  }
  const std::size_t precision = std::min(conversion.precision, kMaxPadding);
  if (conversion.hasPrecision && digits.size() < precision) {
    digits.append(precision - digits.size(), L'0');
  }
  // The alternate form of octal needs one leading zero, and one supplied by the precision is
  // enough. This must therefore follow the precision step: 8 gives "010" both with "#o" and with
  // "#.3o".
  if (conversion.alternate && base == 8 && (digits.empty() || digits.back() != L'0')) {
    digits.push_back(L'0');
  }
  std::reverse(digits.begin(), digits.end());

  std::wstring prefix;
  if (negative) {
    prefix = L"-";
  } else if (isSigned && conversion.plusSign) {
    prefix = L"+";
  } else if (isSigned && conversion.spaceSign) {
    prefix = L" ";
  }
  if (conversion.alternate && base == 16 && !zero) {
    prefix += type == L'X' ? L"0X" : L"0x";
  }
  // As in printf, a precision turns zero padding off.
  AppendPadded(out, prefix + digits, prefix.size(), conversion, !conversion.hasPrecision);
}

// The precision cuts first and the width pads afterwards: "6.3s" turns "abcdef" into three spaces
// and "abc". Zero padding does not apply to text.
void AppendText(std::wstring& out, std::wstring_view text, const Conversion& conversion) {
  if (conversion.hasPrecision && text.size() > conversion.precision) {
    text = text.substr(0, conversion.precision);
  }
  AppendPadded(out, text, 0, conversion, false);
}

void AppendInsert(std::wstring& out, const MessageInsert& insert, const Conversion& conversion) {
  switch (insert.GetKind()) {
    case MessageInsert::Kind::Integer:
      AppendInteger(out, insert.Number(), conversion);
      break;
    case MessageInsert::Kind::Wide:
      AppendText(out, insert.Wide(), conversion);
      break;
    case MessageInsert::Kind::Narrow: {
      // Converted before the cut, so that the precision counts wide characters and cannot split a
      // multibyte sequence.
      std::wstring wide;
      detail::AppendAcpAsWide(insert.Narrow(), wide);
      AppendText(out, wide, conversion);
      break;
    }
  }
}

}  // namespace

// Inserts are numbered from 1, so %1 is inserts[0]. A null array counts as empty, and then every
// numbered insert stays as written.
std::wstring FormatMessageText(std::wstring_view format, const MessageInsert* inserts,
                               std::size_t count) {
  if (inserts == nullptr) {
    count = 0;
  }
  std::wstring out;
  out.reserve(format.size());
  std::size_t i = 0;
  while (i < format.size()) {
    const wchar_t c = format[i];
    if (c != L'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 == format.size()) {
      out.push_back(L'%');
      break;
    }
    const wchar_t next = format[i + 1];
    if (next >= L'1' && next <= L'9') {
      const std::size_t start = i;
      std::size_t index = static_cast<std::size_t>(next - L'0');
      i += 2;
      // At most two digits belong to the number: "%123" is insert 12 followed by the character 3.
      if (i < format.size() && IsDigit(format[i])) {
        index = index * 10 + static_cast<std::size_t>(format[i] - L'0');
        ++i;
      }
      Conversion conversion;
      if (i < format.size() && format[i] == L'!') {
        const std::size_t close = format.find(L'!', i + 1);
        // Without its closing mark the text after '!' is ordinary text.
        if (close != std::wstring_view::npos) {
          conversion = ParseConversion(format.substr(i + 1, close - i - 1));
          i = close + 1;
        }
      }
      if (index > count) {
        // An insert that was not given stays as written.
        out.append(format.substr(start, i - start));
      } else {
        AppendInsert(out, inserts[index - 1], conversion);
      }
      continue;
    }
    switch (next) {
      case L'%':
      // These escapes allow punctuation right after an insert. In "%1%!" the mark is plain text,
      // whereas a bare one could open a conversion.
      case L'!':
      case L'.':
      case L' ':
        out.push_back(next);
        break;
      case L'n':
        out.push_back(L'\n');
        break;
      case L'r':
        out.push_back(L'\r');
        break;
      case L't':
        out.push_back(L'\t');
        break;
      case L'0':
        // Ends the message here.
        return out;
      default:
        out.push_back(L'%');
        out.push_back(next);
        break;
    }
    i += 2;
  }
  return out;
}

}  // namespace orvplatform
