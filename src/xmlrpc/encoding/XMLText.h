// The XML text operations under the tree-based readers: reading a text into
// a tree, the fragment test, the text of a named top-level element, and
// writing a node back to text. Library-internal.
//
// All text is narrow (8-bit) and taken byte for byte. The operations raise
// Boost.PropertyTree's exceptions (ptree_error and its kinds), which callers
// turn into message numbers of their own, and for a reference that XML does
// not define the library's message itself (ParseXMLText below). No shared state: they may run
// on several threads at once.
#ifndef ORVNET_XMLRPC_ENCODING_XMLTEXT_H
#define ORVNET_XMLRPC_ENCODING_XMLTEXT_H

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/property_tree/ptree.hpp>

#include "xmlrpc/encoding/XMLTokenizer.h"  // kMaxXMLNestingDepth

namespace Orv_Net_XMLRPC {

// A node of an XML tree: key = element name, data = the element's text,
// children in document order. Names compare without regard to letter case.
// Comments are children keyed "<xmlcomment>", attributes one child keyed
// "<xmlattr>".
using XMLTree =
    boost::property_tree::basic_ptree<std::string, std::string,
                                      boost::property_tree::detail::less_nocase<std::string>>;

// Reads text (up to its NUL; null reads as the empty text) into a tree and
// returns its root, whose children are the top-level nodes. Entity and
// character references are decoded; comments stay in the tree. The text of
// a <string> element, and of a <value> element that holds no type element,
// is kept as it stands, with XML's line ends (CR LF and a lone CR) made line
// feeds. The text of every other element is trimmed of white space at both
// ends, and each run of white space inside it becomes one space.
// Raises xml_parser_error on a syntax error and, before any recursive
// reading starts, when elements nest deeper than kMaxXMLNestingDepth or a
// character reference names character 0 (XML allows none, and a NUL inside a
// text would cut it short wherever it is taken up to its NUL later). Raises
// 13010 for an entity reference other than the five that XML predefines, and
// 13011 for a character reference to another character that XML does not
// allow, as orvan::COrvException, before any reading too.
XMLTree ParseXMLText(const char* text);

// Whether text, after a leading UTF-8 byte-order mark if any and trimmed of
// white space at both ends, begins with '<' and ends with '>'. Raises
// nothing; null is no fragment.
bool IsXMLFragment(const char* text);

// When text is no fragment: text itself, byte for byte. Otherwise the data
// of the first top-level element called name (any case; name is one path
// step even when it holds a period), as ParseXMLText reads it. Raises
// ptree_bad_path when there is no such element, xml_parser_error on a syntax
// error.
std::string GetElementText(const char* text, const char* name);

// The XML declaration, a line feed, then node's own text and its children,
// compactly and escaped (a carriage return as "&#13;"), without node's own
// tag. Raises xml_parser_error
// ("write error") when the stream fails.
std::string WriteXMLSubtree(const XMLTree& node);

// Whether key, a node's name, is name in any case, as the tree compares
// names.
bool IsElementNamed(const std::string& key, const std::string& name);

// The first child of node called name (any case), in document order, or
// null.
const XMLTree* FindFirstChild(const XMLTree& node, const char* name);

}  // namespace Orv_Net_XMLRPC

#endif
