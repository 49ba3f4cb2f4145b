// The result of a call as a person reads it: one line per scalar, structs
// and arrays opened and closed on lines of their own, nested levels
// indented by two spaces. Strings are quoted and member names bare, both
// with their control characters escaped (TextEscapes.h).
#ifndef ORVNET_TOOLS_VALUEPRINTER_H
#define ORVNET_TOOLS_VALUEPRINTER_H

#include <string>

#include "xmlrpc/XMLRPCValue.h"

namespace orvcall {

// Ends with a line feed. value is not changed.
std::string FormatValue(const Orv_Net_XMLRPC::XMLRPCValue& value);

}  // namespace orvcall

#endif
