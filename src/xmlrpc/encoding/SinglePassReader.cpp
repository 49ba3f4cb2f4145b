// Reading XML-RPC text in one pass: a pull tokenizer with the XML reader's
// grammar, and a builder that makes the values as the elements go by.
//
// The tokenizer accepts exactly the texts that Boost's XML reader (its
// bundled rapidxml, read with whitespace trimming and comments) accepts,
// and decodes and folds element text the same way; the text of strings it
// gives as it stands, as the tree-based reader keeps it (see
// ParseXMLText). It does not form error messages: on a syntax error it
// stops, and the caller hands the text to the tree-based reader, which
// raises the message with its line number.
//
// The builder follows the reparsing reader's walk. Where that reader writes
// a <value> element back to text and reads it again, the second reading
// gives the same names and texts as the first one, with a few exceptions
// that the builder does not imitate but hands back (see ValueReader.h): a
// character reference to white space outside a <string> element, or to NUL
// (written back raw, the second reading folds or cuts it), text beside a type element (written back as
// text before the element, which the second reading refuses), comments in a
// <value> (which the second reading takes for its first node), and CDATA
// and attributes, kept out for simplicity.
#include <cctype>
#include <cstring>
#include <locale>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/ValueReader.h"
#include "xmlrpc/encoding/XMLText.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;
namespace pt = boost::property_tree;

// ---------------------------------------------------------------------------
// Character classes of the XML reader.

enum : unsigned char {
  kSpace = 1,     // ' ', '\t', '\n', '\r'
  kName = 2,      // may be part of an element name
  kAttrName = 4,  // may be part of an attribute name
  kPlain = 8,     // element text that needs no processing
  kVerbatim = 16, // verbatim text that needs no processing
};

struct CharTable {
  unsigned char bits[256];
  constexpr CharTable() : bits() {
    for (int c = 0; c < 256; ++c) {
      const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      unsigned char b = 0;
      if (space) {
        b |= kSpace;
      }
      if (!(space || c == 0 || c == '/' || c == '>' || c == '?')) {
        b |= kName;
      }
      if (!(space || c == 0 || c == '!' || c == '/' || c == '<' || c == '=' || c == '>' ||
            c == '?')) {
        b |= kAttrName;
      }
      if (!(space || c == 0 || c == '&' || c == '<')) {
        b |= kPlain;
      }
      if (!(c == 0 || c == '&' || c == '<' || c == '\r')) {
        b |= kVerbatim;
      }
      bits[c] = b;
    }
  }
};

constexpr CharTable kChars;

inline bool Is(char c, unsigned char what) {
  return (kChars.bits[static_cast<unsigned char>(c)] & what) != 0;
}

// A digit of a numeric character reference; the reader takes a-f and A-F
// also in decimal references. 0xFF for any other character.
inline unsigned int DigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned int>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned int>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned int>(c - 'A' + 10);
  }
  return 0xFF;
}

// ---------------------------------------------------------------------------
// The tokenizer.

class Tokenizer {
 public:
  enum Token {
    kStart,    // an element opens: name(), hasAttributes()
    kEnd,      // the innermost open element closes
    kText,     // a piece of element text, decoded, and trimmed and folded
               // unless verbatim: text()
    kComment,  // a comment
    kCData,    // a CDATA section
    kNothing,  // a declaration, processing instruction or DOCTYPE: no node
    kFinished, // the end of the text
    kError     // a syntax error (or elements nested too deep): stop
  };

  explicit Tokenizer(const char* text) : m_p(text) {
    if (static_cast<unsigned char>(m_p[0]) == 0xEF && static_cast<unsigned char>(m_p[1]) == 0xBB &&
        static_cast<unsigned char>(m_p[2]) == 0xBF) {
      m_p += 3;
    }
  }

  Token Next() {
    if (m_closePending) {
      m_closePending = false;
      return kEnd;
    }
    if (!m_verbatim || m_depth == 0) {
      SkipSpace();
    }
    const char c = *m_p;
    if (m_depth == 0) {
      if (c == '\0') {
        return kFinished;
      }
      if (c != '<') {
        return kError;
      }
      ++m_p;
      return Node();
    }
    if (c == '<') {
      if (m_p[1] == '/') {
        // The name in a closing tag is not compared with the open one.
        m_p += 2;
        while (Is(*m_p, kName)) {
          ++m_p;
        }
        SkipSpace();
        if (*m_p != '>') {
          return kError;
        }
        ++m_p;
        --m_depth;
        return kEnd;
      }
      ++m_p;
      return Node();
    }
    if (c == '\0') {
      return kError;
    }
    return m_verbatim ? VerbatimText() : Text();
  }

