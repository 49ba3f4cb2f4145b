// The texts of the scalar kinds that both of the tool's output forms (the
// readable one and JSON) write the same way.
#ifndef ORVNET_TOOLS_SCALARTEXT_H
#define ORVNET_TOOLS_SCALARTEXT_H

#include <string>

#include "xmlrpc/XMLRPCValue.h"

namespace orvcall {

// The shortest text that reads back as the same double, always with a
// decimal point or an exponent so that it does not read as an integer:
// "2.5", "5.0", "1e+300". An infinity or a NaN gives "inf", "-inf" or "nan".
std::string DoubleText(double number);

// ISO 8601 with the fraction and the zone as the server wrote them:
// "1998-07-17T14:08:55", "1998-07-17T14:08:55.25+01:00", or "1998-07-17"
// (a zone may follow) when the time of day is missing (a negative hour,
// minute or second). dateTime holds a date-time.
std::string DateTimeText(Orv_Net_XMLRPC::XMLRPCValue& dateTime);

}  // namespace orvcall

#endif
