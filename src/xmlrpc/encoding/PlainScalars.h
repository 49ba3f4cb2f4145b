// A scalar's type element in the form that writers write, read in place:
// the builder's short way through what nearly every server sends.
// Library-internal. In line, as both readers call it once for every value.
//
// Why a plain scalar reads as the builder's general path reads it: its
// element is one that path reads for what it is, its text arrives in one
// piece, in place or decoded from the five named references, and it is a
// text whose conversion cannot fail. The conversions are the kinds' own
// (ScalarText.h), but for integers, read here from their digits alone, and
// doubles, read by std::from_chars, which rounds correctly as strtod does.
#ifndef ORVNET_XMLRPC_ENCODING_PLAINSCALARS_H
#define ORVNET_XMLRPC_ENCODING_PLAINSCALARS_H

#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <locale>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/TreeBudget.h"
#include "xmlrpc/encoding/XMLTokenizer.h"
#include "xmlrpc/value/ValueBuilding.h"

namespace Orv_Net_XMLRPC {

// p past literal when the text goes on with it before end, else null.
template <std::size_t N>
const char* PastLiteral(const char* p, const char* end, const char (&literal)[N]) {
  if (static_cast<std::size_t>(end - p) < N - 1 || std::memcmp(p, literal, N - 1) != 0) {
    return nullptr;
  }
  return p + N - 1;
}

// The plain form of a type element: its name as the writers spell it, no
// attributes, and a text in the writers' forms (an integer's digits with an
// optional '-', "0" or "1", a double's digits with an optional point, the
// date-time's two forms, Base64 without white space, a string's text with
// no carriage return and no references but the five named ones). Such a
// text converts as the kinds' own conversions convert it (ScalarText.h)
// and cannot be refused.
struct PlainScalarRules {
  bool extensions;         // an integer beyond 32 bits is a 64-bit integer
  bool dateTimeNameReads;  // the locale lets "dateTime.iso8601" name its kind
};

// The rules of a reading with settings, in the locales of the moment.
inline PlainScalarRules PlainScalarRulesOf(const XMLRPCTextSettings& settings) {
  // The general path lower-cases a type element's name by the C library,
  // then compares it upper-cased by the global C++ locale: of the writers'
  // spelling only the date-time's 'T' depends on the locales.
  const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
  return {settings.extensions, std::tolower(static_cast<unsigned char>('T')) == 't' &&
                                   ctype.toupper('T') == ctype.toupper('t')};
}

// A string's text from p up to the next '<' before end (a NUL, as below),
// as it stands but for the five named references, appended to text; null
// at a carriage return, at another reference, or at end.
inline const char* ReadPlainText(const char* p, const char* end, std::string& text) {
  const char* run = p;
  for (;;) {
    while (xmlchars::Is(*p, xmlchars::kVerbatim)) {
      ++p;
    }
    text.append(run, p);
    if (*p == '<') {
      return p;
    }
    if (*p != '&') {
      return nullptr;  // a carriage return or a NUL
    }
    static constexpr struct {
      const char* name;  // with its ';'
      std::size_t length;
      char decoded;
    } kNamed[] = {
        {"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"quot;", 5, '"'}, {"apos;", 5, '\''}};
    ++p;
    const auto left = static_cast<std::size_t>(end - p);
    std::size_t i = 0;
    while (i < std::size(kNamed) &&
           (kNamed[i].length > left || std::memcmp(p, kNamed[i].name, kNamed[i].length) != 0)) {
      ++i;
    }
    if (i == std::size(kNamed)) {
      return nullptr;
    }
    text += kNamed[i].decoded;
    p += kNamed[i].length;
    run = p;
  }
}

// The kinds' readers, behind ReadPlainScalar.
namespace plainscalars {

// The run of decimal digits at p, which p moves past: how many there are,
// and in value the number that the first 19 of them make (which fit 64
// bits). Eight at a time where the text has eight more bytes.
inline std::size_t Digits(const char*& p, const char* end, std::uint64_t& value) {
  const char* const start = p;
  std::uint64_t number = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (end - p >= 8 && p - start <= 11) {
    std::uint64_t eight;
    std::memcpy(&eight, p, sizeof eight);
    // Each byte '0' to '9': its high half 3, and adding 6 leaves it 3.
    constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ULL;
    if (((eight & kHighHalves) | (((eight + 0x0606060606060606ULL) & kHighHalves) >> 4)) !=
        0x3333333333333333ULL) {
      break;
    }
    // The first character is the lowest byte: pairs, then fours, then all
    // eight, each step a multiply and a shift.
    eight -= 0x3030303030303030ULL;
    eight = (eight * 10 + (eight >> 8)) & 0x00FF00FF00FF00FFULL;
    eight = (eight * 100 + (eight >> 16)) & 0x0000FFFF0000FFFFULL;
    eight = (eight * 10000 + (eight >> 32)) & 0xFFFFFFFFULL;
    number = number * 100000000 + eight;
    p += 8;
  }
#endif
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (p - start < 19) {
      number = number * 10 + static_cast<std::uint64_t>(*p - '0');
    }
  }
  value = number;
  return static_cast<std::size_t>(p - start);
}

template <std::size_t N>
inline const char* Integer(const char* p, const char* end, const char (&endTag)[N], bool extensions,
                           XMLRPCValue& value) {
  const bool negative = *p == '-';
  if (negative) {
    ++p;
  }
  std::uint64_t magnitude = 0;
  const std::size_t count = Digits(p, end, magnitude);
  // Up to 18 digits no 64-bit integer overflows.
  if (count == 0 || count > 18 || (p = PastLiteral(p, end, endTag)) == nullptr) {
    return nullptr;
  }
  const std::int64_t number =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (number >= INT32_MIN && number <= INT32_MAX) {
    building::SetInt(value, static_cast<int>(number));
  } else if (extensions) {
    building::SetInt64(value, number);
  } else {
    return nullptr;  // beyond 32 bits an error, which the general path forms
  }
  return p;
}

inline const char* Boolean(const char* p, const char* end, XMLRPCValue& value) {
  if (*p != '0' && *p != '1') {
    return nullptr;
  }
  const bool flag = *p == '1';
  if ((p = PastLiteral(p + 1, end, "</boolean>")) != nullptr) {
    building::SetBoolean(value, flag);
  }
  return p;
}

// Beyond the doubles' range false: left to strtod's reading.
inline bool FromChars(const char* begin, const char* end, double& value) {
  const std::from_chars_result read = std::from_chars(begin, end, value);
  return read.ec == std::errc() && read.ptr == end;
}

// A double's digits, with an optional '-' and decimals. A number of at most
// 2^53 in its digits and at most 22 decimals is that integer over a power
// of ten, both exact doubles, and one division rounds correctly as strtod
// rounds; any other goes through std::from_chars, which also rounds
// correctly.
inline const char* Double(const char* p, const char* end, XMLRPCValue& value) {
  const char* const begin = p;
  const bool negative = *p == '-';
  if (negative) {
    ++p;
  }
  std::uint64_t whole = 0;
  const std::size_t wholeDigits = Digits(p, end, whole);
  if (wholeDigits == 0) {
    return nullptr;
  }
  std::uint64_t fraction = 0;
  std::size_t decimals = 0;
  if (*p == '.') {
    ++p;
    decimals = Digits(p, end, fraction);
    if (decimals == 0) {
      return nullptr;
    }
  }
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  double number = 0.0;
  std::uint64_t digits = kExact + 1;
  if (wholeDigits + decimals <= 19) {
    std::uint64_t scale = 1;
    for (std::size_t i = 0; i < decimals; ++i) {
      scale *= 10;
    }
    digits = whole * scale + fraction;  // below 10^19
  }
  if (digits <= kExact) {
    number = static_cast<double>(digits) / kPowersOfTen[decimals];
    if (negative) {
      number = -number;
    }
  } else if (!FromChars(begin, p, number)) {
    return nullptr;
  }
  const char* const past = PastLiteral(p, end, "</double>");
  if (past != nullptr) {
    building::SetDouble(value, number);
  }
  return past;
}

// The characters of the written forms up to the end tag, and those of a
// fraction and a zone after them, which most texts do not have;
// DateTimeFromWrittenText checks their order.
inline const char* DateTime(const char* p, const char* end, XMLRPCValue& value, std::size_t& cost) {
  const char* const begin = p;
  while ((*p >= '0' && *p <= '9') || *p == 'T' || *p == ':') {
    ++p;
  }
  if (*p != '<') {
    while ((*p >= '0' && *p <= '9') || *p == ':' || *p == '.' || *p == 'Z' || *p == '+' ||
           *p == '-') {
      ++p;
    }
  }
  struct tm fields;
  std::string_view suffix;
  const char* const past = PastLiteral(p, end, "</dateTime.iso8601>");
  if (past == nullptr ||
      !DateTimeFromWrittenText(std::string_view(begin, static_cast<std::size_t>(p - begin)), fields,
                               suffix)) {
    return nullptr;
  }
  building::SetDateTime(value, fields, suffix);
  cost += kHeapKindCost;
  return past;
}

inline const char* Binary(const char* p, const char* end, XMLRPCValue& value, std::size_t& cost) {
  const char* const begin = p;
  while (xmlchars::Is(*p, xmlchars::kPlain)) {
    ++p;
  }
  const char* const past = PastLiteral(p, end, "</base64>");
  if (past == nullptr) {
    return nullptr;
  }
  std::vector<unsigned char>& bytes = building::SetBinary(value);
  BinaryFromText(std::string_view(begin, static_cast<std::size_t>(p - begin)), bytes);
  cost += kHeapKindCost + bytes.size();
  return past;
}

inline const char* String(const char* p, const char* end, XMLRPCValue& value, std::size_t& cost) {
  std::string& text = building::SetString(value);
  if ((p = ReadPlainText(p, end, text)) == nullptr ||
      (p = PastLiteral(p, end, "</string>")) == nullptr) {
    building::Clear(value);
    return nullptr;
  }
  cost += kHeapKindCost + text.size();
  return p;
}

}  // namespace plainscalars

