// XMLTokenizer: the grammar of the XML reader under the tree-based readers
// (Boost.PropertyTree's bundled rapidxml, read with comments), as a pull
// tokenizer. It accepts exactly the texts that reader accepts and decodes
// element text the way it does; it builds nothing. Both the single-pass
// reader and the checks that run before every tree reading stand on it, so
// that the character classes, the markup rules, references and the
// byte-order mark live here alone. Library-internal.
//
// It forms no messages: a token kError says why it stopped (failure()),
// where (failureAt()) and, for a syntax error, in the XML reader's own words
// and on its line (failureWords(), failureLostLineFeeds()); callers that
// raise turn that into the reader's message (ReaderErrors.h).
#ifndef ORVNET_XMLRPC_ENCODING_XMLTOKENIZER_H
#define ORVNET_XMLRPC_ENCODING_XMLTOKENIZER_H

#include <bitset>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace Orv_Net_XMLRPC {

// The deepest element nesting that the XML text is read to.
//
// Boost's reader descends recursively, one set of frames per element level,
// and so do the tree's destructor and writer; a hostile text nested a
// million levels deep would overflow any thread's stack. No XML-RPC document
// comes near this bound: a value nested 200 levels (struct and array in
// turn) takes about 600 element levels, and one at the value readers' own
// bound (XMLRPCValue::kMaxReadDepth, 256) inside a response document 773.
// Measured on x86-64 with GCC 12 (-O2), reading a text nested to the bound
// and writing it back takes about 0.4 KiB of stack per level, 0.4 MiB in
// all; under AddressSanitizer about 3.4 KiB per level, 2.7 MiB in all: far
// inside a default 8 MiB thread stack either way.
inline constexpr std::size_t kMaxXMLNestingDepth = 800;

namespace xmlchars {

// Character classes of the XML reader.
enum : unsigned char {
  kSpace = 1,      // ' ', '\t', '\n', '\r'
  kName = 2,       // may be part of an element name
  kAttrName = 4,   // may be part of an attribute name
  kPlain = 8,      // element text that needs no processing
  kVerbatim = 16,  // verbatim text that needs no processing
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

inline constexpr CharTable kTable;

inline bool Is(char c, unsigned char what) {
  return (kTable.bits[static_cast<unsigned char>(c)] & what) != 0;
}

}  // namespace xmlchars

class XMLTokenizer {
 public:
  enum Token {
    kStart,     // an element opens: name(), hasAttributes()
    kEnd,       // the innermost open element closes
    kText,      // a piece of element text, decoded, and trimmed and folded
                // unless verbatim: text(), rawText()
    kComment,   // a comment
    kCData,     // a CDATA section: text() is its content, as it stands
                // (verbatim: with XML's line ends made line feeds)
    kNothing,   // a declaration, processing instruction or DOCTYPE: no node
    kFinished,  // the end of the text
    kError      // the reading stops: failure(), failureAt()
  };

  // Why a kError token came.
  enum class Failure {
    kNone,
    kSyntax,        // the XML reader refuses the text here
    kBadReference,  // the same, at a reference (which a lenient scan reads on past)
    kTooDeep,       // an element would open below kMaxXMLNestingDepth
    kNulReference,  // a character reference names character 0
    // A reference that XML does not define, which the XML reader would pass
    // on as text or decode into a character no XML text holds:
    kUnknownEntity,    // "&name;" with a name other than the five predefined
    kCharacterNotXML,  // "&#...;" naming a character outside XML's Char
  };

  // How character references that the XML reader refuses are taken. The
  // references that XML does not define (kNulReference, kUnknownEntity,
  // kCharacterNotXML) are errors either way: the reader would take them.
  enum class References {
    kStrict,   // as errors, as the XML reader takes them
    kLenient,  // as a plain '&' and what follows it: for a scan that leaves
               // such errors to the XML reader and only looks further
  };
  // From the next token on.
  void SetReferences(References references) { m_references = references; }

  // text runs up to its NUL and must outlive the tokenizer; a leading
  // byte-order mark is skipped, as the XML reader skips it.
  explicit XMLTokenizer(const char* text, References references = References::kStrict);

  // The piece of element text that starts at at and runs to the next '<' or
  // the end, as the trimmed reading gives it (the folded text of a kText).
  // REQUIRES: the piece has been read by a tokenizer without an error.
  static std::string FoldedPiece(const char* at);

