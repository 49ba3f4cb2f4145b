#include "xmlrpc/encoding/XMLText.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include <boost/property_tree/xml_parser.hpp>

#include "xmlrpc/encoding/ScalarText.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace pt = boost::property_tree;

// The character classes of Boost's XML reader (rapidxml), which the nesting
// scan below must follow exactly.
bool IsReaderSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
bool IsElementNameChar(char c) {
  return !(IsReaderSpace(c) || c == '/' || c == '>' || c == '?' || c == '\0');
}
bool IsAttributeNameChar(char c) {
  return !(IsReaderSpace(c) || c == '/' || c == '<' || c == '>' || c == '=' || c == '?' ||
           c == '!' || c == '\0');
}

// Moves p past the next occurrence of terminator; false when the text ends
// first.
bool SkipPast(const char*& p, const char* terminator) {
  const char* found = std::strstr(p, terminator);
  if (found == nullptr) {
    return false;
  }
  p = found + std::strlen(terminator);
  return true;
}

[[noreturn]] void ThrowTooDeep(const char* begin, const char* at) {
  const long line = static_cast<long>(std::count(begin, at, '\n')) + 1;
  throw pt::xml_parser_error("elements nested too deep (more than " +
                                 std::to_string(kMaxXMLNestingDepth) + " levels)",
                             std::string(), static_cast<unsigned long>(line));
}

// The value of a digit in a numeric character reference as the reader takes
// it (a to f count also in decimal references), or -1.
int ReferenceDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Raises when p starts a numeric character reference to character 0. The
// reader would decode it into a NUL byte inside a text, which XML does not
// allow and which every later step that takes the text up to its NUL would
// cut short. The reader computes the code in an unsigned long and accepts
// "&#;" as 0, so the same is done here; a reference without its ';' is left
// to the reader's own error.
void CheckReference(const char* begin, const char* p) {
  if (p[0] != '&' || p[1] != '#') {
    return;
  }
  const char* q = p + 2;
  unsigned long base = 10;
  if (*q == 'x') {
    base = 16;
    ++q;
  }
  unsigned long code = 0;
  for (int digit = ReferenceDigit(*q); digit >= 0; digit = ReferenceDigit(*++q)) {
    code = code * base + static_cast<unsigned long>(digit);
  }
  if (*q == ';' && code == 0) {
    const long line = static_cast<long>(std::count(begin, p, '\n')) + 1;
    throw pt::xml_parser_error("reference to character 0, which XML does not allow",
                               std::string(), static_cast<unsigned long>(line));
  }
}

// Whether an element of this name holds text that is read as it stands:
// a <string>, and a <value> (whose text, when it holds no type element, is
// a string). Names compare as the tree's keys do.
bool IsVerbatimElement(const char* name, std::size_t length) {
  if (length != 5 && length != 6) {
    return false;
  }
  const XMLTree::key_compare less;
  const std::string key(name, length);
  const std::string wanted = length == 5 ? "value" : "string";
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
  // which no text may hold, see CheckReference) makes the run text, and the
  // NUL it gives is taken out again.
  std::vector<std::size_t> runs;
};

