// The texts of the scalar kinds that both of the tool's output forms (the
// readable one and JSON) write the same way.
#ifndef ORVNET_TOOLS_SCALARTEXT_H
#define ORVNET_TOOLS_SCALARTEXT_H

#include <ctime>
#include <string>

namespace orvcall {

// The shortest text that reads back as the same double, always with a
// decimal point or an exponent so that it does not read as an integer:
// "2.5", "5.0", "1e+300". An infinity or a NaN gives "inf", "-inf" or "nan".
std::string DoubleText(double number);

// ISO 8601 without a zone, as XML-RPC has none: "1998-07-17T14:08:55", or
// "1998-07-17" when the time of day is missing (a negative hour, minute or
// second).
std::string DateTimeText(const struct tm& dateTime);

}  // namespace orvcall

#endif