  Token Next() {
    if (m_closePending) {
      m_closePending = false;
      return kEnd;
    }
    if (!m_verbatim || m_depth == 0) {
      SkipSpace();
    }
    m_tokenBegin = m_p;
    const char c = *m_p;
    if (m_depth == 0) {
      if (c == '\0') {
        return kFinished;
      }
      if (c != '<') {
        return Fail(Failure::kSyntax, "expected <");
      }
      ++m_p;
      return Node();
    }
    if (c == '<') {
      if (m_p[1] == '/') {
        // The name in a closing tag is not compared with the open one.
        m_p += 2;
        while (xmlchars::Is(*m_p, xmlchars::kName)) {
          ++m_p;
        }
        SkipSpace();
        if (*m_p != '>') {
          return Fail(Failure::kSyntax, "expected >");
        }
        ++m_p;
        --m_depth;
        // The reader ends the element's name in its copy once the element
        // has closed.
        m_lostLineFeeds += m_nameEndsLine[m_depth] ? 1 : 0;
        return kEnd;
      }
      ++m_p;
      return Node();
    }
    if (c == '\0') {
      return Fail(Failure::kSyntax, kEndOfData);
    }
    return m_verbatim ? VerbatimText() : Text();
  }

  // Where the next token starts, and the nesting there: a reader that is
  // fed the text in pieces takes the tokenizer back to a mark when the
  // token it gave reached the end of what has come so far.
  struct Mark {
    const char* at;
    std::size_t depth;
    bool closePending;
    long lostLineFeeds;
  };
  Mark Save() const { return {m_p, m_depth, m_closePending, m_lostLineFeeds}; }
  void Restore(const Mark& mark) {
    m_p = mark.at;
    m_depth = mark.depth;
    m_closePending = mark.closePending;
    m_lostLineFeeds = mark.lostLineFeeds;
  }
  const char* position() const { return m_p; }
  std::size_t depth() const { return m_depth; }
  // Moves on to to, past markup that the caller has read itself (between
  // tokens): whole elements, and the start or end tags of deeper elements
  // (opened fewer than 0 for elements closed).
  void Skip(const char* to, int opened = 0) {
    if (std::memchr(m_p, '\n', static_cast<std::size_t>(to - m_p)) != nullptr) {
      NoteSkippedLineFeeds(to);
    }
    m_p = to;
    m_depth = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_depth) + opened);
  }
  // The text moved from from to to, whole (between tokens).
  void Rebase(const char* from, const char* to) {
    m_p = to + (m_p - from);
    m_tokenBegin = to + (m_tokenBegin - from);
  }
  // Skips a byte-order mark at the position, as the constructor does: for
  // a text whose first bytes had not come when the tokenizer was made.
  void SkipByteOrderMark();

  // Whether the text inside the element just opened or returned to is
  // given as it stands (only XML's line ends made line feeds), white space
  // between its child elements included. Off at first.
  void SetVerbatim(bool verbatim) { m_verbatim = verbatim; }

  std::string_view name() const { return m_name; }
  bool hasAttributes() const { return m_hasAttributes; }
  // The decoded text of the last kText, the content of the last kCData.
  std::string_view text() const { return m_text; }
  // Whether text() points into the text being read, rather than into a
  // buffer that the next token reuses.
  bool textInPlace() const { return m_textInPlace; }
  // The last kText as it stands in the text being read.
  std::string_view rawText() const {
    return std::string_view(m_tokenBegin, static_cast<std::size_t>(m_p - m_tokenBegin));
  }
  // After kError: why, and where in the text.
  Failure failure() const { return m_failure; }
  const char* failureAt() const { return m_failureAt; }
  // After a kSyntax or kBadReference: the XML reader's words, and how many
  // line feeds fewer its copy of the text holds before failureAt() than the
  // text does. That reader counts the line of an error in its copy, which
  // its reading changes as it goes (white space folded, references decoded
  // in place, names and values ended with a NUL), so that the line it gives
  // is 1 + the line feeds before failureAt() - failureLostLineFeeds().
  const char* failureWords() const { return m_failureWords; }
  long failureLostLineFeeds() const { return m_failureLost; }

 private:
  void SkipSpace() {
    while (xmlchars::Is(*m_p, xmlchars::kSpace)) {
      ++m_p;
    }
  }

  static constexpr const char* kEndOfData = "unexpected end of data";
  static constexpr const char* kQuote = "expected ' or \"";

  Token Fail(Failure failure, const char* words = nullptr) { return FailAt(failure, m_p, words); }
  Token FailAt(Failure failure, const char* at, const char* words = nullptr) {
    m_failure = failure;
    m_failureAt = at;
    m_failureWords = words;
    m_failureLost = m_lostLineFeeds;
    return kError;
  }
  // A kBadReference at the reference at ampersand, of code, which ends at
  // end (no ';' there): at the place that the XML reader names, with its
  // line feeds.
  void FailReference(const char* ampersand, const char* end, unsigned long code);

  // Moves past the next occurrence of the three characters end; false when
  // the text ends first.
  bool SkipPast3(const char* end);

  // After '<'.
  Token Node();
  // After "<!DOCTYPE" and one white-space character.
  Token Doctype();

  // At '&': decodes an entity or character reference into out (null: only
  // checks it) and moves past it; an '&' that starts no reference (no name
  // or number closed by ';' follows it) is taken as it stands. False, with
  // the failure noted, on a reference that the XML reader refuses or that
  // XML does not define; failureAt() is then at the '&' or, for a syntax
  // error, where the reference goes wrong.
  bool Reference(std::string* out);
  bool NumericReference(std::string* out);

  // At the first character of a piece of element text, which is neither
  // white space nor '<' nor NUL. The piece runs to the next '<' or the end
  // of the text; it is trimmed, every run of white space in it becomes one
  // space, and references are decoded.
  Token Text() {
    const char* begin = m_p;
    // Most text needs nothing done: take it where it stands.
    for (;;) {
      if (xmlchars::Is(*m_p, xmlchars::kPlain)) {
        ++m_p;
      } else if (*m_p == ' ' && xmlchars::Is(m_p[1], xmlchars::kPlain)) {
        m_p += 2;
      } else {
        break;
      }
    }
    if (*m_p == '<' || *m_p == '\0') {
      return TextInPlace(begin, m_p);
    }
    if (xmlchars::Is(*m_p, xmlchars::kSpace)) {
      const char* end = m_p;
      SkipSpace();
      if (*m_p == '<' || *m_p == '\0') {
        // The reader's copy has a blank, then a NUL, in place of the run's
        // first character.
        m_lostLineFeeds += *end == '\n' ? 1 : 0;
        return TextInPlace(begin, end);
      }
      m_p = end;
    }
    return FoldedText(begin);
  }
  // The rest of a piece of text from m_p on, which needs decoding or
  // folding; begin..m_p is plain.
  Token FoldedText(const char* begin);

  // At the first character of a piece of verbatim text, which is not '<'
  // nor NUL. The piece runs to the next '<' or the end of the text;
  // references are decoded, and CR LF and a lone CR become a line feed.
  Token VerbatimText() {
    const char* begin = m_p;
    while (xmlchars::Is(*m_p, xmlchars::kVerbatim)) {
      ++m_p;
    }
    if (*m_p == '<' || *m_p == '\0') {
      NoteLineFeeds(begin);
      return TextInPlace(begin, m_p);
    }
    return DecodedVerbatimText(begin);
  }
  Token DecodedVerbatimText(const char* begin);
  // A piece of element text from begin to m_p has been read: the line
  // feeds that the reader's trimmed reading of it takes out of its copy.
  void NoteLineFeeds(const char* begin);
  // The same for every piece of element text in the markup from m_p to to,
  // which the caller has read itself.
  void NoteSkippedLineFeeds(const char* to);
  // After "<![CDATA[".
  Token CData();

  Token TextInPlace(const char* begin, const char* end) {
    m_text = std::string_view(begin, static_cast<std::size_t>(end - begin));
    m_textInPlace = true;
    return kText;
  }

  const char* m_p;
  References m_references;
  std::size_t m_depth = 0;
  bool m_closePending = false;
  bool m_verbatim = false;
  const char* m_tokenBegin;
  std::string_view m_name;
  bool m_hasAttributes = false;
  std::string_view m_text;
  bool m_textInPlace = false;
  Failure m_failure = Failure::kNone;
  const char* m_failureAt = nullptr;
  const char* m_failureWords = nullptr;
  long m_failureLost = 0;
  // The line feeds that the reader's copy of the text has lost before m_p
  // (failureLostLineFeeds()), and for each open element whether a line feed
  // follows its name, which the reader ends with a NUL when it closes.
  long m_lostLineFeeds = 0;
  std::bitset<kMaxXMLNestingDepth> m_nameEndsLine;
  // The value of the attribute being read, else null.
  const char* m_attributeValue = nullptr;
  std::string m_buffer;
};

}  // namespace Orv_Net_XMLRPC

#endif