  // Whether the text inside the element just opened or returned to is
  // given as it stands (only XML's line ends made line feeds), white space
  // between its child elements included.
  void SetVerbatim(bool verbatim) { m_verbatim = verbatim; }

  std::string_view name() const { return m_name; }
  bool hasAttributes() const { return m_hasAttributes; }
  std::string_view text() const { return m_text; }
  // Whether text() points into the text being read, rather than into a
  // buffer that the next token reuses.
  bool textInPlace() const { return m_textInPlace; }
  // Whether a character reference in the last piece of text gave white
  // space (one to NUL is an error here, see NumericReference).
  bool sawSpaceReference() const { return m_spaceReference; }

 private:
  void SkipSpace() {
    while (Is(*m_p, kSpace)) {
      ++m_p;
    }
  }

  // Moves past the next occurrence of the three characters end; false when
  // the text ends first.
  bool SkipPast3(const char* end) {
    for (;;) {
      if (m_p[0] == end[0] && m_p[1] == end[1] && m_p[2] == end[2]) {
        m_p += 3;
        return true;
      }
      if (*m_p == '\0') {
        return false;
      }
      ++m_p;
    }
  }

  // After '<'.
  Token Node() {
    if (*m_p == '?') {
      // Declarations and processing instructions both end at "?>".
      ++m_p;
      for (;;) {
        if (m_p[0] == '?' && m_p[1] == '>') {
          m_p += 2;
          return kNothing;
        }
        if (*m_p == '\0') {
          return kError;
        }
        ++m_p;
      }
    }
    if (*m_p == '!') {
      if (m_p[1] == '-' && m_p[2] == '-') {
        m_p += 3;
        return SkipPast3("-->") ? kComment : kError;
      }
      if (m_p[1] == '[' && std::strncmp(m_p + 2, "CDATA[", 6) == 0) {
        m_p += 8;
        return SkipPast3("]]>") ? kCData : kError;
      }
      if (std::strncmp(m_p + 1, "DOCTYPE", 7) == 0 && Is(m_p[8], kSpace)) {
        m_p += 9;
        return Doctype();
      }
      ++m_p;
      while (*m_p != '>') {
        if (*m_p == '\0') {
          return kError;
        }
        ++m_p;
      }
      ++m_p;
      return kNothing;
    }
    const char* name = m_p;
    while (Is(*m_p, kName)) {
      ++m_p;
    }
    if (m_p == name) {
      return kError;
    }
    m_name = std::string_view(name, static_cast<std::size_t>(m_p - name));
    SkipSpace();
    m_hasAttributes = false;
    while (Is(*m_p, kAttrName)) {
      m_hasAttributes = true;
      while (Is(*m_p, kAttrName)) {
        ++m_p;
      }
      SkipSpace();
      if (*m_p != '=') {
        return kError;
      }
      ++m_p;
      SkipSpace();
      const char quote = *m_p;
      if (quote != '\'' && quote != '"') {
        return kError;
      }
      ++m_p;
      // References in attribute values are checked, not kept.
      const bool spaceReference = m_spaceReference;
      while (*m_p != quote && *m_p != '\0') {
        if (*m_p == '&') {
          if (!Reference(nullptr)) {
            return kError;
          }
          m_spaceReference = spaceReference;
        } else {
          ++m_p;
        }
      }
      if (*m_p != quote) {
        return kError;
      }
      ++m_p;
      SkipSpace();
    }
    if (*m_p == '>') {
      ++m_p;
      if (m_depth == kMaxXMLNestingDepth) {
        return kError;  // the tree-based reader's nesting bound
      }
      ++m_depth;
      return kStart;
    }
    if (*m_p == '/' && m_p[1] == '>') {
      m_p += 2;
      m_closePending = true;
      return kStart;
    }
    return kError;
  }

  // After "<!DOCTYPE" and one white-space character.
  Token Doctype() {
    while (*m_p != '>') {
      if (*m_p == '\0') {
        return kError;
      }
      if (*m_p == '[') {
        // Brackets are matched naively, quotes ignored.
        ++m_p;
        int brackets = 1;
        while (brackets > 0) {
          if (*m_p == '[') {
            ++brackets;
          } else if (*m_p == ']') {
            --brackets;
          } else if (*m_p == '\0') {
            return kError;
          }
          ++m_p;
        }
        continue;
      }
      ++m_p;
    }
    ++m_p;
    return kNothing;
  }

