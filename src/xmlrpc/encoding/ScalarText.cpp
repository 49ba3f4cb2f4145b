#include "xmlrpc/encoding/ScalarText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include <locale.h>

#include "frame/ErrorReporting.h"
#include "platform/CException.h"
#include "utility/Base64Util.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;

// snprintf of format into out, appended; the stack buffer holds every
// usual text, a longer one ("%f" of a huge double) is written again in
// place.
void AppendFormatted(std::string& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void AppendFormatted(std::string& out, const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length > 0) {
    const auto size = static_cast<std::size_t>(length);
    if (size < sizeof buffer) {
      out.append(buffer, size);
    } else {
      const std::size_t at = out.size();
      out.resize(at + size + 1);
      std::vsnprintf(&out[at], size + 1, format, again);
      out.resize(at + size);
    }
  }
  va_end(again);
}

// White space as the C locale has it, whatever the process's locale.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerASCII(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The C locale, for the conversions that the wire fixes: a double's text
// has a period whatever the host program's locale says. It is made once
// and never freed (the C library keeps its own "C" locale the same way).
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c == static_cast<locale_t>(nullptr)) {
    AfxThrowMemoryException();
  }
  return c;
}

// Runs the calling thread in the C locale while it lives. uselocale
// changes the thread's locale alone, never the process's, which other
// threads of the host program use.
class CLocaleScope {
 public:
  CLocaleScope() : m_previous(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(m_previous); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_previous;
};

// How much of a refused number its message shows: enough to recognise it,
// bounded, since the text comes from the peer.
constexpr std::size_t kShownNumberLength = 64;

[[noreturn]] void RaiseOutOfRange(unsigned int id, const char* begin, const char* end) {
  std::string shown(begin, std::min(static_cast<std::size_t>(end - begin), kShownNumberLength));
  if (static_cast<std::size_t>(end - begin) > kShownNumberLength) {
    shown += "...";
  }
  orvan::ThrowMessage(id, {shown});
}

[[noreturn]] void RaiseIntOutOfRange(const char* begin, const char* end) {
  RaiseOutOfRange(msg::kIntOutOfRange, begin, end);
}

// Whether text holds a digit at each 'd' of pattern and the same character
// at every other place, from its start.
bool HasForm(std::string_view text, const char* pattern) {
  std::size_t i = 0;
  for (; pattern[i] != '\0'; ++i) {
    if (i == text.size()) {
      return false;
    }
    const char c = text[i];
    if (pattern[i] == 'd' ? !(c >= '0' && c <= '9') : c != pattern[i]) {
      return false;
    }
  }
  return true;
}

int DigitsAt(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Where an integer's text begins, as atoi reads it: after white space, at
// the sign if any; and where its digits begin.
struct IntegerStart {
  explicit IntegerStart(const char* text) {
    while (IsCSpace(*text)) {
      ++text;
    }
    number = text;
    negative = *text == '-';
    digits = *text == '+' || *text == '-' ? text + 1 : text;
  }
  const char* number;
  const char* digits;
  bool negative;
};

}  // namespace

int IntFromText(const char* text) {
  const IntegerStart start(text);
  const char* const number = start.number;
  const bool negative = start.negative;
  const char* p = start.digits;
  // The magnitude stops growing once it is past every int; the digits are
  // still taken, so that the message shows the whole number.
  constexpr std::uint64_t kBeyond = 2147483649ULL;
  std::uint64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (magnitude < kBeyond) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
    }
  }
  if (p == start.digits) {
    return 0;
  }
  const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
  if (magnitude > limit) {
    RaiseIntOutOfRange(number, p);
  }
  return negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                  : static_cast<int>(magnitude);
}

std::int64_t Int64FromText(const char* text) {
  const IntegerStart start(text);
  const char* const number = start.number;
  const bool negative = start.negative;
  const char* p = start.digits;
  // As above: the magnitude stops growing once it is past every 64-bit
  // integer, and the digits are still taken for the message.
  constexpr std::uint64_t kLimit = 9223372036854775808ULL;  // the magnitude of the least
  bool beyond = false;
  std::uint64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    if (!beyond && magnitude <= (kLimit - digit) / 10) {
      magnitude = magnitude * 10 + digit;
    } else {
      beyond = true;
    }
  }
  if (p == start.digits) {
    return 0;
  }
  if (beyond || magnitude > (negative ? kLimit : kLimit - 1)) {
    RaiseOutOfRange(msg::kInt64OutOfRange, number, p);
  }
  return negative ? static_cast<std::int64_t>(0U - magnitude)
                  : static_cast<std::int64_t>(magnitude);
}

bool BooleanFromText(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsCSpace(text[begin])) {
    ++begin;
  }
  while (end > begin && IsCSpace(text[end - 1])) {
    --end;
  }
  const std::string_view flag = text.substr(begin, end - begin);
  if (flag == "1") {
    return true;
  }
  if (flag.size() != 4) {
    return false;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (LowerASCII(flag[i]) != "true"[i]) {
      return false;
    }
  }
  return true;
}

double DoubleFromText(const char* text) {
  return strtod_l(text, nullptr, CLocale());
}

