/*
 * Turns one command-line argument into an XML-RPC value, or throws UsageError. ParseArgument
 * splits the argument at its first colon: a known type prefix sends the rest to ParseTyped, which
 * picks the converter, while env: does the same with text fetched from the environment. An
 * argument without a known prefix is taken whole, as an integer or a string. The converters
 * receive both the text to convert and the wording that errors show for it, so that the two can
 * differ for env: arguments.
 */
#include "CallArguments.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "JSONReader.h"
#include "errors/COrvException.h"

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127;
    // hence the cast.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

bool IsDigits(const std::string& text, std::size_t from = 0) {
  // An empty rest is no number, so "" and a lone sign are refused by IsWholeNumber.
  if (from >= text.size()) {
    return false;
  }
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return true;
}

bool IsWholeNumber(const std::string& text) {
  const std::size_t from = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  return IsDigits(text, from);
}

std::int64_t ToInt64(const std::string& text, const std::string& argument) {
  // strtoll skips leading white space and stops at the first character it cannot use, so "5x"
  // would read as 5. Checking the whole text first rules that out and makes an end pointer
  // needless.
  if (!IsWholeNumber(text)) {
    throw UsageError("not a whole number: " + argument);
  }
  // strtoll reports overflow through errno but does not clear it on success; a stale ERANGE would
  // refuse a good number.
  errno = 0;
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) {
    throw UsageError("does not fit a 64-bit integer: " + argument);
  }
  return static_cast<std::int64_t>(number);
}

int ToInt(const std::string& text, const std::string& argument) {
  if (!IsWholeNumber(text)) {
    throw UsageError("not a whole number: " + argument);
  }
  errno = 0;
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  // long long has at least 64 bits, so 2147483648 is read exactly and refused by the comparison;
  // ERANGE catches what is larger still.
  if (errno == ERANGE || number < INT_MIN || number > INT_MAX) {
    throw UsageError("does not fit a 32-bit int: " + argument);
  }
  return static_cast<int>(number);
}

// An int where the number fits 32 bits, else a 64-bit integer.
XMLRPCValue Integer(std::int64_t number) {
  if (number >= INT_MIN && number <= INT_MAX) {
    return XMLRPCValue(static_cast<int>(number));
  }
  return XMLRPCValue(number);
}

double ToDouble(const std::string& text, const std::string& argument) {
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text.c_str(), &end);
  // Each test catches what strtod lets through: empty text, leading white space, a tail as in
  // "2.5x", a number outside the range of double, and the words inf and nan.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ||
      end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(number)) {
    throw UsageError("not a finite number: " + argument);
  }
  return number;
}

// YYYYMMDD, optionally followed by THH:MM:SS and fractional seconds, then
// optionally a zone, as XML-RPC writes date-times. The library checks the
// fraction and the zone.
XMLRPCValue ToDateTime(const std::string& text, const std::string& argument) {
  // The time needs 17 characters: 8 for the date, the T at index 8, then HH:MM:SS. A shorter
  // "19980717T14:08" counts as a date whose rest, "T14:08", goes to SetTimeZone as a zone.
  const bool hasTime = text.size() >= 17 && text[8] == 'T';
  const bool shapeOK = (text.size() >= 8 && IsDigits(text.substr(0, 8))) &&
                       (!hasTime || (IsDigits(text.substr(9, 2)) && text[11] == ':' &&
                                     IsDigits(text.substr(12, 2)) && text[14] == ':' &&
                                     IsDigits(text.substr(15, 2))));
  const std::string shape =
      "not a date-time (YYYYMMDDTHH:MM:SS[.FFF][ZONE] or YYYYMMDD[ZONE], ZONE one of Z, +HH:MM, "
      "-HH:MM, +HHMM, -HHMM): ";
  if (!shapeOK) {
    throw UsageError(shape + argument);
  }
  // For "19980717T14:08:55.250+02:00" the rest is ".250+02:00", which splits into fraction "250"
  // and zone "+02:00". A dot after a date alone is not split off and stays in the zone.
  const std::string rest = text.substr(hasTime ? 17 : 8);
  std::string fraction;
  std::string zone = rest;
  if (hasTime && !rest.empty() && rest[0] == '.') {
    std::size_t end = 1;
    while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) {
      ++end;
    }
    fraction = rest.substr(1, end - 1);
    zone = rest.substr(end);
    if (fraction.empty()) {
      throw UsageError(shape + argument);
    }
  }
  auto field = [&text](std::size_t at, std::size_t length) {
    return std::atoi(text.substr(at, length).c_str());
  };
  struct tm tm {};
  // struct tm counts years from 1900 and months from 0, so 19980717 becomes 98, 6 and 17.
  tm.tm_year = field(0, 4) - 1900;
  tm.tm_mon = field(4, 2) - 1;
  tm.tm_mday = field(6, 2);
  // -1 marks a time that was not given; 0 would say midnight.
  tm.tm_hour = hasTime ? field(9, 2) : -1;
  tm.tm_min = hasTime ? field(12, 2) : -1;
  tm.tm_sec = hasTime ? field(15, 2) : -1;
  tm.tm_wday = -1;
  tm.tm_yday = -1;
  tm.tm_isdst = -1;
  // The fields were checked to be digits, so only month 00 can turn negative. Second 60 is allowed
  // for a leap second.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
      (hasTime && (tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60))) {
    throw UsageError("date-time out of range: " + argument);
  }
  XMLRPCValue value(tm);
  try {
    value.SetFractionalSeconds(fraction);
    value.SetTimeZone(zone);
  } catch (const orvan::COrvException&) {
    throw UsageError(shape + argument);
  }
  return value;
}

