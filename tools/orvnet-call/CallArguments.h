// The command line's typed parameter arguments.
#ifndef ORVNET_TOOLS_CALLARGUMENTS_H
#define ORVNET_TOOLS_CALLARGUMENTS_H

#include <string>

#include "UsageError.h"
#include "xmlrpc/XMLRPCValue.h"

namespace orvcall {

// One parameter as the command line gives it.
struct Argument {
  Orv_Net_XMLRPC::XMLRPCValue value;
  // Taken from the environment (env:): a secret, which no error and no
  // output of the exchange may show.
  bool fromEnvironment = false;
};

// One parameter: i:5, i8:5000000000, b:true, d:2.5, s:text,
// t:19980717T14:08:55 (or a date alone), b64:SGVsbG8=, json:{...} (read by
// ReadJSON), or env:TYPE:VARIABLE, the text of one of those types taken
// from the environment variable. An untyped argument that is a whole number
// is an int (an i8 beyond 32 bits), anything else a string. Raises
// UsageError for a typed argument whose text does not fit its type, an env:
// argument without a type or whose variable is not set; the errors of an
// env: argument name the variable, never its value.
Argument ParseArgument(const std::string& argument);

}  // namespace orvcall

#endif
