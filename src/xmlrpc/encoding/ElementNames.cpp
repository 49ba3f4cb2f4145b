/*
 * Holds the name tables as plain comparisons that keep no state; only the lower-casing depends on
 * the process's locale.
 */
#include "xmlrpc/encoding/ElementNames.h"

#include <cctype>

namespace Orv_Net_XMLRPC {

char NameMatcher::LowerInCLibrary(char c) {
  // Without the inner cast, a byte above 127 could reach tolower as a negative int, which is
  // undefined.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
      // Lower case, unlike the written dateTime.iso8601, so an exact comparison with that tag
      // fails.
      return "datetime.iso8601";
    case XMLRPCValue::TypeBinary:
      return "base64";
    case XMLRPCValue::TypeStruct:
      return "struct";
    case XMLRPCValue::TypeArray:
      return "array";
    // TypeInt lands here, and so does TypeEmpty.
    default:
      return "int";
  }
}

Extension ExtensionOf(std::string_view lowered) {
  // Takes off one prefix at most: "ex:i8" becomes "i8" and gives kInt64, while "ex:ex:i8" gives
  // kNone. A name shorter than three characters, even an empty one, passes through whole.
  const std::string_view name = lowered.substr(0, 3) == "ex:" ? lowered.substr(3) : lowered;
  if (name == "nil") {
    return Extension::kNil;
  }
  if (name == "i1" || name == "i2") {
    return Extension::kInt;
  }
  if (name == "i8" || name == "biginteger") {
    return Extension::kInt64;
  }
  if (name == "float" || name == "bigdecimal") {
    return Extension::kDouble;
  }
  return Extension::kNone;
}

}  // namespace Orv_Net_XMLRPC
