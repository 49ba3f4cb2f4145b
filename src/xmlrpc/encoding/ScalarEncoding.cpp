// The XML-RPC text of the six scalar kinds.
#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <boost/property_tree/exceptions.hpp>

#include "frame/ErrorReporting.h"
#include "platform/CException.h"
#include "utility/Base64Util.h"
#include "xmlrpc/encoding/XMLText.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;
using boost::property_tree::ptree_error;

// Turns a property tree error into the library message id, with the error's own description as its
// one argument. Each FromXML here passes its own id, so the message tells which kind failed to
// read.
[[noreturn]] void RaiseWithDescription(unsigned int id, const ptree_error& error) {
  orvan::ThrowMessage(id, {std::string(error.what())});
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs vsnprintf twice: once with no buffer to learn the length, then into a string of that size,
// so a long result is not cut.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call uses up args, so the writing call needs a copy taken before it.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  // Zero means nothing to write and a negative length means a failed format; both give an empty
  // string.
  if (length > 0) {
    // One character more than the length, for the null that vsnprintf writes; the resize after it
    // drops that again. 1.5 as "%f" measures 8, is written into 9 and ends as the 8 characters
    // "1.500000".
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // The cast matters: isspace is undefined for a negative char, which a byte above 127 is where
  // char is signed.
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
    ++begin;
  }
  // Text that is all white space has begin at end by now, so this loop does not run and the result
  // is empty.
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
    --end;
  }
  return text.substr(begin, end - begin);
}

// A negative hour, minute or second marks a date without a time of day.
// The fields are widened first: a caller's tm may hold any int, and adding
// 1900 to the largest would overflow.
std::string FormatDateTimeText(const struct tm& value) {
  const long long year = value.tm_year + 1900LL;
  const long long month = value.tm_mon + 1LL;
  if (value.tm_hour >= 0 && value.tm_min >= 0 && value.tm_sec >= 0) {
    // tm_year 124, tm_mon 0, tm_mday 5 and 09:03:07 give "20240105T09:03:07"; without a time of
    // day the text stops at "20240105".
    return Format("%4lld%02lld%02dT%02d:%02d:%02d", year, month, value.tm_mday, value.tm_hour,
                  value.tm_min, value.tm_sec);
  }
  return Format("%4lld%02lld%02d", year, month, value.tm_mday);
}

struct tm ParseDateTimeText(const std::string& text) {
  struct tm value {};
  if (text.find('T') == std::string::npos) {
    // The widths split a run of digits without separators: "20240105" gives 2024, 1 and 5. Fewer
    // than three numbers raises.
    if (std::sscanf(text.c_str(), "%4d%2d%2d", &value.tm_year, &value.tm_mon,
                    &value.tm_mday) != 3) {
      orvan::ThrowMessage(msg::kInvalidDate);
    }
    // FormatDateTimeText takes these as no time of day, so a date read alone is also written
    // alone.
    value.tm_hour = -1;
    value.tm_min = -1;
    value.tm_sec = -1;
  } else if (std::sscanf(text.c_str(), "%4d%2d%2dT%2d:%2d:%2d", &value.tm_year, &value.tm_mon,
                         &value.tm_mday, &value.tm_hour, &value.tm_min, &value.tm_sec) != 6) {
    orvan::ThrowMessage(msg::kInvalidDateTime);
  }
  // At most four digits and a sign each: no overflow.
  value.tm_year -= 1900;
  // tm counts months from 0; FormatDateTimeText adds the 1 back.
  value.tm_mon -= 1;
  // The text carries no weekday, day of the year or daylight saving, so these are marked unknown
  // instead of left at 0, which would mean Sunday, 1 January and standard time.
  value.tm_wday = -1;
  value.tm_yday = -1;
  value.tm_isdst = -1;
  return value;
}

}  // namespace

std::string IntValue::ToXML() const {
  return "<int>" + std::to_string(m_value) + "</int>";
}

