// What a value's round trip through its own text may change by design, so
// that the fuzz targets leave those values out of their comparisons: text
// outside strings read from CDATA or produced by a character reference can
// hold white space that the written text then folds, some date-time fields
// have no room in the written form, and a string or member name that XML
// cannot carry has no text at all. (An infinity or a NaN, which has no text
// at all either, is never read.)
#ifndef ORVNET_FUZZ_ROUNDTRIP_H
#define ORVNET_FUZZ_ROUNDTRIP_H

#include <cctype>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/value/ValueKinds.h"

namespace orvfuzz {

// Reading trims the text of an element other than a string and folds each
// run of white space in it to one blank, as documented; text from a CDATA
// section or a character reference to white space escapes that on the
// first reading, so a member name can hold white space that its written
// text then loses. True for such values. Strings keep their text as it
// stands and are not looked at.
inline bool HoldsUnfoldedSpace(const std::string& written) {
  static const std::string kString = "<string>";
  for (std::size_t close = written.find('>'); close != std::string::npos;
       close = written.find('>', close + 1)) {
    const std::size_t next = written.find('<', close + 1);
    const std::string text = written.substr(close + 1, next - close - 1);
    if (text.empty() ||
        (close + 1 >= kString.size() &&
         written.compare(close + 1 - kString.size(), kString.size(), kString) == 0)) {
      continue;
    }
    if (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string::npos ||
        text.find_first_of("\t\r\n") != std::string::npos) {
      return true;
    }
  }
  return false;
}

inline bool Fits(const std::string& date) {
  // Eight digits, optionally followed by T and hh:mm:ss, then fractional
  // seconds after a time of day and a zone, each optional.
  const bool hasTime = date.size() >= 17 && date[8] == 'T';
  const char* pattern = hasTime ? "ddddddddTdd:dd:dd" : "dddddddd";
  const std::size_t length = std::char_traits<char>::length(pattern);
  if (date.size() < length) {
    return false;
  }
  for (std::size_t i = 0; i < length; ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(date[i])) != 0;
    if (pattern[i] == 'd' ? !digit : date[i] != pattern[i]) {
      return false;
    }
  }
  const std::string rest = date.substr(length);
  const std::size_t fraction = hasTime ? Orv_Net_XMLRPC::DateTimeFractionLength(rest) : 0;
  return fraction + Orv_Net_XMLRPC::DateTimeZoneLength(rest.substr(fraction)) == rest.size();
}

// A date-time whose fields do not fit the written widths (a year above
// 9999, a negative day or month) writes a text that reads back as another
// date: the format has no room for such fields, which only a caller's own
// struct tm can hold. True for such values.
inline bool HoldsUnreadableDate(const std::string& written) {
  const std::string open = "<dateTime.iso8601>";
  for (std::size_t at = written.find(open); at != std::string::npos;
       at = written.find(open, at + 1)) {
    const std::size_t begin = at + open.size();
    const std::size_t end = written.find('<', begin);
    if (!Fits(written.substr(begin, end - begin))) {
      return true;
    }
  }
  return false;
}

// Whether test is true of the kind of value or of any value inside it.
template <typename Test>
bool AnyValue(const Orv_Net_XMLRPC::XMLRPCValue& value, Test test) {
  using namespace Orv_Net_XMLRPC;
  std::vector<const XMLRPCValue*> pending{&value};
  while (!pending.empty()) {
    const XMLRPCValue& next = *pending.back();
    pending.pop_back();
    if (test(next)) {
      return true;
    }
    const ValueBase* kind = ValueAccess::Kind(next);
    switch (next.GetType()) {
      case XMLRPCValue::TypeStruct:
        for (const auto& member : static_cast<const StructValue*>(kind)->m_members) {
          pending.push_back(&member.second);
        }
        break;
      case XMLRPCValue::TypeArray:
        for (const XMLRPCValue& element : static_cast<const ArrayValue*>(kind)->m_elements) {
          pending.push_back(&element);
        }
        break;
      default:
        break;
    }
  }
  return false;
}

// A negative hour, minute or second marks a date without a time of day, and
// the writer writes the date alone; the reader's scan takes a sign, so a
// time such as "14:-8:55" reads into fields that the written date then
// drops. True for values holding a time of day other than none (-1 in all
// three) with a negative field.
inline bool HoldsUnwritableTime(const Orv_Net_XMLRPC::XMLRPCValue& value) {
  using namespace Orv_Net_XMLRPC;
  return AnyValue(value, [](const XMLRPCValue& held) {
    if (!held.IsDateTime()) {
      return false;
    }
    const struct tm& t = held.AsDateTime();
    const bool negative = t.tm_hour < 0 || t.tm_min < 0 || t.tm_sec < 0;
    const bool none = t.tm_hour == -1 && t.tm_min == -1 && t.tm_sec == -1;
    return negative && !none;
  });
}

// An infinity or a NaN, which the writer refuses; the readers refuse the
// texts that would give one ("inf", "nan", a number beyond the doubles'
// range), so no value read from text holds one.
inline bool HoldsNonFinite(const Orv_Net_XMLRPC::XMLRPCValue& value) {
  using namespace Orv_Net_XMLRPC;
  return AnyValue(value, [](const XMLRPCValue& held) {
    return held.IsDouble() && !std::isfinite(held.AsDouble());
  });
}

// Fractional seconds after a time of day with a negative field, which the
// reader takes ("T14:-8:55.5") and the writer refuses: it writes such a
// time as a date alone, which has no fraction.
inline bool HoldsFractionWithoutTime(const Orv_Net_XMLRPC::XMLRPCValue& value) {
  using namespace Orv_Net_XMLRPC;
  return AnyValue(value, [](const XMLRPCValue& held) {
    const auto* dateTime = ValueAccess::As<DateTimeValue>(held);
    if (dateTime == nullptr) {
      return false;
    }
    return !dateTime->HasTimeOfDay() && !dateTime->Fraction().empty();
  });
}

// Whether text is one that XML 1.0 can carry: UTF-8 in its shortest form,
// without surrogates or anything past U+10FFFF, of the characters that XML
// allows (no control character but tab, line feed and carriage return, no
// U+FFFE or U+FFFF). Decoded here on its own, so that the writer's
// refusals are checked against a second reading of the rule.
inline bool IsXMLText(const std::string& text) {
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x06 ? 2
                               : (lead >> 4) == 0x0E ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > text.size()) {
      return false;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      c = (c << 6) | (next & 0x3F);
    }
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ||
        (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

// A string or member name that XML cannot carry, which the readers hand
// out as the text held it and the writer refuses.
inline bool HoldsNonXMLText(const Orv_Net_XMLRPC::XMLRPCValue& value) {
  using namespace Orv_Net_XMLRPC;
  return AnyValue(value, [](const XMLRPCValue& held) {
    if (held.IsString()) {
      return !IsXMLText(held.AsString());
    }
    if (const auto* s = ValueAccess::As<StructValue>(held)) {
      for (const auto& member : s->m_members) {
        if (!IsXMLText(member.first)) {
          return true;
        }
      }
    }
    return false;
  });
}

// Whether value, written as written, may read back as another value or
// write another text.
inline bool RoundTripMayDiffer(const Orv_Net_XMLRPC::XMLRPCValue& value,
                               const std::string& written) {
  return HoldsUnreadableDate(written) || HoldsUnfoldedSpace(written) || HoldsUnwritableTime(value);
}

}  // namespace orvfuzz

#endif
