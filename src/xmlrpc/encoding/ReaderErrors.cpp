/*
 * Forms the errors by which the readers refuse a text. The functions that return an exception
 * leave the throw to the caller, while the two Raise functions throw through orvan::ThrowMessage
 * and do not come back. Errors in the XML reader's type carry an empty file name, since the text
 * comes from memory.
 */
#include "xmlrpc/encoding/ReaderErrors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/ErrorReporting.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/TreeBudget.h"
#include "xmlrpc/encoding/XMLText.h"

namespace Orv_Net_XMLRPC {

namespace pt = boost::property_tree;

// at must point into text or just past its end. A line feed at at itself is not counted: in
// "a\nb", both the line feed's own position and the one before it give 1, and 'b' gives 2.
unsigned long LineOf(const char* text, const char* at) {
  return static_cast<unsigned long>(std::count(text, at, '\n')) + 1;
}

// Said in the bound that a caller knows: the element bound of the XML text
// lies a few levels beyond what kMaxReadDepth values take.
pt::xml_parser::xml_parser_error ElementsTooDeep(unsigned long line) {
  return pt::xml_parser::xml_parser_error("values nested too deep (more than " +
                                              std::to_string(XMLRPCValue::kMaxReadDepth) +
                                              " levels)",
                                          std::string(), line);
}

pt::xml_parser::xml_parser_error ReferenceToNul(unsigned long line) {
  return pt::xml_parser::xml_parser_error("reference to character 0, which XML does not allow",
                                          std::string(), line);
}

void RaiseReferenceNotXML(XMLTokenizer::Failure failure, const char* at, unsigned long line) {
  // The reference runs from its '&' through its ';', which the tokenizer
  // has found.
  const char* end = std::strchr(at, ';');
  // For "&foo;" the ';' is at offset 4, so 5 characters are taken; without a ';' the rest up to
  // the NUL is.
  const std::string_view reference(
      at, end == nullptr ? std::strlen(at) : static_cast<std::size_t>(end + 1 - at));
  orvan::ThrowMessage(failure == XMLTokenizer::Failure::kUnknownEntity
                          ? orvan::msg::kUnknownEntity
                          : orvan::msg::kCharacterNotXML,
                      {ShownText(reference), std::to_string(line)});
}

void RaiseTreeTooLarge(std::size_t limit) {
  orvan::ThrowMessage(orvan::msg::kTreeTooLarge, {std::to_string(limit)});
}

pt::xml_parser::xml_parser_error SyntaxError(const char* words, unsigned long line) {
  return pt::xml_parser::xml_parser_error(words, std::string(), line);
}

pt::xml_parser::xml_parser_error ValuesTooDeep() {
  return pt::xml_parser::xml_parser_error("values nested too deep (more than " +
                                              std::to_string(XMLRPCValue::kMaxReadDepth) +
                                              " levels)",
                                          std::string(), 0);
}

pt::ptree_bad_path NoSuchNode(const char* path) {
  // Boost appends the path, so what() reads "No such node (array/data)" for that path, as when
  // get_child fails.
  return pt::ptree_bad_path("No such node", XMLTree::path_type(path, '/'));
}

}  // namespace Orv_Net_XMLRPC
