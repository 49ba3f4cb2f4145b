// What --verbose prints on standard error for each request: the request
// line and headers, the <methodCall>, the HTTP status, the response headers
// and the response, in the manner of curl -v: lines sent begin with "> ",
// lines received with "< ", and the documents follow their heads as they
// are.
//
// Nothing secret is shown: an Authorization or Proxy-Authorization header
// shows its scheme and "********", and every secret of the SecretMask is
// masked wherever it occurs. Control characters other than the documents'
// line feeds and tabs are escaped (TextEscapes.h), so that a server cannot
// send the terminal commands.
#ifndef ORVNET_TOOLS_EXCHANGEPRINTER_H
#define ORVNET_TOOLS_EXCHANGEPRINTER_H

#include <string>

#include "SecretMask.h"
#include "xmlrpc/XMLRPCClient.h"

namespace orvcall {

// The text for one exchange, ending with a line feed.
std::string FormatExchange(const Orv_Net_XMLRPC::XMLRPCExchange& exchange, const SecretMask& mask);

}  // namespace orvcall

#endif
