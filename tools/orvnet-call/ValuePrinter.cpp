#include "ValuePrinter.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ScalarText.h"

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

// Control characters as \n, \r, \t or \xHH; with quoted, also the quote and
// the backslash, between quotes.
std::string Escaped(const std::string& text, bool quoted) {
  std::string out = quoted ? "\"" : "";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += quoted ? "\\\"" : "\"";
        break;
      case '\\':
        out += quoted ? "\\\\" : "\\";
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
  return quoted ? out + "\"" : out;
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
      out += Escaped(static_cast<std::string&>(value), true);
      break;
    case XMLRPCValue::TypeDouble:
      out += DoubleText(static_cast<double&>(value));
      break;
    case XMLRPCValue::TypeDateTime:
      out += "dateTime " + DateTimeText(value);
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

std::string EscapeControls(const std::string& text) {
  return Escaped(text, false);
}

std::string FormatValue(const XMLRPCValue& value) {
  // The typed accessors are non-const; they work on a copy.
  XMLRPCValue copy = value;
  std::string out;
  Format(copy, "", out);
  return out + "\n";
}

}  // namespace orvcall
