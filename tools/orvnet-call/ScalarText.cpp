/*
 * Writes a double and a date-time as the texts that the readable and the JSON output share. Each
 * function builds its text from its argument alone and keeps no state between calls.
 */
#include "ScalarText.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace orvcall {

std::string DoubleText(double number) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string text(buffer, result.ptr);
  // The shortest form of 5.0 is "5", so it gets ".0"; the e of "1e+300" and the n of "inf" and
  // "nan" keep those from getting one.
  if (text.find_first_of(".en") == std::string::npos) {
    text += ".0";
  }
  return text;
}

std::string DateTimeText(Orv_Net_XMLRPC::XMLRPCValue& value) {
  const struct tm& dateTime = value;
  // In long long, so that no field's int overflows; the buffer is wide
  // enough for any value in every field.
  const long long year = static_cast<long long>(dateTime.tm_year) + 1900;
  // struct tm counts months from 0 and years from 1900: tm_year 98 and tm_mon 6 give 1998-07.
  const long long month = static_cast<long long>(dateTime.tm_mon) + 1;
  char buffer[128];
  if (dateTime.tm_hour < 0 || dateTime.tm_min < 0 || dateTime.tm_sec < 0) {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02d", year, month, dateTime.tm_mday);
    return buffer + value.GetTimeZone();
  }
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02dT%02d:%02d:%02d", year, month,
                dateTime.tm_mday, dateTime.tm_hour, dateTime.tm_min, dateTime.tm_sec);
  std::string text = buffer;
  const std::string fraction = value.GetFractionalSeconds();
  if (!fraction.empty()) {
    text += '.' + fraction;
  }
  return text + value.GetTimeZone();
}

}  // namespace orvcall