XMLRPCValue ToBinary(const std::string& text, const std::string& argument) {
  std::size_t padding = 0;
  // Base64 comes in groups of four characters. Empty text passes and is handed on as such; white
  // space is refused.
  bool valid = text.size() % 4 == 0;
  for (std::size_t i = 0; valid && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      ++padding;
      valid = i + 2 >= text.size();  // only in the last two places
    } else {
      // Nothing but another equals sign may follow the first one: "AB=C" has its sign in an
      // allowed place but fails at the C.
      valid = padding == 0 && (std::isalnum(c) || c == '+' || c == '/');
    }
  }
  if (!valid) {
    throw UsageError("not Base64 text: " + argument);
  }
  return XMLRPCValue::FromBase64(text.c_str());
}

// The value of a typed argument's text: type is the prefix without its
// colon, shown the argument as the errors name it.
XMLRPCValue ParseTyped(const std::string& type, const std::string& text, const std::string& shown) {
  if (type == "i") {
    return XMLRPCValue(ToInt(text, shown));
  }
  if (type == "i8") {
    // The 64-bit type is kept whatever the size, so i8:5 differs from an untyped 5, which Integer
    // makes an int.
    return XMLRPCValue(ToInt64(text, shown));
  }
  if (type == "b") {
    const std::string flag = Lower(text);
    if (flag == "true" || flag == "1") {
      return XMLRPCValue(true);
    }
    if (flag == "false" || flag == "0") {
      return XMLRPCValue(false);
    }
    throw UsageError("a boolean is true, false, 1 or 0: " + shown);
  }
  if (type == "d") {
    return XMLRPCValue(ToDouble(text, shown));
  }
  if (type == "s") {
    // Taken as it stands, which is how text that looks like another kind is sent: s:5 or s:i:5.
    return XMLRPCValue(text);
  }
  if (type == "t") {
    return ToDateTime(text, shown);
  }
  if (type == "b64") {
    return ToBinary(text, shown);
  }
  // json, the only prefix left that the callers pass.
  try {
    return ReadJSON(text);
  } catch (const JSONError& e) {
    throw UsageError(std::string("not JSON that XML-RPC can hold (") + e.what() + "): " + shown);
  }
}

// Must name the same types as ParseTyped handles: one added here without a branch there would be
// read as JSON. env is left out, so env: cannot be nested.
bool IsType(const std::string& type) {
  return type == "i" || type == "i8" || type == "b" || type == "d" || type == "s" || type == "t" ||
         type == "b64" || type == "json";
}

}  // namespace

Argument ParseArgument(const std::string& argument) {
  const std::size_t colon = argument.find(':');
  const std::string type = colon == std::string::npos ? "" : argument.substr(0, colon);
  const std::string text = colon == std::string::npos ? "" : argument.substr(colon + 1);
  if (type == "env") {
    // env:TYPE:VAR. The errors name the variable and never show its value.
    const std::size_t second = text.find(':');
    const std::string valueType = second == std::string::npos ? "" : text.substr(0, second);
    const std::string variable = second == std::string::npos ? "" : text.substr(second + 1);
    if (!IsType(valueType) || variable.empty()) {
      throw UsageError(
          "an env: argument is env:TYPE:VARIABLE, TYPE one of i, i8, b, d, s, t, b64, "
          "json: " +
          argument);
    }
    const char* value = std::getenv(variable.c_str());
    // Null means unset. A variable set to nothing goes on as empty text, which s accepts and i
    // refuses.
    if (value == nullptr) {
      throw UsageError("the environment variable " + variable + " is not set: " + argument);
    }
    return Argument{ParseTyped(valueType, value, "$" + variable + " (" + argument + ")"), true};
  }
  if (IsType(type)) {
    return Argument{ParseTyped(type, text, argument), false};
  }
  // Only whole numbers are recognised without a prefix: 2.5 becomes a string. A whole number
  // beyond 64 bits raises UsageError instead of falling back to a string.
  if (IsWholeNumber(argument)) {
    return Argument{Integer(ToInt64(argument, argument)), false};
  }
  return Argument{XMLRPCValue(argument), false};
}

}  // namespace orvcall
