// operator<< for XMLRPCValue: a value as a person reads it, in the form
// that the header gives. Trees are walked with a stack of open structs and
// arrays, never by recursion, and printed as they are walked.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/XMLEscaping.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace {

void AppendHex(std::string& out, const char* prefix, unsigned int byte) {
  static const char kHex[] = "0123456789abcdef";
  out += prefix;
  out += kHex[(byte >> 4) & 0xF];
  out += kHex[byte & 0xF];
}

// text between double quotes, escaped as the header lists it.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUTF8(text.data() + at, text.size() - at, c);
    if (length == 0) {
      AppendHex(out, "\\x", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          AppendHex(out, "\\x", static_cast<unsigned int>(c));
        } else if (c >= 0x80 && c <= 0x9F) {
          AppendHex(out, "\\u00", static_cast<unsigned int>(c));
        } else {
          out.append(text.data() + at, length);
        }
    }
    at += length;
  }
  out += '"';
}

// Whether a member name reads unmistakably without quotes.
bool NameStandsBare(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  for (std::size_t at = 0; at < name.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUTF8(name.data() + at, name.size() - at, c);
    if (length == 0 || c <= 0x20 || (c >= 0x7F && c <= 0x9F) || c == '"' || c == '\\' || c == ':') {
      return false;
    }
    at += length;
  }
  return true;
}

void AppendDouble(std::string& out, double number) {
  if (std::isnan(number)) {
    out += "nan";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) {
    out += ".0";
  }
}

void AppendDateTime(std::string& out, const DateTimeValue& held) {
  const struct tm& fields = held.m_value;
  // In long long, so that no field overflows; the buffer holds any value
  // of every field.
  const long long year = static_cast<long long>(fields.tm_year) + 1900;
  const long long month = static_cast<long long>(fields.tm_mon) + 1;
  char buffer[128];
  out += "dateTime ";
  if (!held.HasTimeOfDay()) {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02d", year, month, fields.tm_mday);
    out += buffer;
  } else {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02dT%02d:%02d:%02d", year, month,
                  fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    out += buffer;
    const std::string_view fraction = held.Fraction();
    if (!fraction.empty()) {
      out += '.';
      out += fraction;
    }
  }
  out += held.Zone();
}

void AppendBinary(std::string& out, const std::vector<unsigned char>& bytes) {
  out += "base64 ";
  AppendBase64Text(out, bytes);
  out += " (" + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte)" : " bytes)");
}

// The text of a scalar, or of an empty struct or array.
void AppendScalar(std::string& out, const XMLRPCValue& value) {
  switch (value.GetType()) {
    case XMLRPCValue::TypeInt:
      out += std::to_string(value.AsInt());
      break;
    case XMLRPCValue::TypeInt64:
      out += "i8 " + std::to_string(value.AsInt64());
      break;
    case XMLRPCValue::TypeBoolean:
      out += value.AsBool() ? "true" : "false";
      break;
    case XMLRPCValue::TypeString:
      AppendQuoted(out, value.AsString());
      break;
    case XMLRPCValue::TypeDouble:
      AppendDouble(out, value.AsDouble());
      break;
    case XMLRPCValue::TypeDateTime:
      AppendDateTime(out, *ValueAccess::As<DateTimeValue>(value));
      break;
    case XMLRPCValue::TypeBinary:
      AppendBinary(out, value.AsBytes());
      break;
    case XMLRPCValue::TypeStruct:
      out += "{}";
      break;
    case XMLRPCValue::TypeArray:
      out += "[]";
      break;
    case XMLRPCValue::TypeEmpty:
      out += "(no value)";
      break;
  }
}

// A struct or an array being printed: what of it is still to come.
struct OpenComposite {
  bool isStruct;
  XMLRPCValue::ConstMemberIterator member;
  XMLRPCValue::ConstMemberIterator memberEnd;
  const XMLRPCValue* element;
  const XMLRPCValue* elementEnd;

  bool AtEnd() const { return isStruct ? member == memberEnd : element == elementEnd; }
};

// The deepest level that is indented further than the one above it. Past
// it, the text of a deep tree would grow with the square of its depth.
constexpr std::size_t kDeepestIndentedLevel = 64;

// A line feed and the indentation of level, appended to out.
void AppendLineStart(std::string& out, std::size_t level) {
  out += '\n';
  out.append(2 * std::min(level, kDeepestIndentedLevel), ' ');
}

// Whether value opens a struct or an array that has something in it.
bool OpensComposite(const XMLRPCValue& value) {
  return (value.IsStruct() && value.MemberCount() > 0) || (value.IsArray() && value.Length() > 0);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const XMLRPCValue& value) {
  std::vector<OpenComposite> open;
  // Each piece goes to the stream when it is made, so that a large tree is
  // never held twice; line holds one piece at a time.
  std::string line;
  const XMLRPCValue* next = &value;
  while (out) {
    line.clear();
    if (next != nullptr) {
      if (!OpensComposite(*next)) {
        AppendScalar(line, *next);
      } else if (next->IsStruct()) {
        const auto members = next->Members();
        line += '{';
        open.push_back({true, members.begin(), members.end(), nullptr, nullptr});
      } else {
        const auto elements = next->Elements();
        line += '[';
        open.push_back({false, {}, {}, elements.begin(), elements.end()});
      }
      next = nullptr;
    } else if (open.empty()) {
      break;
    } else if (open.back().AtEnd()) {
      const bool isStruct = open.back().isStruct;
      open.pop_back();
      AppendLineStart(line, open.size());
      line += isStruct ? '}' : ']';
    } else {
      OpenComposite& composite = open.back();
      AppendLineStart(line, open.size());
      if (composite.isStruct) {
        const std::string& name = composite.member->first;
        if (NameStandsBare(name)) {
          line += name;
        } else {
          AppendQuoted(line, name);
        }
        line += ": ";
        next = &composite.member->second;
        ++composite.member;
      } else {
        next = composite.element;
        ++composite.element;
      }
    }
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  return out;
}

}  // namespace Orv_Net_XMLRPC
