#include "xmlrpc/encoding/XMLTokenizer.h"

#include <algorithm>
#include <cstring>

#include "frame/TextConversion.h"

namespace Orv_Net_XMLRPC {

namespace {

using xmlchars::Is;

// A digit of a numeric character reference; the reader takes a-f and A-F
// also in decimal references. 0xFF for any other character.
unsigned int DigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned int>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned int>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned int>(c - 'A' + 10);
  }
  // Can't collide with a digit, whose value is at most 15, so it ends the loop in
  // NumericReference().
  return 0xFF;
}

// Whether code is a character that an XML text may hold (XML 1.0's Char).
bool IsXMLCharacter(unsigned long code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The characters of an entity's name, as XML's Name has them, taken
// broadly beyond ASCII: any byte of a multi-byte character may be part of
// it. The first may not be a digit, '-' or '.'.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameCharacter(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

using orvan::AppendUTF8;

long LineFeeds(const char* begin, const char* end) {
  return static_cast<long>(std::count(begin, end, '\n'));
}

// The bytes that the XML reader writes for a character reference to code.
std::size_t UTF8Length(unsigned long code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// What the XML reader's reading does to a piece of element text (folded:
// every run of white space becomes one blank) or an attribute value in its
// copy of the text, from begin to end: it decodes references in place, so
// that what it writes falls behind what it reads, and the bytes between
// stay as they were.
struct InPlace {
  const char* written;    // where its writing has come to
  long lineFeedsWritten;  // the line feeds among the bytes written
  bool lastBlank;         // the last byte written is a blank
};

InPlace ReadInPlace(const char* p, const char* end, bool fold) {
  InPlace copy{p, 0, false};
  auto write = [&copy](std::size_t bytes, char last) {
    copy.written += bytes;
    copy.lineFeedsWritten += last == '\n' ? 1 : 0;
    copy.lastBlank = last == ' ';
  };
  while (p < end) {
    if (*p == '&' && p[1] == '#') {
      // Every reference here has been read: a syntax error stops before.
      unsigned long code = 0;
      const unsigned long base = p[2] == 'x' ? 16 : 10;
      p += base == 16 ? 3 : 2;
      for (unsigned int digit = DigitValue(*p); digit != 0xFF; digit = DigitValue(*p)) {
        code = code * base + digit;
        ++p;
      }
      p += *p == ';' ? 1 : 0;
      write(UTF8Length(code), code < 0x80 ? static_cast<char>(code) : '\x80');
    } else if (*p == '&') {
      static const char* const kNamed[] = {"&amp;", "&apos;", "&quot;", "&gt;", "&lt;"};
      std::size_t length = 1;
      for (const char* named : kNamed) {
        const std::size_t size = std::strlen(named);
        if (std::strncmp(p, named, size) == 0) {
          length = size;
        }
      }
      write(1, '&');  // the character, or the '&' that starts none
      p += length;
    } else if (fold && Is(*p, xmlchars::kSpace)) {
      write(1, ' ');
      while (p < end && Is(*p, xmlchars::kSpace)) {
        ++p;
      }
    } else {
      write(1, *p++);
    }
  }
  return copy;
}

// The line feeds that the reader's copy of a piece of element text, from
// begin to end, has lost once the piece is read: its leading white space is
// skipped, the rest folded, one trailing blank dropped and a NUL put after
// the last byte kept.
long LostInText(const char* begin, const char* end) {
  while (begin < end && Is(*begin, xmlchars::kSpace)) {
    ++begin;
  }
  const InPlace copy = ReadInPlace(begin, end, true);
  const char* nul = copy.lastBlank ? copy.written - 1 : copy.written;
  const long kept = copy.lineFeedsWritten + LineFeeds(copy.written, end) -
                    (nul == copy.written && nul < end && *nul == '\n' ? 1 : 0);
  return LineFeeds(begin, end) - kept;
}

// The same for an attribute's value, from begin to its closing quote at
// end (with closed false: to the end of the text, where the value runs).
long LostInAttribute(const char* begin, const char* end, bool closed) {
  const InPlace copy = ReadInPlace(begin, end, false);
  const long kept = copy.lineFeedsWritten + LineFeeds(copy.written, end) -
                    (closed && copy.written < end && *copy.written == '\n' ? 1 : 0);
  return LineFeeds(begin, end) - kept;
}

}  // namespace

XMLTokenizer::XMLTokenizer(const char* text, References references)
    : m_p(text), m_references(references), m_tokenBegin(text) {
  SkipByteOrderMark();
}

void XMLTokenizer::SkipByteOrderMark() {
  if (static_cast<unsigned char>(m_p[0]) == 0xEF && static_cast<unsigned char>(m_p[1]) == 0xBB &&
      static_cast<unsigned char>(m_p[2]) == 0xBF) {
    m_p += 3;
  }
}

std::string XMLTokenizer::FoldedPiece(const char* at) {
  XMLTokenizer piece(at);
  piece.m_p = at;  // no byte-order mark inside an element
  piece.m_depth = 1;
  piece.SkipSpace();
  // Text() must start on a character that is neither white space, '<' nor NUL; a piece of white
  // space alone therefore gives the empty string here.
  if (*piece.m_p == '<' || *piece.m_p == '\0' || piece.Text() != kText) {
    return std::string();
  }
  // Copied, because m_text may view the buffer of piece, which ends with this call.
  return std::string(piece.m_text);
}

bool XMLTokenizer::SkipPast3(const char* end) {
  for (;;) {
    // No terminator passed in holds a NUL, so the comparison stops at the end of the text and
    // never looks beyond it.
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

XMLTokenizer::Token XMLTokenizer::Node() {
  if (*m_p == '?') {
    // Declarations and processing instructions both end at "?>".
    ++m_p;
    for (;;) {
      if (m_p[0] == '?' && m_p[1] == '>') {
        m_p += 2;
        return kNothing;
      }
      if (*m_p == '\0') {
        return Fail(Failure::kSyntax, kEndOfData);
      }
      ++m_p;
    }
  }
  if (*m_p == '!') {
    if (m_p[1] == '-' && m_p[2] == '-') {
      m_p += 3;
      return SkipPast3("-->") ? kComment : Fail(Failure::kSyntax, kEndOfData);
    }
    if (m_p[1] == '[' && std::strncmp(m_p + 2, "CDATA[", 6) == 0) {
      m_p += 8;
      return CData();
    }
    if (std::strncmp(m_p + 1, "DOCTYPE", 7) == 0 && Is(m_p[8], xmlchars::kSpace)) {
      m_p += 9;
      return Doctype();
    }
    // Any other "<!" construct is skipped up to the next '>'.
    ++m_p;
    while (*m_p != '>') {
      if (*m_p == '\0') {
        return Fail(Failure::kSyntax, kEndOfData);
      }
      ++m_p;
    }
    ++m_p;
    return kNothing;
  }
  const char* name = m_p;
  while (Is(*m_p, xmlchars::kName)) {
    ++m_p;
  }
  if (m_p == name) {
    return Fail(Failure::kSyntax, "expected element name");
  }
  m_name = std::string_view(name, static_cast<std::size_t>(m_p - name));
  const bool nameEndsLine = *m_p == '\n';
  SkipSpace();
  m_hasAttributes = false;
  while (Is(*m_p, xmlchars::kAttrName)) {
    m_hasAttributes = true;
    while (Is(*m_p, xmlchars::kAttrName)) {
      ++m_p;
    }
    const bool attributeNameEndsLine = *m_p == '\n';
    SkipSpace();
    if (*m_p != '=') {
      return Fail(Failure::kSyntax, "expected =");
    }
    m_lostLineFeeds += attributeNameEndsLine ? 1 : 0;
    ++m_p;
    SkipSpace();
    const char quote = *m_p;
    if (quote != '\'' && quote != '"') {
      return Fail(Failure::kSyntax, kQuote);
    }
    ++m_p;
    // References in attribute values are checked, not kept.
    m_attributeValue = m_p;
    bool referenced = false;
    while (*m_p != quote && *m_p != '\0') {
      if (*m_p == '&') {
        referenced = true;
        if (!Reference(nullptr)) {
          m_attributeValue = nullptr;
          return kError;
        }
      } else {
        ++m_p;
      }
    }
    const bool closed = *m_p == quote;
    if (referenced) {
      m_lostLineFeeds += LostInAttribute(m_attributeValue, m_p, closed);
    }
    m_attributeValue = nullptr;
    if (!closed) {
      return Fail(Failure::kSyntax, kQuote);
    }
    ++m_p;
    SkipSpace();
  }
  if (*m_p == '>') {
    if (m_depth == kMaxXMLNestingDepth) {
      return Fail(Failure::kTooDeep);  // the tree-based reader's nesting bound
    }
    ++m_p;
    m_nameEndsLine[m_depth] = nameEndsLine;
    ++m_depth;
    return kStart;
  }
  if (*m_p == '/' && m_p[1] == '>') {
    m_p += 2;
    m_closePending = true;
    m_lostLineFeeds += nameEndsLine ? 1 : 0;
    return kStart;
  }
  return Fail(Failure::kSyntax, "expected >");
}

XMLTokenizer::Token XMLTokenizer::CData() {
  const char* const begin = m_p;
  if (!SkipPast3("]]>")) {
    return Fail(Failure::kSyntax, kEndOfData);
  }
  const std::string_view content(begin, static_cast<std::size_t>(m_p - 3 - begin));
  if (!m_verbatim || content.find('\r') == std::string_view::npos) {
    m_text = content;
    m_textInPlace = true;
    return kCData;
  }
  m_buffer.clear();
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r') {
      m_buffer += '\n';
      if (i + 1 < content.size() && content[i + 1] == '\n') {
        ++i;
      }
    } else {
      m_buffer += content[i];
    }
  }
  m_text = m_buffer;
  m_textInPlace = false;
  return kCData;
}

XMLTokenizer::Token XMLTokenizer::Doctype() {
  while (*m_p != '>') {
    if (*m_p == '\0') {
      return Fail(Failure::kSyntax, kEndOfData);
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
          return Fail(Failure::kSyntax, kEndOfData);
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

bool XMLTokenizer::Reference(std::string* out) {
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
      if (NumericReference(out)) {
        return true;
      }
      if (m_failure != Failure::kBadReference || m_references == References::kStrict) {
        return false;
      }
      // Lenient: the '&' stands for itself, the rest is read as text.
      m_failure = Failure::kNone;
      m_p = p;
      break;
    default:
      break;
  }
  if (length == 0 && p[1] != '#' && IsNameStart(p[1])) {
    // A name closed by ';' is an entity reference, and XML defines only the
    // five above; nothing that a DTD declares is expanded.
    const char* end = p + 2;
    while (IsNameCharacter(*end)) {
      ++end;
    }
    if (*end == ';') {
      FailAt(Failure::kUnknownEntity, p);
      return false;
    }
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

bool XMLTokenizer::NumericReference(std::string* out) {
  const char* const at = m_p;
  // Unsigned arithmetic wraps on overlong references, as the reader's does.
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
  // The reader refuses a character past Unicode before it looks for the ';'.
  if (code >= 0x110000 || *m_p != ';') {
    FailReference(at, m_p, code);
    return false;
  }
  if (code == 0) {
    // Refused wherever it stands, attribute values included: a NUL inside a
    // text would cut it short wherever it is taken up to its NUL later.
    FailAt(Failure::kNulReference, at);
    return false;
  }
  if (!IsXMLCharacter(code)) {
    FailAt(Failure::kCharacterNotXML, at);
    return false;
  }
  ++m_p;
  if (out != nullptr) {
    AppendUTF8(*out, code);
  }
  return true;
}

void XMLTokenizer::FailReference(const char* ampersand, const char* end, unsigned long code) {
  if (m_references == References::kLenient) {
    // Read past (Reference): no line is asked for, and working it out at
    // every such reference of a long text would cost its length each time.
    FailAt(Failure::kBadReference, end);
    return;
  }
  // The piece that the reader decodes in place: an attribute's value, or a
  // piece of element text from its first character that is not white space.
  const char* begin = m_attributeValue;
  if (begin == nullptr) {
    begin = m_tokenBegin;
    while (Is(*begin, xmlchars::kSpace)) {
      ++begin;
    }
  }
  const InPlace copy = ReadInPlace(begin, ampersand, m_attributeValue == nullptr);
  FailAt(Failure::kBadReference, end);
  if (code >= 0x110000) {
    // At the place where the character would be written.
    m_failureWords = "invalid numeric character entity";
    m_failureAt = copy.written;
    m_failureLost += LineFeeds(begin, copy.written) - copy.lineFeedsWritten;
    return;
  }
  // The character is written before the ';' is looked for.
  m_failureWords = "expected ;";
  const char* written = std::min(copy.written + UTF8Length(code), ampersand);
  m_failureLost += LineFeeds(begin, end) -
                   (copy.lineFeedsWritten + (code == '\n' ? 1 : 0) + LineFeeds(written, ampersand));
}

void XMLTokenizer::NoteLineFeeds(const char* begin) {
  // Without a line feed, only a character reference can write one.
  const auto size = static_cast<std::size_t>(m_p - begin);
  if (std::memchr(begin, '\n', size) != nullptr || std::memchr(begin, '#', size) != nullptr) {
    m_lostLineFeeds += LostInText(begin, m_p);
  }
}

void XMLTokenizer::NoteSkippedLineFeeds(const char* to) {
  for (const char* p = m_p; p < to;) {
    const auto* text =
        static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(to - p)));
    if (text == nullptr) {
      return;
    }
    ++text;
    const auto* end =
        static_cast<const char*>(std::memchr(text, '<', static_cast<std::size_t>(to - text)));
    if (end == nullptr) {
      end = to;
    }
    m_lostLineFeeds += LostInText(text, end);
    p = end;
  }
}

XMLTokenizer::Token XMLTokenizer::FoldedText(const char* begin) {
  m_buffer.assign(begin, static_cast<std::size_t>(m_p - begin));
  while (*m_p != '<' && *m_p != '\0') {
    if (*m_p == '&') {
      if (!Reference(&m_buffer)) {
        return kError;
      }
    } else if (Is(*m_p, xmlchars::kSpace)) {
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
  NoteLineFeeds(begin);
  m_text = m_buffer;
  m_textInPlace = false;
  return kText;
}

XMLTokenizer::Token XMLTokenizer::DecodedVerbatimText(const char* begin) {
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
  NoteLineFeeds(begin);
  m_text = m_buffer;
  m_textInPlace = false;
  return kText;
}

}  // namespace Orv_Net_XMLRPC
