// The words in which the readers refuse a text: the errors that the checks
// before every tree reading and the value readers add to those of Boost's
// XML reader, in that reader's exception types (but for the references
// that XML does not define, which are the library's own messages). The tree-based readers throw
// them, and the single-pass reader forms the same ones, so that a text
// refused by either reads the same. Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_READERERRORS_H
#define ORVNET_XMLRPC_ENCODING_READERERRORS_H

#include <boost/property_tree/detail/xml_parser_error.hpp>
#include <boost/property_tree/exceptions.hpp>

#include "xmlrpc/encoding/XMLTokenizer.h"

namespace Orv_Net_XMLRPC {

// The line of at in text, as the XML reader counts it: 1 + the line feeds
// before it.
unsigned long LineOf(const char* text, const char* at);

// Elements nest deeper than kMaxXMLNestingDepth at line; said as values
// nested deeper than XMLRPCValue::kMaxReadDepth.
boost::property_tree::xml_parser::xml_parser_error ElementsTooDeep(unsigned long line);
// A character reference at line names character 0.
boost::property_tree::xml_parser::xml_parser_error ReferenceToNul(unsigned long line);
// A reference at at, on line, that XML does not define (failure is
// kUnknownEntity or kCharacterNotXML): raised as the library's message
// (13010, 13011) with the reference and its line, never as the XML reader's
// error, which the readers would word each in their own way.
[[noreturn]] void RaiseReferenceNotXML(XMLTokenizer::Failure failure, const char* at,
                                       unsigned long line);
// The XML reader's own error, in its words (XMLTokenizer::failureWords()),
// at line.
boost::property_tree::xml_parser::xml_parser_error SyntaxError(const char* words,
                                                               unsigned long line);
// Structs and arrays nest deeper than XMLRPCValue::kMaxReadDepth.
boost::property_tree::xml_parser::xml_parser_error ValuesTooDeep();
// The '/'-separated path names no node.
boost::property_tree::ptree_bad_path NoSuchNode(const char* path);

}  // namespace Orv_Net_XMLRPC

#endif
