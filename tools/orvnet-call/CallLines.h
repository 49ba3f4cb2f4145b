// The calls of --multicall, read from a stream: one JSON object a line,
//
//   {"method": "add", "params": [2, 3]}
//   {"method": "echo", "args": ["b64:SGVsbG8=", "env:s:TOKEN"]}
//
// "method" is the method's name; "params" its parameters as JSON values,
// read as ReadJSON reads them, or "args" its parameters as strings in the
// command line's typed-argument syntax (ParseArgument), which gives the
// kinds that JSON lacks (base64, dateTime.iso8601, i8 below 32 bits) and
// env: arguments. Neither: no parameters; both, another member, or a line
// that is no such object: refused. Lines holding only white space are
// skipped.
#ifndef ORVNET_TOOLS_CALLLINES_H
#define ORVNET_TOOLS_CALLLINES_H

#include <cstddef>
#include <istream>
#include <vector>

#include "xmlrpc/XMLRPCClient.h"
#include "xmlrpc/XMLRPCValue.h"

namespace orvcall {

// The longest line read. A line of calls is typed or written by a script;
// one this long is no call but a file read by mistake, and the bound keeps
// the tool from taking all memory for it.
constexpr std::size_t kMaxCallLineBytes = std::size_t{64} << 20;

// What the lines ask for.
struct CallBatch {
  // The calls, in the order of the lines.
  std::vector<Orv_Net_XMLRPC::XMLRPCCall> calls;
  // The parameters that env: arguments gave: secrets, which no output of
  // the exchange may show.
  std::vector<Orv_Net_XMLRPC::XMLRPCValue> secrets;
};

// Reads every line of in. Raises UsageError, naming the line (and the
// column where the JSON is at fault), for the first line that cannot be
// used; then nothing is returned and nothing has been sent.
CallBatch ReadCallLines(std::istream& in);

}  // namespace orvcall

#endif
