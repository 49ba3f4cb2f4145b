// How the single-pass reader tells element names apart as the tree-based
// readers do. Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_ELEMENTNAMES_H
#define ORVNET_XMLRPC_ENCODING_ELEMENTNAMES_H

#include <locale>
#include <string_view>

#include "xmlrpc/XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

// The kind that a lower-cased type name stands for among the eight, as
// both readers choose it; TypeEmpty for none.
inline XMLRPCValue::Type TypeOfLoweredName(std::string_view n) {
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

// Element names compare as the tree's keys do: each character upper-cased
// by the global C++ locale's ctype facet. Type names are lower-cased as
// XMLRPCValue::FromXML lower-cases them, by the C library's tolower. A
// character's case is looked up the first time a name holds it and kept for
// the rest of the reading (most documents use a few dozen characters in
// their names). One matcher serves one reading, on one thread.
class NameMatcher {
 public:
  NameMatcher() : m_locale(), m_ctype(std::use_facet<std::ctype<char>>(m_locale)) {}

  // Whether name is wanted, in any case.
  bool Is(std::string_view name, std::string_view wanted) const {
    if (name.size() != wanted.size()) {
      return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] != wanted[i] && Upper(name[i]) != Upper(wanted[i])) {
        return false;
      }
    }
    return true;
  }

  // The longest type element name, and a buffer for one lower-cased.
  static constexpr std::size_t kLongestTypeName = 16;
  using LoweredName = char[kLongestTypeName];

  // name lower-cased into buffer, as XMLRPCValue::FromXML lower-cases it;
  // the empty text when name is longer than any type element name.
  std::string_view Lowered(std::string_view name, LoweredName& buffer) const {
    if (name.size() > sizeof buffer) {
      return std::string_view();
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
      buffer[i] = Lower(name[i]);
    }
    return std::string_view(buffer, name.size());
  }

  // The kind that a type element names, as XMLRPCValue::FromXML chooses
  // it: the name lower-cased, then compared exactly; TypeEmpty for none.
  // Inline: it runs once for every value read.
  XMLRPCValue::Type KindOf(std::string_view name) const {
    LoweredName buffer;
    return TypeOfLoweredName(Lowered(name, buffer));
  }

 private:
  char Upper(char c) const {
    const auto index = static_cast<unsigned char>(c);
    if (!m_upperKnown[index]) {
      m_upper[index] = m_ctype.toupper(c);
      m_upperKnown[index] = true;
    }
    return m_upper[index];
  }

  char Lower(char c) const {
    const auto index = static_cast<unsigned char>(c);
    if (!m_lowerKnown[index]) {
      m_lower[index] = LowerInCLibrary(c);
      m_lowerKnown[index] = true;
    }
    return m_lower[index];
  }
  // The C library's tolower, which follows the process's locale.
  static char LowerInCLibrary(char c);

  // Holds the facet for as long as the reading lasts.
  std::locale m_locale;
  const std::ctype<char>& m_ctype;
  mutable char m_upper[256];
  mutable char m_lower[256];
  mutable bool m_upperKnown[256] = {};
  mutable bool m_lowerKnown[256] = {};
};

// The name by which the reader of kind type looks its element up.
std::string_view SearchName(XMLRPCValue::Type type);

// What a type element outside the original eight is read as, when the
// extensions are on (XMLRPCTextSettings).
enum class Extension : unsigned char {
  kNone,    // no extension: the name stays unknown
  kNil,     // nil: the empty value
  kInt,     // i1, i2: an int, or a 64-bit integer beyond 32 bits
  kInt64,   // i8, biginteger: a 64-bit integer
  kDouble,  // float, bigdecimal: a double
};

// The extension that a lower-cased name stands for, with or without the
// "ex:" prefix.
Extension ExtensionOf(std::string_view lowered);

}  // namespace Orv_Net_XMLRPC

#endif
