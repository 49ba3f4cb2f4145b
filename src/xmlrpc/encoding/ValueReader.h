// Reading XML-RPC value text into an XMLRPCValue. Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_VALUEREADER_H
#define ORVNET_XMLRPC_ENCODING_VALUEREADER_H

#include <exception>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/XMLText.h"

namespace Orv_Net_XMLRPC {

// What XMLRPCValue::FromXML does, by the reparsing algorithm: the text is
// read to find the name of its first top-level node, the matching kind reads
// the whole text again, and structs and arrays write each member's or
// element's <value> content back to text and read that text the same way,
// one level at a time. Simple, and slow for deep values (the work grows with
// depth times size); a faster reader must give the same results, and is
// checked against this one. On failure target is left as it was.
void ReadValueByReparsing(XMLRPCValue& target, const char* text);

// Reads the content of one <value> element into target, which must be
// empty: a type element is read by ReadValueByReparsing; text without any
// element is a string (no type means string in XML-RPC); an element with
// nothing inside leaves target empty, as ToXML writes an empty value. Raises
// what ReadValueByReparsing raises, and ptree_error when the content cannot
// be written back to text.
void ReadValueElement(XMLRPCValue& target, const XMLTree& valueNode);

// What XMLRPCValue::FromXML does, in one pass over the text: a tokenizer
// that accepts exactly what the XML reader accepts builds the values as it
// goes, without a tree and without writing anything back to text. The
// results are those of ReadValueByReparsing: the same values, the same
// messages with the same inserts, and a syntax error anywhere in the text
// wins over an error in the value, as the reparsing reader reads the whole
// text first.
//
// Some texts are handed back instead: those with a syntax error (the
// reparsing reader forms its message and line), a leading byte-order mark,
// attributes, CDATA sections or comments inside the value, a character
// reference that gives NUL, or white space outside a <string> element, text
// beside a type element in a <value>. For these it returns false and leaves target as it was; the
// caller runs ReadValueByReparsing. Otherwise it returns true with target
// replaced, or raises what ReadValueByReparsing raises, with target
// unchanged.
bool ReadValueOnce(XMLRPCValue& target, const char* text);

// The parts of a <methodResponse> document that the client reads: the
// first methodResponse element's first fault/value and params/param/value,
// each read as ReadValueElement reads it. A value that cannot be read keeps
// the exception that reading it raises.
struct ResponseValues {
  bool hasFault = false;  // methodResponse/fault/value is there
  XMLRPCValue fault;
  std::exception_ptr faultError;
  bool hasParams = false;  // methodResponse/params is there
  bool hasValue = false;   // methodResponse/params/param/value is there
  XMLRPCValue value;
  std::exception_ptr valueError;
};

// Reads a response document in one pass, as ReadValueOnce reads a value.
// Returns false for the texts that it hands back (as above, except that a
// byte-order mark is read as the XML reader reads it); the caller then
// reads the document by the tree.
bool ReadResponseOnce(const char* text, ResponseValues& values);

}  // namespace Orv_Net_XMLRPC

#endif
