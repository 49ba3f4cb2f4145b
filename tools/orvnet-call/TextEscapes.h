// Text from a server as the tool shows it, so that it cannot command the
// terminal that shows it: a server's control characters (the escape that
// sets a window's title or clears the screen) are written as escapes.
//
// The escapes: \n, \r and \t; \xHH for every other C0 control (U+0000 to
// U+001F) and for DEL (U+007F), HH its byte in two small hexadecimal
// digits; \u0080 to \u009f for the C1 controls; \xHH for each byte that is
// no well-formed UTF-8. Every other character stands as it is.
#ifndef ORVNET_TOOLS_TEXTESCAPES_H
#define ORVNET_TOOLS_TEXTESCAPES_H

#include <string>

namespace orvcall {

enum class EscapeStyle {
  kQuoted,    // a string value: in double quotes, the quote and the backslash escaped too
  kBare,      // a name, a code or a fault string: without quotes, on one line
  kDocument,  // a document under --verbose: line feeds and tabs stand, to keep its lines
};

// Appends text, taken as UTF-8, with its control characters escaped.
void AppendEscaped(std::string& out, const std::string& text, EscapeStyle style);

// text with its control characters escaped, without quotes (kBare).
std::string EscapeControls(const std::string& text);

}  // namespace orvcall

#endif
