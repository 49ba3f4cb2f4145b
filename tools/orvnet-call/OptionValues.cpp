/*
 * Turns the text of command-line options into typed values and refuses malformed text with a
 * UsageError that quotes it. The parsers are independent of each other, and the numeric ones use
 * from_chars, which ignores the locale, so that a decimal point reads the same everywhere.
 */
#include "OptionValues.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "UsageError.h"

namespace orvcall {

std::chrono::milliseconds ParseTimeout(const std::string& text) {
  // Digits with an optional fraction: no sign, exponent, hex, inf or nan,
  // which from_chars would take.
  bool digits = false;
  bool point = false;
  bool valid = !text.empty();
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      valid = false;
    }
  }
  double seconds = 0;
  if (valid && digits) {
    valid = std::from_chars(text.data(), text.data() + text.size(), seconds).ec == std::errc();
  }
  // A lone "." passes the loop, so digits is tested too. The upper bound must hold before the
  // conversion below, which could otherwise overflow.
  if (!valid || !digits || !(seconds > 0) || seconds > kMaxTimeoutSeconds) {
    throw UsageError(
        "--timeout takes a number of seconds above 0 and at most 1000000000, such as "
        "5 or 0.5: " +
        text);
  }
  // Rounding up keeps a tiny timeout from becoming 0: 0.0004 seconds is 0.4 ms and gives 1 ms.
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

int ParseRetries(const std::string& text) {
  int retries = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, retries);
  // from_chars stops at the first character it cannot use, so "5x" reads as 5 and is refused by
  // stop != end. The test for '-' catches "-0", which would read as 0.
  if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() || stop != end ||
      retries > kMaxRetries) {
    throw UsageError("--retry takes a whole number of tries again from 0 to " +
                     std::to_string(kMaxRetries) + ": " + text);
  }
  return retries;
}

std::pair<std::string, std::string> ParseHeader(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) {
    throw UsageError("--header takes 'Name: value': " + text);
  }
  const char* space = " \t";
  const std::size_t first = text.find_first_not_of(space, colon + 1);
  const std::size_t last = text.find_last_not_of(space);
  // With nothing but blanks after the colon, first is npos and last is not used, as it may lie at
  // or before the colon. For "A:  b " both are 4, which gives "b".
  std::string value = first == std::string::npos ? "" : text.substr(first, last - first + 1);
  return {text.substr(0, colon), std::move(value)};
}

}  // namespace orvcall