void IntValue::FromXML(const char* text) {
  try {
    std::string number;
    // Text that is not markup is taken as the number itself. Null leaves number empty, which
    // converts to 0.
    if (IsXMLFragment(text)) {
      const XMLTree tree = ParseXMLText(text);
      const XMLTree* element = FindFirstChild(tree, "int");
      if (element == nullptr) {
        element = FindFirstChild(tree, "i4");
      }
      if (element == nullptr) {
        orvan::ThrowMessage(msg::kIntElementMissing);
      }
      number = element->data();
    } else if (text != nullptr) {
      number = text;
    }
    // As atoi converts, without its undefined behaviour out of range: the
    // long that strtol gives, cut to int.
    m_value = static_cast<int>(std::strtol(number.c_str(), nullptr, 10));
  } catch (const ptree_error& error) {
    RaiseWithDescription(msg::kIntReadFailed, error);
  }
}

std::string BooleanValue::ToXML() const {
  return m_value ? "<boolean>1</boolean>" : "<boolean>0</boolean>";
}

void BooleanValue::FromXML(const char* text) {
  try {
    std::string flag = Trimmed(GetElementText(text, "boolean"));
    for (char& c : flag) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Anything else, empty text included, reads as false without an error.
    m_value = flag == "1" || flag == "true";
  } catch (const ptree_error& error) {
    RaiseWithDescription(msg::kBooleanReadFailed, error);
  }
}

std::string StringValue::ToXML() const {
  // Escaped so that a "<" or "&" in the string is not read back as markup.
  return "<string>" + EscapeXMLText(m_value) + "</string>";
}

void StringValue::FromXML(const char* text) {
  try {
    m_value = GetElementText(text, "string");
  } catch (const ptree_error& error) {
    RaiseWithDescription(msg::kStringReadFailed, error);
  }
}

std::string DoubleValue::ToXML() const {
  return "<double>" + Format("%f", m_value) + "</double>";
}

void DoubleValue::FromXML(const char* text) {
  try {
    // Text that does not start with a number gives 0, without an error.
    m_value = std::atof(GetElementText(text, "double").c_str());
  } catch (const ptree_error& error) {
    RaiseWithDescription(msg::kDoubleReadFailed, error);
  }
}

std::string DateTimeValue::ToXML() const {
  return "<dateTime.iso8601>" + FormatDateTimeText(m_value) + "</dateTime.iso8601>";
}

void DateTimeValue::FromXML(const char* text) {
  try {
    // ToXML writes this name with a capital T, so reading it back relies on the lookup ignoring
    // case.
    m_value = ParseDateTimeText(GetElementText(text, "datetime.iso8601"));
  } catch (const ptree_error& error) {
    RaiseWithDescription(msg::kDateTimeReadFailed, error);
  }
}

std::string BinaryValue::ToXML() const {
  // Encode takes an unsigned int length; a larger size would be cut by the cast below.
  if (m_value.size() > UINT_MAX) {
    AfxThrowMemoryException();
  }
  unsigned int count = 0;
  // Owns the array that Encode returns, so it is freed even if the append throws.
  std::unique_ptr<char[]> encoded(orvan::utility::Base64Util::Encode(
      m_value.data(), static_cast<unsigned int>(m_value.size()), &count));
  std::string text = "<base64>";
  if (encoded) {
    text.append(encoded.get(), count);
  }
  text += "</base64>";
  return text;
}

void BinaryValue::FromXML(const char* text) {
  try {
    const std::string encoded = GetElementText(text, "base64");
    if (encoded.empty()) {
      return;
    }
    if (encoded.size() > UINT_MAX) {
      AfxThrowMemoryException();
    }
    unsigned int count = 0;
    std::unique_ptr<unsigned char[]> decoded(orvan::utility::Base64Util::Decode(
        encoded.data(), static_cast<unsigned int>(encoded.size()), &count));
    // m_value is replaced only when bytes were decoded; otherwise it keeps what it held, as it
    // does for an empty element.
    if (decoded && count > 0) {
      m_value.assign(decoded.get(), decoded.get() + count);
    }
  } catch (const ptree_error& error) {
    RaiseWithDescription(msg::kBinaryReadFailed, error);
  }
}

}  // namespace Orv_Net_XMLRPC