  // At '&': decodes an entity or character reference into out (null:
  // only checks it) and moves past it; an '&' that starts no reference is
  // taken as it stands. False on a malformed numeric reference.
  bool Reference(std::string* out) {
    const char* p = m_p;
    char decoded = 0;
    std::size_t length = 0;
    switch (p[1]) {
      case 'a':
        if (p[2] == 'm' && p[3] == 'p' && p[4] == ';') {
          decoded = '&';
          length = 5;
        } else if (p[2] == 'p' && p[3] == 'o' && p[4] == 's' && p[5] == ';') {
          decoded = '\'';
          length = 6;
        }
        break;
      case 'q':
        if (p[2] == 'u' && p[3] == 'o' && p[4] == 't' && p[5] == ';') {
          decoded = '"';
          length = 6;
        }
        break;
      case 'g':
        if (p[2] == 't' && p[3] == ';') {
          decoded = '>';
          length = 4;
        }
        break;
      case 'l':
        if (p[2] == 't' && p[3] == ';') {
          decoded = '<';
          length = 4;
        }
        break;
      case '#':
        return NumericReference(out);
      default:
        break;
    }
    if (length == 0) {
      decoded = '&';
      length = 1;
    }
    if (out != nullptr) {
      *out += decoded;
    }
    m_p += length;
    return true;
  }

  bool NumericReference(std::string* out) {
    // Unsigned arithmetic wraps on overlong references, as the reader's
    // does.
    unsigned long code = 0;
    unsigned long base = 10;
    m_p += 2;
    if (*m_p == 'x') {
      base = 16;
      ++m_p;
    }
    for (unsigned int digit = DigitValue(*m_p); digit != 0xFF; digit = DigitValue(*m_p)) {
      code = code * base + digit;
      ++m_p;
    }
    if (code >= 0x110000) {
      return false;
    }
    if (*m_p != ';') {
      return false;
    }
    ++m_p;
    if (code == 0) {
      // Refused wherever it stands, attribute values included: the text goes
      // to the tree-based reader, which raises its own message.
      return false;
    }
    if (code == ' ' || code == '\t' || code == '\n' || code == '\r') {
      m_spaceReference = true;
    }
    if (out != nullptr) {
      char bytes[4];
      std::size_t n;
      if (code < 0x80) {
        bytes[0] = static_cast<char>(code);
        n = 1;
      } else if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        n = 2;
      } else if (code < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        n = 3;
      } else {
        bytes[0] = static_cast<char>(0xF0 | (code >> 18));
        bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
        n = 4;
      }
      out->append(bytes, n);
    }
    return true;
  }

  // At the first character of a piece of element text, which is neither
  // white space nor '<' nor NUL. The piece runs to the next '<' or the end
  // of the text; it is trimmed, every run of white space in it becomes one
  // space, and references are decoded.
  Token Text() {
    m_spaceReference = false;
    const char* begin = m_p;
    // Most text needs nothing done: take it where it stands.
    for (;;) {
      if (Is(*m_p, kPlain)) {
        ++m_p;
      } else if (*m_p == ' ' && Is(m_p[1], kPlain)) {
        m_p += 2;
      } else {
        break;
      }
    }
    if (*m_p == '<' || *m_p == '\0') {
      m_text = std::string_view(begin, static_cast<std::size_t>(m_p - begin));
      m_textInPlace = true;
      return kText;
    }
    if (Is(*m_p, kSpace)) {
      const char* end = m_p;
      SkipSpace();
      if (*m_p == '<' || *m_p == '\0') {
        m_text = std::string_view(begin, static_cast<std::size_t>(end - begin));
        m_textInPlace = true;
        return kText;
      }
      m_p = end;
    }
    m_buffer.assign(begin, static_cast<std::size_t>(m_p - begin));
    while (*m_p != '<' && *m_p != '\0') {
      if (*m_p == '&') {
        if (!Reference(&m_buffer)) {
          return kError;
        }
      } else if (Is(*m_p, kSpace)) {
        m_buffer += ' ';
        SkipSpace();
      } else {
        m_buffer += *m_p++;
      }
    }
    // One trailing space is dropped, also one that a reference gave.
    if (!m_buffer.empty() && m_buffer.back() == ' ') {
      m_buffer.pop_back();
    }
    m_text = m_buffer;
    m_textInPlace = false;
    return kText;
  }

  // At the first character of a piece of verbatim text, which is not '<'
  // nor NUL. The piece runs to the next '<' or the end of the text;
  // references are decoded, and CR LF and a lone CR become a line feed.
  Token VerbatimText() {
    m_spaceReference = false;
    const char* begin = m_p;
    while (Is(*m_p, kVerbatim)) {
      ++m_p;
    }
    if (*m_p == '<' || *m_p == '\0') {
      m_text = std::string_view(begin, static_cast<std::size_t>(m_p - begin));
      m_textInPlace = true;
      return kText;
    }
    m_buffer.assign(begin, static_cast<std::size_t>(m_p - begin));
    while (*m_p != '<' && *m_p != '\0') {
      if (*m_p == '&') {
        if (!Reference(&m_buffer)) {
          return kError;
        }
      } else if (*m_p == '\r') {
        m_buffer += '\n';
        ++m_p;
        if (*m_p == '\n') {
          ++m_p;
        }
      } else {
        m_buffer += *m_p++;
      }
    }
    m_text = m_buffer;
    m_textInPlace = false;
    return kText;
  }

  const char* m_p;
  std::size_t m_depth = 0;
  bool m_closePending = false;
  bool m_verbatim = false;
  std::string_view m_name;
  bool m_hasAttributes = false;
  std::string_view m_text;
  bool m_textInPlace = false;
  bool m_spaceReference = false;
  std::string m_buffer;
};

