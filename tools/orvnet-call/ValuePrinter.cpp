#include "ValuePrinter.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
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
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Double(double number) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) {
    text += ".0";  // so that it does not read as an int
  }
  return text;
}

std::string DateTime(const struct tm& tm) {
  char buffer[96];
  if (tm.tm_hour < 0 || tm.tm_min < 0 || tm.tm_sec < 0) {
    std::snprintf(buffer, sizeof buffer, "dateTime %04d-%02d-%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday);
  } else {
    std::snprintf(buffer, sizeof buffer, "dateTime %04d-%02d-%02dT%02d:%02d:%02d",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  return buffer;
}

std::string Binary(XMLRPCValue& value) {
  const std::vector<unsigned char>& bytes = value;
  return "base64 " + value.ToBase64() + " (" + std::to_string(bytes.size()) +
         (bytes.size() == 1 ? " byte)" : " bytes)");
}

void Format(XMLRPCValue& value, const std::string& indent, std::string& out) {
  switch (value.GetType()) {
    case XMLRPCValue::TypeInt:
      out += std::to_string(static_cast<int&>(value));
      break;
    case XMLRPCValue::TypeInt64:
      out += "i8 " + std::to_string(static_cast<std::int64_t&>(value));
      break;
    case XMLRPCValue::TypeBoolean:
      out += static_cast<bool&>(value) ? "true" : "false";
      break;
    case XMLRPCValue::TypeString:
      out += Quoted(static_cast<std::string&>(value));
      break;
    case XMLRPCValue::TypeDouble:
      out += Double(static_cast<double&>(value));
      break;
    case XMLRPCValue::TypeDateTime:
      out += DateTime(static_cast<struct tm&>(value));
      break;
    case XMLRPCValue::TypeBinary:
      out += Binary(value);
      break;
    case XMLRPCValue::TypeStruct: {
      if (value.MemberCount() == 0) {
        out += "{}";
        break;
      }
      out += "{\n";
      for (auto& [name, member] : value.Members()) {
        out += indent + "  " + name + ": ";
        Format(member, indent + "  ", out);
        out += "\n";
      }
      out += indent + "}";
      break;
    }
    case XMLRPCValue::TypeArray: {
      if (value.Length() == 0) {
        out += "[]";
        break;
      }
      out += "[\n";
      for (XMLRPCValue& element : value.Elements()) {
        out += indent + "  ";
        Format(element, indent + "  ", out);
        out += "\n";
      }
      out += indent + "]";
      break;
    }
    case XMLRPCValue::TypeEmpty:
      out += "(no value)";
      break;
  }
}

}  // namespace

std::string FormatValue(const XMLRPCValue& value) {
  // The typed accessors are non-const; they work on a copy.
  XMLRPCValue copy = value;
  std::string out;
  Format(copy, "", out);
  return out + "\n";
}

}  // namespace orvcall
