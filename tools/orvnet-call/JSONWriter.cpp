/*
 * Serialises an XML-RPC value by walking it recursively and appending to one string. WriteJSON
 * starts the walk and Write picks the form by the value's type. Member names and string values
 * both go through AppendJSONString, which also serves callers that build JSON of their own around
 * a value. It works code point by code point, so that escaping and the replacement of malformed
 * bytes happen in one place.
 */
#include "JSONWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "ScalarText.h"
#include "UTF8.h"

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

std::string Double(double number) {
  if (std::isnan(number)) {
    return "\"NaN\"";
  }
  if (std::isinf(number)) {
    return number > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  }
  return DoubleText(number);
}

// The two-character escape of c, or null when JSON has none.
const char* ShortEscape(char32_t c) {
  static const struct {
    char32_t c;
    const char* escape;
  } kEscapes[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\f', "\\f"},
                  {'\n', "\\n"}, {'\r', "\\r"},  {'\t', "\\t"}};
  for (const auto& entry : kEscapes) {
    if (entry.c == c) {
      return entry.escape;
    }
  }
  return nullptr;
}

// Recursive: the values it writes come from the library's reader or from
// the tool's JSON reader, both of which bound the nesting.
void Write(XMLRPCValue& value, std::string& out) {
  switch (value.GetType()) {
    case XMLRPCValue::TypeInt:
      out += std::to_string(static_cast<int&>(value));
      break;
    case XMLRPCValue::TypeInt64:
      out += std::to_string(static_cast<std::int64_t&>(value));
      break;
    case XMLRPCValue::TypeBoolean:
      out += static_cast<bool&>(value) ? "true" : "false";
      break;
    case XMLRPCValue::TypeString:
      AppendJSONString(out, static_cast<std::string&>(value));
      break;
    case XMLRPCValue::TypeDouble:
      out += Double(static_cast<double&>(value));
      break;
    case XMLRPCValue::TypeDateTime:
      // Added without AppendJSONString, which relies on the text holding no quote, backslash or
      // control character.
      out += '"' + DateTimeText(value) + '"';
      break;
    case XMLRPCValue::TypeBinary:
      out += '"' + value.ToBase64() + '"';
      break;
    case XMLRPCValue::TypeStruct: {
      out += '{';
      bool first = true;
      for (auto& [name, member] : value.Members()) {
        // The comma goes before every member but the first, so an empty struct gives {} and no
        // comma trails the last member.
        out += first ? "" : ",";
        first = false;
        AppendJSONString(out, name);
        out += ':';
        Write(member, out);
      }
      out += '}';
      break;
    }
    case XMLRPCValue::TypeArray: {
      out += '[';
      bool first = true;
      for (XMLRPCValue& element : value.Elements()) {
        out += first ? "" : ",";
        first = false;
        Write(element, out);
      }
      out += ']';
      break;
    }
    case XMLRPCValue::TypeEmpty:
      out += "null";
      break;
  }
}

}  // namespace

std::string WriteJSON(XMLRPCValue& value) {
  std::string out;
  Write(value, out);
  return out;
}

void AppendJSONString(std::string& out, const std::string& text) {
  out += '"';
  // The loop has no step of its own: it counts on ReadCodePoint to move at forward, even when the
  // read fails.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    char32_t codePoint = 0;
    if (!ReadCodePoint(text, at, codePoint)) {
      AppendUTF8(out, 0xFFFD);
      continue;
    }
    const char* escape = ShortEscape(codePoint);
    if (escape != nullptr) {
      out += escape;
    } else if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned int>(codePoint));
      out += escaped;
    } else {
      // Copies the character's own bytes from start up to at, two of them for U+00E9, without
      // encoding it again.
      out.append(text, start, at - start);
    }
  }
  out += '"';
}

}  // namespace orvcall