// ---------------------------------------------------------------------------
// Names.

// Element names compare as the tree's keys do: each character upper-cased
// by the global C++ locale's ctype facet. Type names are lower-cased as
// XMLRPCValue::FromXML lower-cases them, by the C library's tolower. A
// character's case is looked up the first time a name holds it and kept for
// the rest of the reading (most documents use a few dozen characters in
// their names).
class NameMatcher {
 public:
  NameMatcher()
      : m_locale(), m_ctype(std::use_facet<std::ctype<char>>(m_locale)) {}

  bool Is(std::string_view name, std::string_view wanted) const {
    if (name.size() != wanted.size()) {
      return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] != wanted[i] && Upper(name[i]) != Upper(wanted[i])) {
        return false;
      }
    }
    return true;
  }

  // The kind that a type element names, as XMLRPCValue::FromXML chooses
  // it: the name lower-cased, then compared exactly.
  XMLRPCValue::Type KindOf(std::string_view name) const {
    char lowered[16];
    if (name.size() > sizeof lowered) {
      return XMLRPCValue::TypeEmpty;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
      lowered[i] = Lower(name[i]);
    }
    const std::string_view n(lowered, name.size());
    switch (n.size()) {
      case 2:
        return n == "i4" ? XMLRPCValue::TypeInt : XMLRPCValue::TypeEmpty;
      case 3:
        return n == "int" ? XMLRPCValue::TypeInt : XMLRPCValue::TypeEmpty;
      case 5:
        return n == "array" ? XMLRPCValue::TypeArray : XMLRPCValue::TypeEmpty;
      case 6:
        if (n == "string") {
          return XMLRPCValue::TypeString;
        }
        if (n == "double") {
          return XMLRPCValue::TypeDouble;
        }
        if (n == "base64") {
          return XMLRPCValue::TypeBinary;
        }
        return n == "struct" ? XMLRPCValue::TypeStruct : XMLRPCValue::TypeEmpty;
      case 7:
        return n == "boolean" ? XMLRPCValue::TypeBoolean : XMLRPCValue::TypeEmpty;
      case 16:
        return n == "datetime.iso8601" ? XMLRPCValue::TypeDateTime : XMLRPCValue::TypeEmpty;
      default:
        return XMLRPCValue::TypeEmpty;
    }
  }

 private:
  char Upper(char c) const {
    const auto index = static_cast<unsigned char>(c);
    if (!m_upperKnown[index]) {
      m_upper[index] = m_ctype.toupper(c);
      m_upperKnown[index] = true;
    }
    return m_upper[index];
  }

  char Lower(char c) const {
    const auto index = static_cast<unsigned char>(c);
    if (!m_lowerKnown[index]) {
      m_lower[index] = static_cast<char>(std::tolower(index));
      m_lowerKnown[index] = true;
    }
    return m_lower[index];
  }

  // Holds the facet for as long as the reading lasts.
  std::locale m_locale;
  const std::ctype<char>& m_ctype;
  mutable char m_upper[256];
  mutable char m_lower[256];
  mutable bool m_upperKnown[256] = {};
  mutable bool m_lowerKnown[256] = {};
};

// The name by which a kind's reader looks its element up.
std::string_view SearchName(XMLRPCValue::Type type) {
  switch (type) {
    case XMLRPCValue::TypeBoolean:
      return "boolean";
    case XMLRPCValue::TypeString:
      return "string";
    case XMLRPCValue::TypeDouble:
      return "double";
    case XMLRPCValue::TypeDateTime:
      return "datetime.iso8601";
    case XMLRPCValue::TypeBinary:
      return "base64";
    case XMLRPCValue::TypeStruct:
      return "struct";
    case XMLRPCValue::TypeArray:
      return "array";
    default:
      return "int";
  }
}

// ---------------------------------------------------------------------------
// Errors, raised as the reparsing reader raises them, kept until the whole
// text has been read.

