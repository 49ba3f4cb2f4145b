#include "xmlrpc/encoding/ElementNames.h"

#include <cctype>

namespace Orv_Net_XMLRPC {

char NameMatcher::Lower(char c) const {
  const auto index = static_cast<unsigned char>(c);
  if (!m_lowerKnown[index]) {
    m_lower[index] = static_cast<char>(std::tolower(index));
    m_lowerKnown[index] = true;
  }
  return m_lower[index];
}

XMLRPCValue::Type NameMatcher::KindOf(std::string_view name) const {
  char lowered[16];
  if (name.size() > sizeof lowered) {
    return XMLRPCValue::TypeEmpty;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    lowered[i] = Lower(name[i]);
  }
  const std::string_view n(lowered, name.size());
  switch (n.size()) {
    case 2:
      return n == "i4" ? XMLRPCValue::TypeInt : XMLRPCValue::TypeEmpty;
    case 3:
      return n == "int" ? XMLRPCValue::TypeInt : XMLRPCValue::TypeEmpty;
    case 5:
      return n == "array" ? XMLRPCValue::TypeArray : XMLRPCValue::TypeEmpty;
    case 6:
      if (n == "string") {
        return XMLRPCValue::TypeString;
      }
      if (n == "double") {
        return XMLRPCValue::TypeDouble;
      }
      if (n == "base64") {
        return XMLRPCValue::TypeBinary;
      }
      return n == "struct" ? XMLRPCValue::TypeStruct : XMLRPCValue::TypeEmpty;
    case 7:
      return n == "boolean" ? XMLRPCValue::TypeBoolean : XMLRPCValue::TypeEmpty;
    case 16:
      return n == "datetime.iso8601" ? XMLRPCValue::TypeDateTime : XMLRPCValue::TypeEmpty;
    default:
      return XMLRPCValue::TypeEmpty;
  }
}

std::string_view SearchName(XMLRPCValue::Type type) {
  switch (type) {
    case XMLRPCValue::TypeBoolean:
      return "boolean";
    case XMLRPCValue::TypeString:
      return "string";
    case XMLRPCValue::TypeDouble:
      return "double";
    case XMLRPCValue::TypeDateTime:
      return "datetime.iso8601";
    case XMLRPCValue::TypeBinary:
      return "base64";
    case XMLRPCValue::TypeStruct:
      return "struct";
    case XMLRPCValue::TypeArray:
      return "array";
    default:
      return "int";
  }
}

}  // namespace Orv_Net_XMLRPC
