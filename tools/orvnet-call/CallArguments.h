// The command line's pieces that name what to call: the endpoint URL and the
// typed parameter arguments.
#ifndef ORVNET_TOOLS_CALLARGUMENTS_H
#define ORVNET_TOOLS_CALLARGUMENTS_H

#include <stdexcept>
#include <string>

#include "xmlrpc/XMLRPCValue.h"

namespace orvcall {

// A command line that cannot be used; the text says what is wrong with it.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Endpoint {
  std::string host;  // a name, an IPv4 address or an IPv6 address without brackets
  int port = 0;
  std::string path;  // the request URI: path and query, "/" when the URL has none
  bool secure = false;
};

// http://host[:port][/path] or https://...; the scheme in any case. Raises
// UsageError for anything else.
Endpoint ParseURL(const std::string& url);

// One parameter: i:5, b:true, d:2.5, s:text, t:19980717T14:08:55 (or a date
// alone), b64:SGVsbG8=, json:{...}; an untyped argument that is a whole
// 32-bit number is an int, anything else a string. Raises UsageError for a
// typed argument whose text does not fit its type.
Orv_Net_XMLRPC::XMLRPCValue ParseArgument(const std::string& argument);

}  // namespace orvcall

#endif