struct tm DateTimeFromText(std::string_view text) {
  struct tm value {};
  const bool hasTime = text.find('T') != std::string_view::npos;
  // The forms that the writer writes are taken field by field, as the scan
  // below would take them; anything else goes through the scan.
  if (!hasTime && HasForm(text, "dddddddd")) {
    value.tm_year = DigitsAt(text, 0, 4) - 1900;
    value.tm_mon = DigitsAt(text, 4, 2) - 1;
    value.tm_mday = DigitsAt(text, 6, 2);
    value.tm_hour = value.tm_min = value.tm_sec = -1;
    value.tm_wday = value.tm_yday = value.tm_isdst = -1;
    return value;
  }
  if (hasTime && HasForm(text, "ddddddddTdd:dd:dd")) {
    value.tm_year = DigitsAt(text, 0, 4) - 1900;
    value.tm_mon = DigitsAt(text, 4, 2) - 1;
    value.tm_mday = DigitsAt(text, 6, 2);
    value.tm_hour = DigitsAt(text, 9, 2);
    value.tm_min = DigitsAt(text, 12, 2);
    value.tm_sec = DigitsAt(text, 15, 2);
    value.tm_wday = value.tm_yday = value.tm_isdst = -1;
    return value;
  }
  const std::string scanned(text);
  const CLocaleScope cLocale;
  if (!hasTime) {
    if (std::sscanf(scanned.c_str(), "%4d%2d%2d", &value.tm_year, &value.tm_mon, &value.tm_mday) !=
        3) {
      orvan::ThrowMessage(msg::kInvalidDate);
    }
    value.tm_hour = -1;
    value.tm_min = -1;
    value.tm_sec = -1;
  } else if (std::sscanf(scanned.c_str(), "%4d%2d%2dT%2d:%2d:%2d", &value.tm_year, &value.tm_mon,
                         &value.tm_mday, &value.tm_hour, &value.tm_min, &value.tm_sec) != 6) {
    orvan::ThrowMessage(msg::kInvalidDateTime);
  }
  // At most four digits and a sign each: no overflow.
  value.tm_year -= 1900;
  value.tm_mon -= 1;
  value.tm_wday = -1;
  value.tm_yday = -1;
  value.tm_isdst = -1;
  return value;
}

void BinaryFromText(std::string_view text, std::vector<unsigned char>& bytes) {
  if (text.empty()) {
    return;
  }
  if (text.size() > UINT_MAX) {
    AfxThrowMemoryException();
  }
  unsigned int count = 0;
  std::unique_ptr<unsigned char[]> decoded(orvan::utility::Base64Util::Decode(
      text.data(), static_cast<unsigned int>(text.size()), &count));
  if (decoded && count > 0) {
    bytes.assign(decoded.get(), decoded.get() + count);
  }
}

void AppendIntText(std::string& out, int value) {
  char digits[12];
  char* end = digits + sizeof digits;
  char* p = end;
  // Through unsigned: the magnitude of INT_MIN has no int.
  unsigned int magnitude =
      value < 0 ? 0U - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *--p = '-';
  }
  out.append(p, static_cast<std::size_t>(end - p));
}

void AppendInt64Text(std::string& out, std::int64_t value) {
  char digits[21];
  char* end = digits + sizeof digits;
  char* p = end;
  // Through unsigned: the magnitude of the least has no int64_t.
  std::uint64_t magnitude =
      value < 0 ? 0U - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *--p = '-';
  }
  out.append(p, static_cast<std::size_t>(end - p));
}

// Six decimals, as "%f" writes them, where they read back as the same
// double; otherwise the shortest fixed text that does (1e-7 gives
// "0.0000001", not "0.000000"). to_chars and from_chars are exact and
// know no locale: the text always has a period.
void AppendDoubleText(std::string& out, double value) {
  if (!std::isfinite(value)) {
    orvan::ThrowMessage(msg::kDoubleNotFinite);
  }
  char digits[400];  // DBL_MAX has 309 digits before the point, the least subnormal 324 after
  char* const end = digits + sizeof digits;
  std::to_chars_result written = std::to_chars(digits, end, value, std::chars_format::fixed, 6);
  double back = 0.0;
  std::from_chars(digits, written.ptr, back, std::chars_format::fixed);
  if (std::memcmp(&back, &value, sizeof value) != 0) {
    written = std::to_chars(digits, end, value, std::chars_format::fixed);
  }
  out.append(digits, static_cast<std::size_t>(written.ptr - digits));
}

// A negative hour, minute or second marks a date without a time of day.
// The fields are widened first: a caller's tm may hold any int, and adding
// 1900 to the largest would overflow. The year is padded with zeros, not
// blanks: reading trims a text, so " 999" would come back as the year 9990,
// while "0999" reads back as written (and is what ISO 8601 writes).
void AppendDateTimeText(std::string& out, const struct tm& value) {
  const long long year = value.tm_year + 1900LL;
  const long long month = value.tm_mon + 1LL;
  if (value.tm_hour >= 0 && value.tm_min >= 0 && value.tm_sec >= 0) {
    AppendFormatted(out, "%04lld%02lld%02dT%02d:%02d:%02d", year, month, value.tm_mday,
                    value.tm_hour, value.tm_min, value.tm_sec);
  } else {
    AppendFormatted(out, "%04lld%02lld%02d", year, month, value.tm_mday);
  }
}

void AppendBase64Text(std::string& out, const std::vector<unsigned char>& bytes) {
  if (bytes.size() > UINT_MAX) {
    AfxThrowMemoryException();
  }
  unsigned int count = 0;
  std::unique_ptr<char[]> encoded(orvan::utility::Base64Util::Encode(
      bytes.data(), static_cast<unsigned int>(bytes.size()), &count));
  if (encoded) {
    out.append(encoded.get(), count);
  }
}

}  // namespace Orv_Net_XMLRPC