// Walks text with the reader's own grammar, without building anything, and
// raises when an element would open below kMaxXMLNestingDepth or a text or
// attribute value holds a reference to character 0. It follows
// the reader step for step (declarations, processing instructions, comments,
// CDATA, DOCTYPE with its bracketed subset, other "<!" constructs, attribute
// values in either quote, closing tags whose names are not checked), so it
// sees every element that the reader would enter and never counts fewer
// levels. Where the reader would stop with a syntax error the scan stops
// too and leaves the error to the reader.
// On the way it fills plan.
void ScanText(const char* text, VerbatimPlan& plan) {
  const char* p = text;
  if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF) {
    p += 3;
  }
  std::size_t depth = 0;
  // Whether each open element is verbatim, innermost last.
  std::vector<bool> verbatim;
  const auto inVerbatim = [&verbatim] { return !verbatim.empty() && verbatim.back(); };
  for (;;) {
    if (inVerbatim() && IsReaderSpace(*p)) {
      plan.needed = true;
      plan.runs.push_back(static_cast<std::size_t>(p - text));
    }
    while (IsReaderSpace(*p)) {
      ++p;
    }
    if (*p == '\0') {
      return;
    }
    if (*p != '<') {
      if (depth == 0) {
        return;  // "expected <"
      }
      // Character data runs to the next tag; references in it cannot end
      // it early.
      const bool keep = inVerbatim();
      while (*p != '<' && *p != '\0') {
        if (keep && (IsReaderSpace(*p) || *p == '&')) {
          plan.needed = true;
        }
        CheckReference(text, p);
        ++p;
      }
      continue;
    }
    if (depth > 0 && p[1] == '/') {
      p += 2;
      while (IsElementNameChar(*p)) {
        ++p;
      }
      while (IsReaderSpace(*p)) {
        ++p;
      }
      if (*p != '>') {
        return;
      }
      ++p;
      --depth;
      verbatim.pop_back();
      continue;
    }
    ++p;  // past '<'
    if (*p == '?') {
      // Declaration or processing instruction: both end at "?>".
      if (!SkipPast(++p, "?>")) {
        return;
      }
      continue;
    }
    if (*p == '!') {
      if (p[1] == '-' && p[2] == '-') {
        p += 3;
        if (!SkipPast(p, "-->")) {
          return;
        }
        continue;
      }
      if (std::strncmp(p + 1, "[CDATA[", 7) == 0) {
        plan.needed = plan.needed || inVerbatim();
        p += 8;
        if (!SkipPast(p, "]]>")) {
          return;
        }
        continue;
      }
      if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && IsReaderSpace(p[8])) {
        p += 9;
        while (*p != '>') {
          if (*p == '\0') {
            return;
          }
          if (*p == '[') {
            // The reader matches brackets naively, ignoring quotes.
            ++p;
            int brackets = 1;
            while (brackets > 0) {
              if (*p == '\0') {
                return;
              }
              if (*p == '[') {
                ++brackets;
              } else if (*p == ']') {
                --brackets;
              }
              ++p;
            }
            continue;
          }
          ++p;
        }
        ++p;
        continue;
      }
      // Any other "<!" construct is skipped up to the next '>'.
      ++p;
      while (*p != '>') {
        if (*p == '\0') {
          return;
        }
        ++p;
      }
      ++p;
      continue;
    }
    // An element: name, attributes, then "/>" or ">" and its content.
    const char* name = p;
    while (IsElementNameChar(*p)) {
      ++p;
    }
    if (p == name) {
      return;
    }
    const char* const nameEnd = p;
    while (IsReaderSpace(*p)) {
      ++p;
    }
    while (IsAttributeNameChar(*p)) {
      while (IsAttributeNameChar(*p)) {
        ++p;
      }
      while (IsReaderSpace(*p)) {
        ++p;
      }
      if (*p != '=') {
        return;
      }
      ++p;
      while (IsReaderSpace(*p)) {
        ++p;
      }
      const char quote = *p;
      if (quote != '\'' && quote != '"') {
        return;
      }
      ++p;
      while (*p != quote && *p != '\0') {
        CheckReference(text, p);
        ++p;
      }
      if (*p != quote) {
        return;
      }
      ++p;
      while (IsReaderSpace(*p)) {
        ++p;
      }
    }
    if (*p == '/') {
      if (p[1] != '>') {
        return;
      }
      p += 2;
      continue;
    }
    if (*p != '>') {
      return;
    }
    if (depth == kMaxXMLNestingDepth) {
      ThrowTooDeep(text, p);
    }
    ++depth;
    verbatim.push_back(IsVerbatimElement(name, static_cast<std::size_t>(nameEnd - name)));
    ++p;
  }
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

XMLTree ReadTree(std::string text, int flags) {
  std::istringstream stream{std::move(text)};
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
    while (run != plan.runs.end() && *run <= i) {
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

std::string EscapeXMLText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  AppendEscapedText(escaped, text);
  return escaped;
}

const XMLTree* FindFirstChild(const XMLTree& node, const char* name) {
  const XMLTree::key_compare less;
  const std::string key(name);
  for (const auto& child : node) {
    if (!less(child.first, key) && !less(key, child.first)) {
      return &child.second;
    }
  }
  return nullptr;
}

}  // namespace Orv_Net_XMLRPC
