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

namespace {

namespace pt = boost::property_tree;

// The line of at, counted as the XML reader counts it: line feeds before it.
unsigned long LineOf(const char* text, const char* at) {
  return static_cast<unsigned long>(std::count(text, at, '\n')) + 1;
}

}  // namespace

// Said in the bound that a caller knows: the element bound of the XML text
// lies a few levels beyond what kMaxReadDepth values take.
pt::xml_parser::xml_parser_error ElementsTooDeep(const char* text, const char* at) {
  return pt::xml_parser::xml_parser_error("values nested too deep (more than " +
                                              std::to_string(XMLRPCValue::kMaxReadDepth) +
                                              " levels)",
                                          std::string(), LineOf(text, at));
}

pt::xml_parser::xml_parser_error ReferenceToNul(const char* text, const char* at) {
  return pt::xml_parser::xml_parser_error("reference to character 0, which XML does not allow",
                                          std::string(), LineOf(text, at));
}

void RaiseReferenceNotXML(XMLTokenizer::Failure failure, const char* text, const char* at) {
  // The reference runs from its '&' through its ';', which the tokenizer
  // has found.
  const char* end = std::strchr(at, ';');
  const std::string_view reference(
      at, end == nullptr ? std::strlen(at) : static_cast<std::size_t>(end + 1 - at));
  orvan::ThrowMessage(failure == XMLTokenizer::Failure::kUnknownEntity
                          ? orvan::msg::kUnknownEntity
                          : orvan::msg::kCharacterNotXML,
                      {ShownText(reference), std::to_string(LineOf(text, at))});
}

void RaiseTreeTooLarge(std::size_t limit) {
  orvan::ThrowMessage(orvan::msg::kTreeTooLarge, {std::to_string(limit)});
}

pt::xml_parser::xml_parser_error TopLevelText(unsigned long line) {
  return pt::xml_parser::xml_parser_error("expected <", std::string(), line);
}

pt::xml_parser::xml_parser_error ValuesTooDeep() {
  return pt::xml_parser::xml_parser_error("values nested too deep (more than " +
                                              std::to_string(XMLRPCValue::kMaxReadDepth) +
                                              " levels)",
                                          std::string(), 0);
}

pt::ptree_bad_path NoSuchNode(const char* path) {
  return pt::ptree_bad_path("No such node", XMLTree::path_type(path, '/'));
}

}  // namespace Orv_Net_XMLRPC
