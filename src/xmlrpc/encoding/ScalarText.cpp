#include "xmlrpc/encoding/ScalarText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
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
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;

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

[[noreturn]] void RaiseWithText(unsigned int id, std::string_view text) {
  orvan::ThrowMessage(id, {ShownText(text)});
}

// text without the white space around it.
std::string_view Trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsCSpace(text[begin])) {
    ++begin;
  }
  while (end > begin && IsCSpace(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

int DigitsAt(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// An integer's text: after the white space around it an optional sign,
// then digits to its end, or 13006. Its magnitude may reach least when it
// is negative and one less otherwise; beyond that rangeId is raised with
// the number. The magnitude stops growing once it is beyond least, and the
// digits are still checked: a text with something after its digits is
// refused as such, however long the number.
std::int64_t IntegerFromText(std::string_view text, std::uint64_t least, unsigned int rangeId) {
  const std::string_view number = Trimmed(text);
  std::size_t at = 0;
  const bool negative = !number.empty() && number[0] == '-';
  if (!number.empty() && (number[0] == '+' || negative)) {
    at = 1;
  }
  if (at == number.size()) {
    RaiseWithText(msg::kNotIntegerText, number);
  }
  bool beyond = false;
  std::uint64_t magnitude = 0;
  for (; at < number.size(); ++at) {
    const char c = number[at];
    if (c < '0' || c > '9') {
      RaiseWithText(msg::kNotIntegerText, number);
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (!beyond && magnitude <= (least - digit) / 10) {
      magnitude = magnitude * 10 + digit;
    } else {
      beyond = true;
    }
  }
  if (beyond || magnitude > (negative ? least : least - 1)) {
    RaiseWithText(rangeId, number);
  }
  // Through unsigned: the magnitude of the least 64-bit integer has no
  // signed type.
  return negative ? static_cast<std::int64_t>(0U - magnitude)
                  : static_cast<std::int64_t>(magnitude);
}

// Whether number is a decimal number as DoubleFromText describes it.
bool IsDecimalNumber(std::string_view number) {
  std::size_t at = 0;
  const auto digits = [&number, &at] {
    const std::size_t first = at;
    while (at < number.size() && number[at] >= '0' && number[at] <= '9') {
      ++at;
    }
    return at - first;
  };
  if (at < number.size() && (number[at] == '+' || number[at] == '-')) {
    ++at;
  }
  std::size_t mantissa = digits();
  if (at < number.size() && number[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0) {
    return false;
  }
  if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
    ++at;
    if (at < number.size() && (number[at] == '+' || number[at] == '-')) {
      ++at;
    }
    if (digits() == 0) {
      return false;
    }
  }
  return at == number.size();
}

}  // namespace

std::string ShownText(std::string_view text) {
  constexpr std::size_t kShownLength = 64;
  if (text.size() <= kShownLength) {
    return std::string(text);
  }
  std::size_t length = kShownLength;
  // Not in the middle of a UTF-8 sequence: back to the start of its
  // character (at most three continuation bytes).
  for (int i = 0; i < 3 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80; ++i) {
    --length;
  }
  return std::string(text.substr(0, length)) + "...";
}

int IntFromText(std::string_view text) {
  return static_cast<int>(IntegerFromText(text, 2147483648ULL, msg::kIntOutOfRange));
}

std::int64_t Int64FromText(std::string_view text) {
  return IntegerFromText(text, 9223372036854775808ULL, msg::kInt64OutOfRange);
}

bool BooleanFromText(std::string_view text) {
  const std::string_view flag = Trimmed(text);
  if (flag.size() == 1 && (flag[0] == '0' || flag[0] == '1')) {
    return flag[0] == '1';
  }
  const auto is = [flag](std::string_view word) {
    if (flag.size() != word.size()) {
      return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (LowerASCII(flag[i]) != word[i]) {
        return false;
      }
    }
    return true;
  };
  if (is("true")) {
    return true;
  }
  if (!is("false")) {
    RaiseWithText(msg::kNotBooleanText, flag);
  }
  return false;
}

// The grammar is checked first: from_chars alone would take "inf", "nan"
// and texts that stop before their end. It takes no '+' before the number.
// A number that it finds beyond the doubles' range is read again by strtod,
// which tells too large (an infinity) from too small (the nearest double,
// perhaps 0).
double DoubleFromText(std::string_view text) {
  const std::string_view number = Trimmed(text);
  if (!IsDecimalNumber(number)) {
    RaiseWithText(msg::kNotDoubleText, number);
  }
  const std::string_view withoutPlus = number[0] == '+' ? number.substr(1) : number;
  double value = 0.0;
  const std::from_chars_result read =
      std::from_chars(withoutPlus.data(), withoutPlus.data() + withoutPlus.size(), value);
  if (read.ec == std::errc()) {
    return value;
  }
  const std::string copy(number);
  value = strtod_l(copy.c_str(), nullptr, CLocale());
  if (std::isinf(value)) {
    RaiseWithText(msg::kDoubleOutOfRange, number);
  }
  return value;
}

namespace {

// The writer's two forms of a date-time text, which are read field by
// field.
constexpr const char* kDateForm = "dddddddd";
constexpr const char* kDateTimeForm = "ddddddddTdd:dd:dd";

// Whether the eight characters at text are all digits, checked at once:
// each byte's high half is 3 (0x30 to 0x3F), and stays 3 with 6 added,
// which only '0' to '9' do. Once the first test holds, no byte carries into
// the next in the second.
bool EightDigitsAt(const char* text) {
  std::uint64_t bytes;
  std::memcpy(&bytes, text, sizeof bytes);
  constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0u;
  constexpr std::uint64_t kZeros = 0x3030303030303030u;
  constexpr std::uint64_t kSixes = 0x0606060606060606u;
  return (bytes & kHighHalves) == kZeros && ((bytes + kSixes) & kHighHalves) == kZeros;
}

// Whether the eight characters at text are "dd:dd:dd": the colons compared,
// then put as digits in their places for the check of the rest.
bool TimeDigitsAt(const char* text) {
  if (text[2] != ':' || text[5] != ':') {
    return false;
  }
  char digits[8];
  std::memcpy(digits, text, sizeof digits);
  digits[2] = digits[5] = '0';
  return EightDigitsAt(digits);
}

// Whether text begins in kDateForm or, with hasTime, in kDateTimeForm. The
// characters are checked eight at a time, not one by one: a response of
// records has a date-time in each.
bool BeginsInForm(std::string_view text, bool hasTime) {
  if (text.size() < std::strlen(hasTime ? kDateTimeForm : kDateForm) ||
      !EightDigitsAt(text.data())) {
    return false;
  }
  return !hasTime || (text[8] == 'T' && TimeDigitsAt(&text[9]));
}

// The fields of a text that begins in kDateForm, or with hasTime in
// kDateTimeForm, as the scan in DateTimeFromText would take them.
struct tm FieldsOfForm(std::string_view text, bool hasTime) {
  struct tm value {};
  value.tm_year = DigitsAt(text, 0, 4) - 1900;
  value.tm_mon = DigitsAt(text, 4, 2) - 1;
  value.tm_mday = DigitsAt(text, 6, 2);
  if (hasTime) {
    value.tm_hour = DigitsAt(text, 9, 2);
    value.tm_min = DigitsAt(text, 12, 2);
    value.tm_sec = DigitsAt(text, 15, 2);
  } else {
    value.tm_hour = value.tm_min = value.tm_sec = -1;
  }
  value.tm_wday = value.tm_yday = value.tm_isdst = -1;
  return value;
}

// How much of rest, the text after a date-time's seconds (or with hasTime
// false after a date), is its suffix: fractional seconds after a time of
// day, then a zone, each optional.
std::size_t SuffixLength(std::string_view rest, bool hasTime) {
  const std::size_t fraction = hasTime ? DateTimeFractionLength(rest) : 0;
  return fraction + DateTimeZoneLength(rest.substr(fraction));
}

// The fields of a text in one of the forms that the scan in
// DateTimeFromText reads, and in end where they end.
struct tm ScannedFields(std::string_view text, bool hasTime, std::size_t& end) {
  struct tm value {};
  const std::string scanned(text);
  const CLocaleScope cLocale;
  int scannedTo = 0;
  if (!hasTime) {
    if (std::sscanf(scanned.c_str(), "%4d%2d%2d%n", &value.tm_year, &value.tm_mon, &value.tm_mday,
                    &scannedTo) != 3) {
      orvan::ThrowMessage(msg::kInvalidDate);
    }
    value.tm_hour = -1;
    value.tm_min = -1;
    value.tm_sec = -1;
  } else if (std::sscanf(scanned.c_str(), "%4d%2d%2dT%2d:%2d:%2d%n", &value.tm_year, &value.tm_mon,
                         &value.tm_mday, &value.tm_hour, &value.tm_min, &value.tm_sec,
                         &scannedTo) != 6) {
    orvan::ThrowMessage(msg::kInvalidDateTime);
  }
  // At most four digits and a sign each: no overflow.
  value.tm_year -= 1900;
  value.tm_mon -= 1;
  value.tm_wday = -1;
  value.tm_yday = -1;
  value.tm_isdst = -1;
  end = static_cast<std::size_t>(scannedTo);
  return value;
}

}  // namespace

bool DateTimeFromWrittenText(std::string_view text, struct tm& value, std::string_view& suffix) {
  const bool hasTime = text.size() > std::strlen(kDateForm) && text[std::strlen(kDateForm)] == 'T';
  const std::size_t formLength = std::strlen(hasTime ? kDateTimeForm : kDateForm);
  // Most texts end with their form: no suffix to look at.
  if (!BeginsInForm(text, hasTime) ||
      (text.size() != formLength &&
       SuffixLength(text.substr(formLength), hasTime) != text.size() - formLength)) {
    return false;
  }
  value = FieldsOfForm(text, hasTime);
  suffix = text.substr(formLength);
  return true;
}

struct tm DateTimeFromText(std::string_view text, std::string_view& suffix) {
  const bool hasTime = text.find('T') != std::string_view::npos;
  // The forms that the writer writes are taken field by field, as the scan
  // would take them; anything else goes through the scan.
  struct tm value;
  std::size_t end;
  if (BeginsInForm(text, hasTime)) {
    value = FieldsOfForm(text, hasTime);
    end = std::strlen(hasTime ? kDateTimeForm : kDateForm);
  } else {
    value = ScannedFields(text, hasTime, end);
  }
  const std::string_view rest = text.substr(end);
  const std::size_t length = SuffixLength(rest, hasTime);
  if (!std::all_of(rest.begin() + length, rest.end(), IsCSpace)) {
    RaiseWithText(msg::kDateTimeTrailingText, Trimmed(text));
  }
  suffix = rest.substr(0, length);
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
  // Text as the writers write it decodes straight into its bytes. The bytes
  // are sized before the text is known to be such: only texts of a bounded
  // size try, so that a large one in another form (with line breaks, as
  // many writers wrap it) never holds two buffers at once.
  constexpr std::size_t kTriedInOnePass = std::size_t{1} << 20;
  // Empty bytes that have the room already (a spare kind's) are decoded
  // into, and emptied again should the text be in another form.
  if (text.size() % 4 == 0 && text.size() <= kTriedInOnePass) {
    std::vector<unsigned char> whole;
    std::vector<unsigned char>& into =
        bytes.empty() && bytes.capacity() >= text.size() / 4 * 3 ? bytes : whole;
    into.resize(text.size() / 4 * 3);
    if (orvan::utility::Base64Util::DecodeWritten(
            text.data(), static_cast<unsigned int>(text.size()), into.data(), &count)) {
      into.resize(count);
      if (&into != &bytes) {
        bytes.swap(whole);
      }
      return;
    }
    if (&into == &bytes) {
      bytes.clear();
    }
  }
  std::unique_ptr<unsigned char[]> decoded(orvan::utility::Base64Util::Decode(
      text.data(), static_cast<unsigned int>(text.size()), &count));
  if (decoded && count > 0) {
    bytes.assign(decoded.get(), decoded.get() + count);
  }
}

namespace {

// The decimal digits of the numbers 0 to 99, two by two.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// How many decimal digits magnitude has.
std::size_t DigitCount(std::uint64_t magnitude) {
  std::size_t count = 1;
  while (magnitude >= 10000) {
    magnitude /= 10000;
    count += 4;
  }
  return count + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000);
}

// The digits of magnitude, written at at, two at a time from the last;
// returns their end. Most numbers fit 32 bits, whose division is cheaper.
char* WriteDigits(char* at, std::uint64_t magnitude) {
  char* const end = at + DigitCount(magnitude);
  char* p = end;
  while (magnitude > 0xFFFFFFFFU) {
    const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  }
  auto small = static_cast<std::uint32_t>(magnitude);
  while (small >= 100) {
    const std::size_t pair = (small % 100) * 2;
    small /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  }
  if (small >= 10) {
    *--p = kDigitPairs[small * 2 + 1];
    *--p = kDigitPairs[small * 2];
  } else {
    *--p = static_cast<char>('0' + small);
  }
  return end;
}

// Through unsigned: the magnitude of the least integer has no signed type.
char* WriteSigned(char* at, long long value) {
  if (value < 0) {
    *at++ = '-';
    return WriteDigits(at, 0U - static_cast<unsigned long long>(value));
  }
  return WriteDigits(at, static_cast<unsigned long long>(value));
}

// value as printf's "%0<width>lld" writes it: zeros after the sign up to
// width characters in all.
char* WritePadded(char* at, long long value, int width) {
  // The fields of every usual date: two or four digits, written directly.
  if (width == 2 && value >= 0 && value < 100) {
    at[0] = kDigitPairs[value * 2];
    at[1] = kDigitPairs[value * 2 + 1];
    return at + 2;
  }
  if (width == 4 && value >= 0 && value < 10000) {
    at[0] = kDigitPairs[value / 100 * 2];
    at[1] = kDigitPairs[value / 100 * 2 + 1];
    at[2] = kDigitPairs[value % 100 * 2];
    at[3] = kDigitPairs[value % 100 * 2 + 1];
    return at + 4;
  }
  char digits[24];
  char* const end = WriteSigned(digits, value);
  const auto length = static_cast<int>(end - digits);
  const char* p = digits;
  if (*p == '-') {
    *at++ = *p++;
  }
  for (int i = length; i < width; ++i) {
    *at++ = '0';
  }
  const auto count = static_cast<std::size_t>(end - p);
  std::memcpy(at, p, count);
  return at + count;
}

}  // namespace

char* WriteIntText(char* at, int value) {
  return WriteSigned(at, value);
}

char* WriteInt64Text(char* at, std::int64_t value) {
  return WriteSigned(at, value);
}

// Six decimals, as "%f" writes them, where they read back as the same
// double; otherwise the shortest fixed text that does (1e-7 gives
// "0.0000001", not "0.000000"). to_chars and from_chars are exact and
// know no locale: the text always has a period.
//
// Below 2^33 a double's spacing is under 1e-6, so the shortest text that
// reads back, when it has at most six decimals, is also the double rounded
// to six: that text with zeros added is what "%f" writes, and no reading
// back is needed. With more decimals no six-decimal text reads back.
char* WriteDoubleText(char* at, double value) {
  if (!std::isfinite(value)) {
    orvan::ThrowMessage(msg::kDoubleNotFinite);
  }
  // DBL_MAX has 309 digits before the point, the least subnormal 324 after.
  char* const end = at + kLongestScalarText;
  if (std::fabs(value) < 8589934592.0) {
    char* const shortest = std::to_chars(at, end, value, std::chars_format::fixed).ptr;
    const char* point = at;
    while (point != shortest && *point != '.') {
      ++point;
    }
    const std::size_t decimals =
        point == shortest ? 0 : static_cast<std::size_t>(shortest - point - 1);
    if (decimals > 6) {
      return shortest;
    }
    char* p = shortest;
    if (point == shortest) {
      *p++ = '.';
    }
    for (std::size_t i = decimals; i < 6; ++i) {
      *p++ = '0';
    }
    return p;
  }
  std::to_chars_result written = std::to_chars(at, end, value, std::chars_format::fixed, 6);
  double back = 0.0;
  std::from_chars(at, written.ptr, back, std::chars_format::fixed);
  // Whether the six decimals read back to this very double, bit for bit (a
  // NaN compares unequal even to itself).
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  if (std::memcmp(&back, &value, sizeof value) != 0) {
    written = std::to_chars(at, end, value, std::chars_format::fixed);
  }
  return written.ptr;
}

// A negative hour, minute or second marks a date without a time of day.
// The fields are widened first: a caller's tm may hold any int, and adding
// 1900 to the largest would overflow. The year is padded with zeros, not
// blanks: reading trims a text, so " 999" would come back as the year 9990,
// while "0999" reads back as written (and is what ISO 8601 writes). The
// fields come out as "%04lld%02lld%02dT%02d:%02d:%02d" writes them.
char* WriteDateTimeText(char* at, const struct tm& value) {
  at = WritePadded(at, value.tm_year + 1900LL, 4);
  at = WritePadded(at, value.tm_mon + 1LL, 2);
  at = WritePadded(at, value.tm_mday, 2);
  if (value.tm_hour >= 0 && value.tm_min >= 0 && value.tm_sec >= 0) {
    *at++ = 'T';
    at = WritePadded(at, value.tm_hour, 2);
    *at++ = ':';
    at = WritePadded(at, value.tm_min, 2);
    *at++ = ':';
    at = WritePadded(at, value.tm_sec, 2);
  }
  return at;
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
