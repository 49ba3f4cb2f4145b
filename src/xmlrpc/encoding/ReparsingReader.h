// Reading XML-RPC value text by the reparsing algorithm: simple, the
// reference that the single-pass reader is checked against, and the reader
// of the texts that the single pass hands back. Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_REPARSINGREADER_H
#define ORVNET_XMLRPC_ENCODING_REPARSINGREADER_H

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/XMLText.h"

namespace Orv_Net_XMLRPC {

// What XMLRPCValue::FromXML does, by the reparsing algorithm: the text is
// read to find the name of its first top-level node, the matching kind reads
// the whole text again, and structs and arrays write each member's or
// element's <value> content back to text and read that text the same way,
// one level at a time. Simple, and slow for deep values (the work grows with
// depth times size); a faster reader must give the same results, and is
// checked against this one. On failure target is left as it was. With
// extensions on, the names that XMLRPCTextSettings lists are read too.
void ReadValueByReparsing(XMLRPCValue& target, const char* text,
                          const XMLRPCTextSettings& settings = XMLRPCTextSettings());

// Reads the content of one <value> element into target, which must be
// empty: a type element is read by ReadValueByReparsing; text without any
// element is a string (no type means string in XML-RPC); an element with
// nothing inside leaves target empty, as ToXML writes an empty value (with
// extensions on, it is the empty string, as the peers read it). Raises what
// ReadValueByReparsing raises, and ptree_error when the content cannot be
// written back to text.
void ReadValueElement(XMLRPCValue& target, const XMLTree& valueNode,
                      const XMLRPCTextSettings& settings = XMLRPCTextSettings());

}  // namespace Orv_Net_XMLRPC

#endif
