// Reading the plain form of XML-RPC text: what writers write, and what
// nearly every server sends. Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_PLAINFORMREADER_H
#define ORVNET_XMLRPC_ENCODING_PLAINFORMREADER_H

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/IncrementalReader.h"

namespace Orv_Net_XMLRPC {

// The plain form: element names as the writers spell them, white space
// only between elements (and as a string's or an untyped value's text),
// no attributes, comments, CDATA sections or self-closing tags, no
// character references but the five named ones, no carriage return in
// text, and scalar texts in the writers' forms (an integer's digits with an
// optional '-', "0" or "1", a double's digits with an optional point, the
// date-time's two forms, Base64 without white space). Such a text is read
// in one tight pass, with no tokens and no frames.
//
// Any other text, and any text whose reading would raise, is handed back:
// these return false and leave target (values) as they were, and the
// caller runs the single-pass reader (ReadValueOnce, ReadResponseOnce),
// whose results these give wherever they return true. The differential
// tests and the reader-diff fuzz target hold the three readers together.
bool ReadPlainValue(XMLRPCValue& target, const char* text,
                    const XMLRPCTextSettings& settings = XMLRPCTextSettings());
bool ReadPlainResponse(const char* text, ResponseValues& values,
                       const XMLRPCTextSettings& settings = XMLRPCTextSettings());

}  // namespace Orv_Net_XMLRPC

#endif
