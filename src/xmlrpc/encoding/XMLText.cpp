#include "xmlrpc/encoding/XMLText.h"

#include <algorithm>
#include <cstring>
#include <sstream>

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

// Walks text with the reader's own grammar, without building anything, and
// raises when an element would open below kMaxXMLNestingDepth or a text or
// attribute value holds a reference to character 0. It follows
// the reader step for step (declarations, processing instructions, comments,
// CDATA, DOCTYPE with its bracketed subset, other "<!" constructs, attribute
// values in either quote, closing tags whose names are not checked), so it
// sees every element that the reader would enter and never counts fewer
// levels. Where the reader would stop with a syntax error the scan stops
// too and leaves the error to the reader.
void CheckNestingDepth(const char* text) {
  const char* p = text;
  if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF) {
    p += 3;
  }
  std::size_t depth = 0;
  for (;;) {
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
      while (*p != '<' && *p != '\0') {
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
    ++p;
  }
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

XMLTree ParseXMLText(const char* text) {
  if (text == nullptr) {
    text = "";
  }
  CheckNestingDepth(text);
  std::istringstream stream{std::string(text)};
  XMLTree tree;
  pt::read_xml(stream, tree, pt::xml_parser::trim_whitespace);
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
  return stream.str();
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