std::exception_ptr Captured(unsigned int id, const std::string& insert) {
  try {
    orvan::ThrowMessage(id, {insert});
  } catch (...) {
    return std::current_exception();
  }
}

std::exception_ptr Captured(unsigned int id) {
  try {
    orvan::ThrowMessage(id);
  } catch (...) {
    return std::current_exception();
  }
}

std::exception_ptr MissingChild(unsigned int id, const char* path) {
  const pt::ptree_bad_path error("No such node", XMLTree::path_type(path, '/'));
  return Captured(id, error.what());
}

std::exception_ptr TooDeep(unsigned int id) {
  const pt::xml_parser_error error("values nested too deep (more than " +
                                       std::to_string(XMLRPCValue::kMaxReadDepth) + " levels)",
                                   std::string(), 0);
  return Captured(id, error.what());
}

// ---------------------------------------------------------------------------
// The builder.

// Collects the pieces of an element's text; a single piece that stands in
// the text being read is not copied.
class TextPieces {
 public:
  void Add(const Tokenizer& tokens) {
    if (m_count++ == 0 && tokens.textInPlace()) {
      m_first = tokens.text();
      return;
    }
    if (!m_joined) {
      m_text.assign(m_first.data(), m_first.size());
      m_joined = true;
    }
    m_text.append(tokens.text().data(), tokens.text().size());
  }
  void Clear() {
    m_first = std::string_view();
    m_text.clear();
    m_joined = false;
    m_count = 0;
  }
  std::string_view View() const { return m_joined ? std::string_view(m_text) : m_first; }
  // A C string whose number, if any, ends where the text does.
  const char* NumberText() const { return m_joined ? m_text.c_str() : TerminatedFirst(); }
  std::string String() const { return std::string(View()); }
  bool empty() const { return View().empty(); }

 private:
  // A piece in place is followed by white space or '<', which ends any
  // number; an absent piece reads as the empty text.
  const char* TerminatedFirst() const { return m_first.empty() ? "" : m_first.data(); }

  std::string_view m_first;
  std::string m_text;
  bool m_joined = false;
  int m_count = 0;
};

enum class Role : unsigned char {
  kSkip,    // an element whose content nothing reads
  kSlot,    // a <value>, or the top level of a value text
  kScalar,  // the element of a scalar kind
  kStruct,
  kMember,
  kName,    // a member's <name>
  kArray,
  kData,    // an array's <data>
  // The envelope of a response document.
  kResponseTop,
  kMethodResponse,
  kFault,
  kParams,
  kParam
};

struct Frame {
  explicit Frame(Role r) : role(r) {}

  // As newly made for role, keeping the buffers' memory.
  void Reset(Role r) {
    role = r;
    aborted = first = second = document = intFound = false;
    i4Error = nullptr;
    type = XMLRPCValue::TypeEmpty;
    target = nullptr;
    owner = nullptr;
    members = nullptr;
    elements = nullptr;
    text.Clear();
    name.clear();
    if (ValueAccess::Kind(value) != nullptr) {
      value = XMLRPCValue();
    }
  }

  Role role;
  bool aborted = false;  // an error inside: nothing more is read here
  bool first = false;    // kSlot: an element or comment came; kMember: has a name;
                         // kArray: has data; envelope: its first wanted child came
  bool second = false;   // kSlot: text other than white space came; kMember: has a
                         // value; kMethodResponse: params came
  bool document = false;  // kSlot: the top level of a value text
  XMLRPCValue::Type type = XMLRPCValue::TypeEmpty;  // kSlot, kScalar: the kind
  bool intFound = false;  // kSlot of an int: an element named int came
  // kSlot of an int: the error of an <i4> element, which an <int> element
  // after it, read instead, would make moot.
  std::exception_ptr i4Error;
  XMLRPCValue* target = nullptr;                    // kSlot: where the value goes
  Frame* owner = nullptr;  // kScalar: its slot; kName: its member
  StructValue* members = nullptr;
  ArrayValue* elements = nullptr;
  TextPieces text;  // kSlot, kScalar
  std::string name;  // kMember
  XMLRPCValue value;  // kMember
};

class Builder {
 public:
  explicit Builder(const char* text) : m_tokens(text) { m_frames.reserve(kFramesReserved); }

  // Reads the text; false when it is to be handed back.
  bool Run() {
    for (;;) {
      switch (m_tokens.Next()) {
        case Tokenizer::kStart:
          if (!Start()) {
            return false;
          }
          ChooseTextMode();
          break;
        case Tokenizer::kEnd:
          if (!End()) {
            return false;
          }
          ChooseTextMode();
          break;
        case Tokenizer::kText:
          if (m_tokens.sawSpaceReference() && !IsStringElement(Top())) {
            return false;
          }
          Text();
          break;
        case Tokenizer::kComment:
          if (!Comment()) {
            return false;
          }
          break;
        case Tokenizer::kCData:
          if (m_slotBase != kNoSlot) {
            return false;
          }
          break;
        case Tokenizer::kNothing:
          break;
        case Tokenizer::kFinished:
          return Finish();
        case Tokenizer::kError:
          return false;
      }
    }
  }

