#include "ValuePrinter.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCValue;

namespace {

// The names of a struct's members, in its order, read from the struct's own
// XML text: the value type offers member access by name only. That text is
// the library's compact writing, so every tag is a plain <name> or </name>
// and '&', '<' and '>' in texts are entity references.
std::vector<std::string> MemberNames(const XMLRPCValue& value) {
  const std::string text = value.ToXML();
  std::vector<std::string> names;
  std::vector<std::string> open;
  std::string pending;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '<') {
      const std::size_t end = text.find('>', at);
      if (end == std::string::npos) {
        break;
      }
      const std::string tag = text.substr(at + 1, end - at - 1);
      if (!tag.empty() && tag[0] == '/') {
        if (open.size() == 3 && tag == "/name") {
          names.push_back(pending);
        }
        if (!open.empty()) {
          open.pop_back();
        }
      } else if (!tag.empty() && tag.back() != '/') {
        open.push_back(tag);
        pending.clear();
      }
      at = end + 1;
      continue;
    }
    const std::size_t next = text.find('<', at);
    const std::string piece = text.substr(at, next - at);
    if (open.size() == 3 && open[2] == "name") {
      for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece.compare(i, 5, "&amp;") == 0) {
          pending += '&';
          i += 4;
        } else if (piece.compare(i, 4, "&lt;") == 0) {
          pending += '<';
          i += 3;
        } else if (piece.compare(i, 4, "&gt;") == 0) {
          pending += '>';
          i += 3;
        } else {
          pending += piece[i];
        }
      }
    }
    at = next == std::string::npos ? text.size() : next;
  }
  return names;
}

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
  std::string text = value.ToXML();  // <base64>...</base64>
  const std::string open = "<base64>";
  const std::string close = "</base64>";
  text = text.substr(open.size(), text.size() - open.size() - close.size());
  return "base64 " + text + " (" + std::to_string(bytes.size()) +
         (bytes.size() == 1 ? " byte)" : " bytes)");
}

void Format(XMLRPCValue& value, const std::string& indent, std::string& out) {
  switch (value.GetType()) {
    case XMLRPCValue::TypeInt:
      out += std::to_string(static_cast<int&>(value));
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
      const std::vector<std::string> names = MemberNames(value);
      if (names.empty()) {
        out += "{}";
        break;
      }
      out += "{\n";
      for (const std::string& name : names) {
        out += indent + "  " + name + ": ";
        Format(value[name.c_str()], indent + "  ", out);
        out += "\n";
      }
      out += indent + "}";
      break;
    }
    case XMLRPCValue::TypeArray: {
      const unsigned int length = value.Length();
      if (length == 0) {
        out += "[]";
        break;
      }
      out += "[\n";
      for (unsigned int i = 0; i < length; ++i) {
        out += indent + "  ";
        Format(value[i], indent + "  ", out);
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
