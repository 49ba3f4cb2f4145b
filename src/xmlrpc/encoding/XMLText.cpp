#include "xmlrpc/encoding/XMLText.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/property_tree/xml_parser.hpp>

#include "xmlrpc/encoding/ReaderErrors.h"
#include "xmlrpc/encoding/XMLTokenizer.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace pt = boost::property_tree;

bool IsReaderSpace(char c) {
  return xmlchars::Is(c, xmlchars::kSpace);
}

// Whether an element of this name holds text that is read as it stands:
// a <string>, and a <value> (whose text, when it holds no type element, is
// a string). Names compare as the tree's keys do.
bool IsVerbatimElement(std::string_view name) {
  if (name.size() != 5 && name.size() != 6) {
    return false;
  }
  const XMLTree::key_compare less;
  const std::string key(name);
  const std::string wanted = name.size() == 5 ? "value" : "string";
  return !less(key, wanted) && !less(wanted, key);
}

// What the scan below learns for the second reading of a text, the one
// that keeps the white space of the verbatim elements' text.
struct VerbatimPlan {
  // A verbatim element's text holds white space, a reference or CDATA:
  // the trimmed reading may have changed it.
  bool needed = false;
  // Where a run of white space starts, right inside a verbatim element or
  // after markup in it. The XML reader drops such a run when markup follows
  // it, trimming or not; a reference to character 0 put before it ("&#0;",
  // which no text may hold, see XMLTokenizer) makes the run text, and the
  // NUL it gives is taken out again.
  struct Run {
    std::size_t at;  // offset in the text
  };
  std::vector<Run> runs;
};

// Reads text with the XML reader's grammar before the reader itself does,
// and raises what the reader would not catch: an element opening below
// kMaxXMLNestingDepth (the reader would recurse into it), a character
// reference to NUL in a text or an attribute value, or another reference
// that XML does not define (which the reader would pass on as text, or
// decode into a character that no XML text holds). References that the
// reader refuses are passed over, so that the scan sees as far as the
// reader will go; at any other syntax error it stops and leaves the error
// to the reader, which has not recursed any deeper by then. On the way it
// fills plan.
void ScanText(const char* text, VerbatimPlan& plan) {
  XMLTokenizer tokens(text, XMLTokenizer::References::kLenient);
  // Whether each open element is verbatim, innermost last.
  std::vector<bool> verbatim;
  for (;;) {
    switch (tokens.Next()) {
      case XMLTokenizer::kStart:
        verbatim.push_back(IsVerbatimElement(tokens.name()));
        break;
      case XMLTokenizer::kEnd:
        verbatim.pop_back();
        break;
      case XMLTokenizer::kText:
        if (verbatim.back()) {
          const std::string_view raw = tokens.rawText();
          if (IsReaderSpace(raw.front())) {
            plan.runs.push_back({static_cast<std::size_t>(raw.data() - text)});
          }
          plan.needed = plan.needed || raw.find_first_of(" \t\n\r&") != std::string_view::npos;
        }
        break;
      case XMLTokenizer::kCData:
        plan.needed = plan.needed || (!verbatim.empty() && verbatim.back());
        break;
      case XMLTokenizer::kComment:
      case XMLTokenizer::kNothing:
        break;
      case XMLTokenizer::kFinished:
        return;
      case XMLTokenizer::kError:
        switch (tokens.failure()) {
          case XMLTokenizer::Failure::kTooDeep:
            throw ElementsTooDeep(LineOf(text, tokens.failureAt()));
          case XMLTokenizer::Failure::kNulReference:
            throw ReferenceToNul(LineOf(text, tokens.failureAt()));
          case XMLTokenizer::Failure::kUnknownEntity:
          case XMLTokenizer::Failure::kCharacterNotXML:
            RaiseReferenceNotXML(tokens.failure(), tokens.failureAt(),
                                 LineOf(text, tokens.failureAt()));
          default:
            return;
        }
    }
    tokens.SetVerbatim(!verbatim.empty() && verbatim.back());
  }
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

XMLTree ReadTree(const std::string& text, int flags) {
  std::istringstream stream{text};
  XMLTree tree;
  pt::read_xml(stream, tree, flags);
  return tree;
}

// text for the verbatim reading: a "&#0;" before each run of the plan, and
// XML's line ends (CR LF, and a lone CR) made line feeds, as XML has every
// reader do before anything else.
std::string VerbatimCopy(const char* text, const VerbatimPlan& plan) {
  std::string copy;
  copy.reserve(std::strlen(text) + 4 * plan.runs.size());
  auto run = plan.runs.begin();
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    while (run != plan.runs.end() && run->at <= i) {
      copy += "&#0;";
      ++run;
    }
    if (text[i] == '\r') {
      copy += '\n';
      if (text[i + 1] == '\n') {
        ++i;
      }
    } else {
      copy += text[i];
    }
  }
  return copy;
}

