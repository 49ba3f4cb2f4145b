// Escaping text for an XML element or attribute value, as every writer of
// the library does it. Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_XMLESCAPING_H
#define ORVNET_XMLRPC_ENCODING_XMLESCAPING_H

#include <string>
#include <string_view>

namespace Orv_Net_XMLRPC {

// text with '&', '<' and '>' replaced by their entity references, and a
// carriage return by "&#13;" (a raw one would reach the reader as a line
// feed), appended to out.
void AppendEscapedText(std::string& out, std::string_view text);

// The same, as a new text.
std::string EscapeXMLText(std::string_view text);

}  // namespace Orv_Net_XMLRPC

#endif