  void BeginValueText(XMLRPCValue* target) {
    Frame& slot = Push(Role::kSlot);
    slot.document = true;
    slot.target = target;
    m_slotBase = 0;
    m_slotError = &m_valueError;
  }

  void BeginResponse(ResponseValues* values) {
    Push(Role::kResponseTop);
    m_response = values;
  }

  std::exception_ptr m_valueError;

 private:
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  // A methodResponse holding a scalar needs six frames; a few levels of
  // structs and arrays fit as well before the stack grows.
  static constexpr std::size_t kFramesReserved = 16;

  Frame& Push(Role role) {
    // Frames are kept when they close and taken again, so that a stack
    // that swings up and down allocates nothing.
    if (m_depth == m_frames.size()) {
      m_frames.push_back(std::make_unique<Frame>(role));
    } else {
      m_frames[m_depth]->Reset(role);
    }
    return *m_frames[m_depth++];
  }

  void PushSkip() { Push(Role::kSkip); }

  Frame& Top() { return *m_frames[m_depth - 1]; }

  static bool IsStringElement(const Frame& frame) {
    return frame.role == Role::kScalar && frame.type == XMLRPCValue::TypeString;
  }

  // The text of a <string>, and of a <value> that turns out to hold no type
  // element, is kept as it stands; every other text is trimmed and folded.
  void ChooseTextMode() {
    const Frame& top = Top();
    m_tokens.SetVerbatim(IsStringElement(top) || (top.role == Role::kSlot && !top.document));
  }

  // White space alone, as a <value> holds it around its type element.
  static bool IsLayout(std::string_view text) {
    for (const char c : text) {
      if (c != ' ' && c != '\t' && c != '\n') {
        return false;
      }
    }
    return true;
  }

  // An error of the value being read: it is kept, and nothing more of that
  // value is read, only the names of the members around it are looked for.
  void Fail(std::exception_ptr error) {
    *m_slotError = std::move(error);
    for (std::size_t i = m_slotBase; i < m_depth; ++i) {
      m_frames[i]->aborted = true;
    }
  }

  bool Start() {
    const std::string_view name = m_tokens.name();
    Frame& top = Top();
    if (m_tokens.hasAttributes() && (m_slotBase != kNoSlot || top.role == Role::kFault ||
                                     top.role == Role::kParam)) {
      return false;
    }
    switch (top.role) {
      case Role::kSlot:
        return SlotChild(top, name);
      case Role::kStruct:
        if (!top.aborted && m_names.Is(name, "member")) {
          Push(Role::kMember);
          return true;
        }
        break;
      case Role::kMember:
        if (!top.first && m_names.Is(name, "name")) {
          top.first = true;
          if (top.aborted) {
            break;
          }
          Frame& frame = Push(Role::kName);
          frame.owner = &top;
          return true;
        }
        if (!top.aborted && !top.second && m_names.Is(name, "value")) {
          top.second = true;
          Frame& slot = Push(Role::kSlot);
          slot.target = &top.value;
          return true;
        }
        break;
      case Role::kArray:
        if (!top.aborted && !top.first && m_names.Is(name, "data")) {
          top.first = true;
          Frame& data = Push(Role::kData);
          data.elements = top.elements;
          return true;
        }
        break;
      case Role::kData:
        if (!top.aborted && m_names.Is(name, "value")) {
          top.elements->m_elements.emplace_back();
          Frame& slot = Push(Role::kSlot);
          slot.target = &top.elements->m_elements.back();
          return true;
        }
        break;
      case Role::kResponseTop:
        if (!top.first && m_names.Is(name, "methodResponse")) {
          top.first = true;
          Push(Role::kMethodResponse);
          return true;
        }
        break;
      case Role::kMethodResponse:
        if (!top.first && m_names.Is(name, "fault")) {
          top.first = true;
          Push(Role::kFault);
          return true;
        }
        if (!top.second && m_names.Is(name, "params")) {
          top.second = true;
          m_response->hasParams = true;
          Push(Role::kParams);
          return true;
        }
        break;
      case Role::kFault:
        if (!top.first && m_names.Is(name, "value")) {
          top.first = true;
          m_response->hasFault = true;
          BeginSlot(&m_response->fault, &m_response->faultError);
          return true;
        }
        break;
      case Role::kParams:
        if (!top.first && m_names.Is(name, "param")) {
          top.first = true;
          Push(Role::kParam);
          return true;
        }
        break;
      case Role::kParam:
        if (!top.first && m_names.Is(name, "value")) {
          top.first = true;
          m_response->hasValue = true;
          BeginSlot(&m_response->value, &m_response->valueError);
          return true;
        }
        break;
      case Role::kScalar:
      case Role::kName:
      case Role::kSkip:
        break;
    }
    PushSkip();
    return true;
  }

