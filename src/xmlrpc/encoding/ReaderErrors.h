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

// Elements nest deeper than kMaxXMLNestingDepth at at, in text; said as
// values nested deeper than XMLRPCValue::kMaxReadDepth.
boost::property_tree::xml_parser::xml_parser_error ElementsTooDeep(const char* text,
                                                                   const char* at);
// A character reference at at, in text, names character 0.
boost::property_tree::xml_parser::xml_parser_error ReferenceToNul(const char* text, const char* at);
// A reference at at, in text, that XML does not define (failure is
// kUnknownEntity or kCharacterNotXML): raised as the library's message
// (13010, 13011) with the reference and its line, never as the XML reader's
// error, which the readers would word each in their own way.
[[noreturn]] void RaiseReferenceNotXML(XMLTokenizer::Failure failure, const char* text,
                                       const char* at);
// Text at the top level of a document, at line line: the XML reader's own
// "expected <".
boost::property_tree::xml_parser::xml_parser_error TopLevelText(unsigned long line);
// Structs and arrays nest deeper than XMLRPCValue::kMaxReadDepth.
boost::property_tree::xml_parser::xml_parser_error ValuesTooDeep();
// The '/'-separated path names no node.
boost::property_tree::ptree_bad_path NoSuchNode(const char* path);

}  // namespace Orv_Net_XMLRPC

#endif
