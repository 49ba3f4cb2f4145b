// Writing values as XML-RPC text, with or without the extensions.
// Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_VALUEWRITER_H
#define ORVNET_XMLRPC_ENCODING_VALUEWRITER_H

#include <string>

#include "xmlrpc/XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

// The text of value as value.ToXML(settings) writes it, appended to out.
void AppendValueXML(std::string& out, const XMLRPCValue& value, const XMLRPCTextSettings& settings);

}  // namespace Orv_Net_XMLRPC

#endif