  void BeginSlot(XMLRPCValue* target, std::exception_ptr* error) {
    m_slotBase = m_depth;
    m_slotError = error;
    Frame& slot = Push(Role::kSlot);
    slot.target = target;
  }

  // An element inside a <value> (or at the top level of a value text).
  bool SlotChild(Frame& slot, std::string_view name) {
    if (slot.aborted) {
      slot.first = true;
      PushSkip();
      return true;
    }
    if (slot.first) {
      // Only an int reader looks further: for an element named int when
      // the type element was named i4.
      if (slot.type == XMLRPCValue::TypeInt && !slot.intFound && m_names.Is(name, "int")) {
        slot.intFound = true;
        Frame& scalar = Push(Role::kScalar);
        scalar.owner = &slot;
        scalar.type = XMLRPCValue::TypeInt;
        return true;
      }
      PushSkip();
      return true;
    }
    slot.first = true;
    const XMLRPCValue::Type type = m_names.KindOf(name);
    slot.type = type;
    if (type == XMLRPCValue::TypeEmpty) {
      Fail(Captured(msg::kUnknownValueType));
      PushSkip();
      return true;
    }
    // The kind finds its element by the tree's comparison of names, which
    // agrees with the C library's lower-casing in every usual locale; a
    // locale where the two part ways is left to the tree.
    if (type == XMLRPCValue::TypeInt) {
      slot.intFound = m_names.Is(name, "int");
      if (!slot.intFound && !m_names.Is(name, "i4")) {
        return false;
      }
    } else if (!m_names.Is(name, SearchName(type))) {
      return false;
    }
    if (type == XMLRPCValue::TypeStruct || type == XMLRPCValue::TypeArray) {
      const bool isStruct = type == XMLRPCValue::TypeStruct;
      if (m_composites == XMLRPCValue::kMaxReadDepth) {
        Fail(TooDeep(isStruct ? msg::kStructReadFailed : msg::kArrayReadFailed));
        PushSkip();
        return true;
      }
      ++m_composites;
      if (isStruct) {
        auto kind = std::make_unique<StructValue>();
        StructValue* members = kind.get();
        ValueAccess::Replace(*slot.target, std::move(kind));
        Push(Role::kStruct).members = members;
      } else {
        auto kind = std::make_unique<ArrayValue>();
        ArrayValue* elements = kind.get();
        ValueAccess::Replace(*slot.target, std::move(kind));
        Push(Role::kArray).elements = elements;
      }
      return true;
    }
    Frame& scalar = Push(Role::kScalar);
    scalar.owner = &slot;
    scalar.type = type;
    return true;
  }

  void Text() {
    Frame& top = Top();
    switch (top.role) {
      case Role::kSlot:
        if (!IsLayout(m_tokens.text())) {
          top.second = true;
        }
        if (!top.aborted && !top.first) {
          top.text.Add(m_tokens);
        }
        break;
      case Role::kScalar:
        if (!top.aborted) {
          top.text.Add(m_tokens);
        }
        break;
      case Role::kName:
        if (!top.aborted) {
          top.owner->name.append(m_tokens.text().data(), m_tokens.text().size());
        }
        break;
      default:
        break;
    }
  }

  bool Comment() {
    Frame& top = Top();
    if (top.role != Role::kSlot) {
      return true;
    }
    if (!top.document) {
      return false;
    }
    // A value text whose first node is a comment names no type.
    if (!top.first) {
      top.first = true;
      if (!top.aborted) {
        Fail(Captured(msg::kUnknownValueType));
      }
    }
    return true;
  }

  bool End() {
    Frame& top = Top();
    switch (top.role) {
      case Role::kSlot:
        if (!CloseSlot(top)) {
          return false;
        }
        break;
      case Role::kScalar:
        if (!top.aborted) {
          CloseScalar(top);
        }
        break;
      case Role::kStruct:
      case Role::kArray:
        --m_composites;
        if (top.role == Role::kArray && !top.aborted && !top.first) {
          Fail(MissingChild(msg::kArrayReadFailed, "array/data"));
        }
        break;
      case Role::kMember:
        CloseMember(top);
        break;
      default:
        break;
    }
    const bool endsSlot = m_depth - 1 == m_slotBase;
    --m_depth;
    if (endsSlot) {
      m_slotBase = kNoSlot;
    }
    return true;
  }

