// XML-RPC values written as JSON text, for --json: structs as objects (in
// the struct's order), arrays as arrays, strings as strings, ints and i8s
// as whole numbers, booleans as true and false, doubles in the shortest
// form that reads back as the same double (always with a decimal point or
// an exponent; an infinity or a NaN, which JSON has no number for, as the
// strings "Infinity", "-Infinity" and "NaN"), date-times as ISO 8601 text,
// binary as its Base64 text, and an empty value (a nil, or no value) as
// null.
//
// The text is UTF-8. Strings escape the quote, the backslash and every
// control character (U+0000 to U+001F, U+007F and the C1 controls U+0080 to
// U+009F), so that a server's text cannot command a terminal that shows
// the JSON; other characters are written as they stand. A byte that is no well-formed UTF-8 is
// written as U+FFFD, so that the output is always JSON.
#ifndef ORVNET_TOOLS_JSONWRITER_H
#define ORVNET_TOOLS_JSONWRITER_H

#include <string>

#include "xmlrpc/XMLRPCValue.h"

namespace orvcall {

// value as one line of JSON, without a line feed. value is not changed; it
// is taken by non-const reference only because the typed access that reads
// it is non-const, so that a large result is not copied.
std::string WriteJSON(Orv_Net_XMLRPC::XMLRPCValue& value);

// Appends text, taken as UTF-8, as a JSON string with its quotes.
void AppendJSONString(std::string& out, const std::string& text);

}  // namespace orvcall

#endif
