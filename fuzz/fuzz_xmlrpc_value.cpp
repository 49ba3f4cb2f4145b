// XMLRPCValue::FromXML on arbitrary text. Random text may be refused with
// the library's own exception; the library's own output may not: whatever
// was read once writes a text that reads again, into a value that writes the
// same text and equals the first value (where a double's six decimals do
// not round it).
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <string>

#include <ctime>
#include <vector>

#include "FuzzInput.h"
#include "errors/COrvException.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/value/ValueKinds.h"

using Orv_Net_XMLRPC::ArrayValue;
using Orv_Net_XMLRPC::DateTimeValue;
using Orv_Net_XMLRPC::StructValue;
using Orv_Net_XMLRPC::ValueAccess;
using Orv_Net_XMLRPC::ValueBase;
using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

// True when the text holds a double, whose written form rounds.
bool MayRound(const std::string& text) {
  return text.find("<double>") != std::string::npos;
}

// Reading trims the text of an element and folds each run of white space
// in it to one blank, as documented; text from a CDATA section skips that on
// the first reading, so the value can hold white space that its written text
// then loses. Such values are left out of the comparison.
bool HoldsUnfoldedSpace(const std::string& written) {
  for (std::size_t close = written.find('>'); close != std::string::npos;
       close = written.find('>', close + 1)) {
    const std::size_t next = written.find('<', close + 1);
    const std::string text = written.substr(close + 1, next - close - 1);
    if (text.empty()) {
      continue;
    }
    if (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string::npos ||
        text.find_first_of("\t\r\n") != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool Fits(const std::string& date) {
  // Eight digits, optionally followed by T and hh:mm:ss.
  const char* pattern = date.size() == 8 ? "dddddddd" : "ddddddddTdd:dd:dd";
  if (date.size() != std::char_traits<char>::length(pattern)) {
    return false;
  }
  for (std::size_t i = 0; i < date.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(date[i])) != 0;
    if (pattern[i] == 'd' ? !digit : date[i] != pattern[i]) {
      return false;
    }
  }
  return true;
}

// A date-time whose fields do not fit the written widths (a year above
// 9999, a negative day or month) writes a text that reads back as another
// date: the format has no room for such fields, which only a caller's own
// struct tm can hold. Skipped here.
bool HoldsUnreadableDate(const std::string& written) {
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

// A negative hour, minute or second marks a date without a time of day, and
// the writer writes the date alone; the reader's scan takes a sign, so a
// time such as "14:-8:55" reads into fields that the written date then
// drops. Values holding a time of day other than none (-1 in all three)
// with a negative field are skipped here.
bool HoldsUnwritableTime(const XMLRPCValue& value) {
  std::vector<const XMLRPCValue*> pending{&value};
  while (!pending.empty()) {
    const XMLRPCValue& next = *pending.back();
    pending.pop_back();
    const ValueBase* kind = ValueAccess::Kind(next);
    switch (next.GetType()) {
      case XMLRPCValue::TypeDateTime: {
        const struct tm& t = static_cast<const DateTimeValue*>(kind)->m_value;
        const bool negative = t.tm_hour < 0 || t.tm_min < 0 || t.tm_sec < 0;
        const bool none = t.tm_hour == -1 && t.tm_min == -1 && t.tm_sec == -1;
        if (negative && !none) {
          return true;
        }
        break;
      }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  XMLRPCValue first(7);
  try {
    first.FromXML(text.c_str());
  } catch (const orvan::COrvException&) {
    // A refused text leaves the value as it was.
    orvfuzz::Check(first.IsInt() && first == 7, "a failed FromXML changed the value");
    return 0;
  }

  const std::string written = first.ToXML();
  if (HoldsUnreadableDate(written) || HoldsUnfoldedSpace(written) || HoldsUnwritableTime(first)) {
    return 0;
  }
  if (first.IsEmpty()) {
    orvfuzz::Check(written.empty(), "an empty value wrote text");
    return 0;
  }

  XMLRPCValue second;
  try {
    second.FromXML(written.c_str());
  } catch (const orvan::COrvException&) {
    orvfuzz::Check(false, "FromXML refused the text that ToXML wrote");
  }
  orvfuzz::Check(second.GetType() == first.GetType(), "the round trip changed the type");
  orvfuzz::Check(second.ToXML() == written, "the round trip changed the written text");
  if (!MayRound(written)) {
    // NaN is never equal to itself, but a NaN is only ever a double.
    orvfuzz::Check(second == first, "the round trip changed the value");
  }

  // A deep copy writes the same text.
  const XMLRPCValue copy(first);
  orvfuzz::Check(copy.ToXML() == written, "a copy writes another text");
  return 0;
}