// Reads the type element whose '<' is at p into value, which is empty, when
// it is in the plain form and ends before end, which is a NUL (the end of
// what has come, or of the text, read up to its first NUL). Returns the end
// of its end tag, with cost grown by what the tree's bound counts for the
// content (TreeBudget.h); for any other text null, value untouched.
__attribute__((always_inline)) inline const char* ReadPlainScalar(const char* p, const char* end,
                                                                  const PlainScalarRules& rules,
                                                                  XMLRPCValue& value,
                                                                  std::size_t& cost) {
  // The type element, by its first letter, then its whole start tag.
  if (end - p < 2) {
    return nullptr;
  }
  const char* text = nullptr;
  switch (p[1]) {
    case 'i':
      if ((text = PastLiteral(p, end, "<int>")) != nullptr) {
        return plainscalars::Integer(text, end, "</int>", rules.extensions, value);
      }
      text = PastLiteral(p, end, "<i4>");
      return text == nullptr ? nullptr
                             : plainscalars::Integer(text, end, "</i4>", rules.extensions, value);
    case 's':
      text = PastLiteral(p, end, "<string>");
      return text == nullptr ? nullptr : plainscalars::String(text, end, value, cost);
    case 'd':
      if ((text = PastLiteral(p, end, "<double>")) != nullptr) {
        return plainscalars::Double(text, end, value);
      }
      text = PastLiteral(p, end, "<dateTime.iso8601>");
      return text == nullptr || !rules.dateTimeNameReads
                 ? nullptr
                 : plainscalars::DateTime(text, end, value, cost);
    case 'b':
      if ((text = PastLiteral(p, end, "<boolean>")) != nullptr) {
        return plainscalars::Boolean(text, end, value);
      }
      text = PastLiteral(p, end, "<base64>");
      return text == nullptr ? nullptr : plainscalars::Binary(text, end, value, cost);
    default:
      return nullptr;
  }
}

}  // namespace Orv_Net_XMLRPC

#endif
