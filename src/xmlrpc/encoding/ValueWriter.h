// Writing values as XML-RPC text, with or without the extensions.
// Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_VALUEWRITER_H
#define ORVNET_XMLRPC_ENCODING_VALUEWRITER_H

#include <cstddef>
#include <string>

#include "xmlrpc/XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

// What AppendValueXML's param is for a value that is no call's parameter.
inline constexpr std::size_t kNotAParam = static_cast<std::size_t>(-1);

// The text of value as value.ToXML(settings) writes it, appended to out. A
// string or member name that XML cannot carry is raised with its place in
// the value: under "value", or under "params[param]" for a call's
// parameter; out then holds a part of the text.
void AppendValueXML(std::string& out, const XMLRPCValue& value, const XMLRPCTextSettings& settings,
                    std::size_t param = kNotAParam);

}  // namespace Orv_Net_XMLRPC

#endif