bool IsMarkupKey(const std::string& key) {
  return key == "<xmlattr>" || key == "<xmlcomment>";
}

bool IsNamed(const std::string& key, const char* name) {
  const XMLTree::key_compare less;
  const std::string other(name);
  return !less(key, other) && !less(other, key);
}

bool HasElementChild(const XMLTree& node) {
  for (const auto& child : node) {
    if (!IsMarkupKey(child.first)) {
      return true;
    }
  }
  return false;
}

// Gives the verbatim elements of tree the text that the verbatim reading
// found for them. The two trees differ only in their texts: the same
// elements, comments and attributes in the same order.
void TakeVerbatimTexts(XMLTree& tree, const XMLTree& verbatim) {
  auto source = verbatim.begin();
  for (auto& child : tree) {
    if (source == verbatim.end()) {
      return;
    }
    const XMLTree& from = (source++)->second;
    if (IsMarkupKey(child.first)) {
      continue;
    }
    if (IsNamed(child.first, "string") ||
        (IsNamed(child.first, "value") && !HasElementChild(child.second))) {
      std::string text = from.data();
      text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
      child.second.data() = std::move(text);
    }
    TakeVerbatimTexts(child.second, from);
  }
}

}  // namespace

XMLTree ParseXMLText(const char* text) {
  if (text == nullptr) {
    text = "";
  }
  VerbatimPlan plan;
  ScanText(text, plan);
  XMLTree tree = ReadTree(text, pt::xml_parser::trim_whitespace);
  if (plan.needed) {
    // The first reading has found every syntax error: this one, of the
    // same structure, cannot fail.
    TakeVerbatimTexts(tree, ReadTree(VerbatimCopy(text, plan), 0));
  }
  return tree;
}

bool IsXMLFragment(const char* text) {
  if (text == nullptr) {
    return false;
  }
  const char* begin = text;
  const char* end = text + std::strlen(text);
  // A byte-order mark stands before the document, as the XML reader takes
  // it.
  if (end - begin >= 3 && static_cast<unsigned char>(begin[0]) == 0xEF &&
      static_cast<unsigned char>(begin[1]) == 0xBB &&
      static_cast<unsigned char>(begin[2]) == 0xBF) {
    begin += 3;
  }
  while (begin < end && IsCSpace(*begin)) {
    ++begin;
  }
  while (end > begin && IsCSpace(end[-1])) {
    --end;
  }
  return end - begin >= 2 && *begin == '<' && end[-1] == '>';
}

std::string GetElementText(const char* text, const char* name) {
  if (!IsXMLFragment(text)) {
    return text == nullptr ? std::string() : std::string(text);
  }
  const XMLTree tree = ParseXMLText(text);
  return tree.get_child(XMLTree::path_type(name == nullptr ? "" : name, '/')).data();
}

std::string WriteXMLSubtree(const XMLTree& node) {
  std::ostringstream stream;
  pt::write_xml(stream, node, pt::xml_writer_settings<std::string>(' ', 0, "utf-8"));
  std::string written = stream.str();
  if (written.find('\r') == std::string::npos) {
    return written;
  }
  // The writer leaves a carriage return raw, which the next reading would
  // take for a line end.
  std::string escaped;
  escaped.reserve(written.size() + 16);
  for (const char c : written) {
    if (c == '\r') {
      escaped += "&#13;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

bool IsElementNamed(const std::string& key, const std::string& name) {
  const XMLTree::key_compare less;
  return !less(key, name) && !less(name, key);
}

const XMLTree* FindFirstChild(const XMLTree& node, const char* name) {
  const std::string key(name);
  for (const auto& child : node) {
    if (IsElementNamed(child.first, key)) {
      return &child.second;
    }
  }
  return nullptr;
}

}  // namespace Orv_Net_XMLRPC
