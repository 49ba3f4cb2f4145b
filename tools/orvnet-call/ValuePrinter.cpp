/*
 * Renders a value as indented text by recursion. FormatValue hands a copy to Format, which appends
 * to one shared string and calls itself for struct members and array elements. Whoever calls
 * Format writes what stands before the value and the line feed after it, so the indent passed down
 * serves the inner lines and the closing bracket.
 */
#include "ValuePrinter.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "ScalarText.h"
#include "TextEscapes.h"

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

std::string Binary(XMLRPCValue& value) {
  const std::vector<unsigned char>& bytes = value;
  // The count is of the decoded bytes, not of the Base64 text: one byte ends in "(1 byte)", none
  // in "(0 bytes)".
  return "base64 " + value.ToBase64() + " (" + std::to_string(bytes.size()) +
         (bytes.size() == 1 ? " byte)" : " bytes)");
}

void Format(XMLRPCValue& value, const std::string& indent, std::string& out) {
  switch (value.GetType()) {
    case XMLRPCValue::TypeInt:
      out += std::to_string(static_cast<int&>(value));
      break;
    case XMLRPCValue::TypeInt64:
      // The prefix tells a 64-bit integer from an int of the same number: "i8 5" against "5".
      out += "i8 " + std::to_string(static_cast<std::int64_t&>(value));
      break;
    case XMLRPCValue::TypeBoolean:
      out += static_cast<bool&>(value) ? "true" : "false";
      break;
    case XMLRPCValue::TypeString:
      AppendEscaped(out, static_cast<std::string&>(value), EscapeStyle::kQuoted);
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
        out += indent + "  ";
        AppendEscaped(out, name, EscapeStyle::kBare);
        out += ": ";
        // The member's value begins on the line of its name. The deeper indent is for its further
        // lines: a struct within the outermost one has its members behind four spaces and its
        // closing brace behind two.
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