  bool CloseSlot(Frame& slot) {
    // Text beside a type element is written back before it, where the
    // second reading refuses it.
    if (slot.first && slot.second) {
      return false;
    }
    if (slot.i4Error && !slot.aborted) {
      Fail(std::move(slot.i4Error));
      return true;
    }
    if (slot.aborted || slot.first) {
      return true;
    }
    if (slot.document) {
      Fail(Captured(msg::kUnknownValueType));
    } else if (!slot.text.empty()) {
      // No type element: the text is a string, white space alone included.
      ValueAccess::Replace(*slot.target, std::make_unique<StringValue>(slot.text.String()));
    }
    return true;
  }

  void CloseScalar(Frame& scalar) {
    XMLRPCValue& target = *scalar.owner->target;
    const TextPieces& text = scalar.text;
    switch (scalar.type) {
      case XMLRPCValue::TypeInt:
        try {
          auto kind = std::make_unique<IntValue>(IntFromText(text.NumberText()));
          ValueAccess::Replace(target, std::move(kind));
          scalar.owner->i4Error = nullptr;
        } catch (const orvan::COrvException&) {
          if (scalar.owner->intFound) {
            Fail(std::current_exception());
          } else {
            scalar.owner->i4Error = std::current_exception();
          }
        }
        break;
      case XMLRPCValue::TypeBoolean:
        ValueAccess::Replace(target, std::make_unique<BooleanValue>(BooleanFromText(text.View())));
        break;
      case XMLRPCValue::TypeString:
        ValueAccess::Replace(target, std::make_unique<StringValue>(text.String()));
        break;
      case XMLRPCValue::TypeDouble:
        ValueAccess::Replace(target, std::make_unique<DoubleValue>(DoubleFromText(text.NumberText())));
        break;
      case XMLRPCValue::TypeDateTime:
        try {
          auto kind = std::make_unique<DateTimeValue>(DateTimeFromText(text.View()));
          ValueAccess::Replace(target, std::move(kind));
        } catch (const orvan::COrvException&) {
          Fail(std::current_exception());
        }
        break;
      case XMLRPCValue::TypeBinary: {
        auto kind = std::make_unique<BinaryValue>();
        BinaryFromText(text.View(), kind->m_value);
        ValueAccess::Replace(target, std::move(kind));
        break;
      }
      default:
        break;
    }
  }

  void CloseMember(Frame& member) {
    // The reparsing reader looks for the name, then for the value, and
    // reads the value last: a missing name wins over anything inside.
    if (member.aborted) {
      if (!member.first) {
        Fail(MissingChild(msg::kStructReadFailed, "name"));
      }
      return;
    }
    if (!member.first) {
      Fail(MissingChild(msg::kStructReadFailed, "name"));
      return;
    }
    if (!member.second) {
      Fail(MissingChild(msg::kStructReadFailed, "value"));
      return;
    }
    Frame& owner = *m_frames[m_depth - 2];
    // emplace keeps the member already there: the first name wins.
    owner.members->m_members.emplace(std::move(member.name), std::move(member.value));
  }

  bool Finish() {
    if (m_depth == 1 && Top().role == Role::kSlot) {
      return CloseSlot(Top());
    }
    return true;
  }

  Tokenizer m_tokens;
  NameMatcher m_names;
  // Each frame on the heap, so that its address stays put as the stack
  // grows: frames point at each other.
  std::vector<std::unique_ptr<Frame>> m_frames;
  std::size_t m_depth = 0;  // the frames in use
  std::size_t m_slotBase = kNoSlot;
  std::exception_ptr* m_slotError = nullptr;
  unsigned int m_composites = 0;
  ResponseValues* m_response = nullptr;
};

}  // namespace

bool ReadValueOnce(XMLRPCValue& target, const char* text) {
  if (text == nullptr) {
    text = "";
  }
  // The kinds' readers take a text that begins with a byte-order mark for
  // no fragment, as it stands: the tree-based reader knows that case.
  if (static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF) {
    return false;
  }
  XMLRPCValue value;
  Builder builder(text);
  builder.BeginValueText(&value);
  if (!builder.Run()) {
    return false;
  }
  if (builder.m_valueError) {
    std::rethrow_exception(builder.m_valueError);
  }
  target = std::move(value);
  return true;
}

bool ReadResponseOnce(const char* text, ResponseValues& values) {
  Builder builder(text == nullptr ? "" : text);
  builder.BeginResponse(&values);
  return builder.Run();
}

}  // namespace Orv_Net_XMLRPC
