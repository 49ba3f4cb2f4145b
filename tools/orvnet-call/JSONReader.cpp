/*
 * Parses JSON by recursive descent straight into XMLRPCValue, with no token list or tree in
 * between. ReadJSON makes a Reader for one text and calls Document, which reads one value and
 * refuses anything but white space after it. Value picks the method by the next character, and
 * Object and Array call Value again for what they hold. They share the cursor m_at, which only
 * moves forward and ends just past what was read. Errors leave as a JSONError, so no half-read
 * value reaches the caller.
 */
#include "JSONReader.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <system_error>
#include <utility>

#include "UTF8.h"

namespace orvcall {

using Orv_Net_XMLRPC::XMLRPCValue;

JSONError::JSONError(const std::string& problem, unsigned long line, unsigned long column)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) +
                         ": " + problem),
      m_problem(problem),
      m_line(line),
      m_column(column) {
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigit(char c) {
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

// One Reader serves one text: the cursor starts at 0 and is never reset, so Document can give a
// value only once.
class Reader {
 public:
  Reader(const std::string& text, unsigned long firstLine) : m_text(text), m_line(firstLine) {}

  XMLRPCValue Document() {
    XMLRPCValue value = Value(0);
    SkipSpace();
    if (!AtEnd()) {
      Fail("text after the value");
    }
    return value;
  }

 private:
  bool AtEnd() const { return m_at >= m_text.size(); }
  char Peek() const { return m_text[m_at]; }

  [[noreturn]] void Fail(const std::string& problem) const { FailAt(m_at, problem); }

  // The column counts characters: the bytes from the line's start that are
  // no UTF-8 continuation bytes.
  [[noreturn]] void FailAt(std::size_t at, const std::string& problem) const {
    // The position must lie on the current line, as m_line and m_lineStart are those of the
    // cursor; this holds because no token spans a line feed. For the text "é" x the stray x is at
    // byte 5. Before it stand a quote, the two bytes of é, a quote and a space; one of these is a
    // continuation byte, so four count and the column is 5.
    unsigned long column = 1;
    for (std::size_t i = m_lineStart; i < at && i < m_text.size(); ++i) {
      if ((static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    throw JSONError(problem, m_line, column);
  }

  // The one place that steps over a raw line feed, since String refuses them, and so the one place
  // that has to update m_line and m_lineStart. A carriage return alone starts no new line.
  void SkipSpace() {
    while (!AtEnd()) {
      const char c = Peek();
      if (c == '\n') {
        ++m_line;
        m_lineStart = m_at + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++m_at;
    }
  }

  XMLRPCValue Value(unsigned int depth) {
    SkipSpace();
    if (AtEnd()) {
      Fail("expected a value, found the end of the text");
    }
    switch (Peek()) {
      case '{':
        return Object(depth);
      case '[':
        return Array(depth);
      case '"':
        return XMLRPCValue(String());
      case 't':
        Literal("true");
        return XMLRPCValue(true);
      case 'f':
        Literal("false");
        return XMLRPCValue(false);
      case 'n':
        Literal("null");
        // Literal has already moved past the four letters, so the position goes back to the n.
        // FailAt does not return, so this case cannot run on into the default.
        FailAt(m_at - 4, "null has no XML-RPC value");
      default:
        if (Peek() == '-' || IsDigit(Peek())) {
          return Number();
        }
        Fail("expected a value (an object, array, string, number, true or false)");
    }
  }

  // Compares no more than the word itself: trueX passes here and fails in the caller, which finds
  // X where a comma, a closing bracket or the end should be.
  void Literal(const char* word) {
    const std::string expected = word;
    if (m_text.compare(m_at, expected.size(), expected) != 0) {
      Fail("expected a value (an object, array, string, number, true or false)");
    }
    m_at += expected.size();
  }

  // Steps over the opening bracket, which the caller has seen. The outermost container has depth
  // 0, so exactly kMaxJSONDepth levels are accepted.
  void Open(unsigned int depth) {
    if (depth >= kMaxJSONDepth) {
      Fail("objects and arrays nested deeper than " + std::to_string(kMaxJSONDepth) + " levels");
    }
    ++m_at;
  }

  XMLRPCValue Object(unsigned int depth) {
    Open(depth);
    XMLRPCValue members = XMLRPCValue::EmptyStruct();
    SkipSpace();
    if (!AtEnd() && Peek() == '}') {
      ++m_at;
      return members;
    }
    while (true) {
      SkipSpace();
      // After a comma the loop comes back here, so {"a":1,} fails at the closing brace.
      if (AtEnd() || Peek() != '"') {
        Fail("expected a member name in double quotes");
      }
      const std::size_t nameAt = m_at;
      const std::string name = String();
      if (name.find('\0') != std::string::npos) {
        FailAt(nameAt, "a member name holds a NUL character");
      }
      // Has to come before the assignment below, after which the name would be present in any
      // case.
      if (members.HasMember(name.c_str())) {
        FailAt(nameAt, "a member name appears twice in one object");
      }
      SkipSpace();
      if (AtEnd() || Peek() != ':') {
        Fail("expected ':' after a member name");
      }
      ++m_at;
      members[name.c_str()] = Value(depth + 1);
      SkipSpace();
      if (!AtEnd() && Peek() == ',') {
        ++m_at;
      } else if (!AtEnd() && Peek() == '}') {
        ++m_at;
        return members;
      } else {
        Fail("expected ',' or '}' after a member");
      }
    }
  }

  XMLRPCValue Array(unsigned int depth) {
    Open(depth);
    XMLRPCValue elements = XMLRPCValue::EmptyArray();
    SkipSpace();
    if (!AtEnd() && Peek() == ']') {
      ++m_at;
      return elements;
    }
    while (true) {
      // Appended empty and then moved in: AddElement would copy the element.
      XMLRPCValue element = Value(depth + 1);
      elements.AddElement(XMLRPCValue());
      elements[elements.Length() - 1] = std::move(element);
      SkipSpace();
      if (!AtEnd() && Peek() == ',') {
        ++m_at;
      } else if (!AtEnd() && Peek() == ']') {
        ++m_at;
        return elements;
      } else {
        Fail("expected ',' or ']' after an element");
      }
    }
  }

  // The four hex digits of a \u escape, at m_at.
  char32_t CodeUnit() {
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = AtEnd() ? -1 : HexDigit(Peek());
      if (digit < 0) {
        Fail("expected four hex digits after \\u");
      }
      // Each digit moves the earlier ones up by four bits: 00e9 gives 0, 0, 14 and then 233.
      unit = unit * 16 + static_cast<char32_t>(digit);
      ++m_at;
    }
    return unit;
  }

  // A \u escape, its backslash at m_at; a surrogate pair is two escapes.
  char32_t UnicodeEscape() {
    const std::size_t start = m_at;
    m_at += 2;
    const char32_t unit = CodeUnit();
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      FailAt(start, "a \\u escape of a low surrogate without a high one before it");
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
      return unit;
    }
    // At the end of the text compare sees an empty piece and reports a mismatch. It would throw
    // only for a position past the end, which m_at never reaches.
    if (m_text.compare(m_at, 2, "\\u") != 0) {
      FailAt(start, "a \\u escape of a high surrogate without a low one after it");
    }
    m_at += 2;
    const char32_t low = CodeUnit();
    if (low < 0xDC00 || low > 0xDFFF) {
      FailAt(start, "a \\u escape of a high surrogate without a low one after it");
    }
    // Each half carries ten bits: d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }

  // A string, its opening quote at m_at; the text in UTF-8.
  std::string String() {
    ++m_at;
    std::string text;
    while (true) {
      if (AtEnd()) {
        Fail("a string without its closing quote");
      }
      const unsigned char c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        ++m_at;
        return text;
      }
      if (c == '\\') {
        if (m_at + 1 >= m_text.size()) {
          Fail("a string without its closing quote");
        }
        const char escaped = m_text[m_at + 1];
        const char* plain = nullptr;
        switch (escaped) {
          case '"':
            plain = "\"";
            break;
          case '\\':
            plain = "\\";
            break;
          case '/':
            plain = "/";
            break;
          case 'b':
            plain = "\b";
            break;
          case 'f':
            plain = "\f";
            break;
          case 'n':
            plain = "\n";
            break;
          case 'r':
            plain = "\r";
            break;
          case 't':
            plain = "\t";
            break;
          case 'u':
            AppendUTF8(text, UnicodeEscape());
            // Goes on with the while loop: UnicodeEscape has moved m_at itself, and plain is still
            // null.
            continue;
          default:
            Fail("an unknown escape; JSON has \\\" \\\\ \\/ \\b \\f \\n \\r \\t and \\uXXXX");
        }
        text += plain;
        m_at += 2;
      } else if (c < 0x20) {
        Fail("a control character in a string; write it as an escape such as \\n or \\u0001");
      } else {
        const std::size_t start = m_at;
        char32_t codePoint = 0;
        if (!ReadCodePoint(m_text, m_at, codePoint)) {
          FailAt(start, "text that is not UTF-8");
        }
        text.append(m_text, start, m_at - start);
      }
    }
  }

  void Digits(const char* expected) {
    if (AtEnd() || !IsDigit(Peek())) {
      Fail(expected);
    }
    while (!AtEnd() && IsDigit(Peek())) {
      ++m_at;
    }
  }

  // Walks the text by JSON's grammar first and converts afterwards, since from_chars alone would
  // take forms such as 01 or -inf. By then the span from first to last holds one number and
  // nothing else, so checking the error code is enough.
  XMLRPCValue Number() {
    const std::size_t start = m_at;
    if (Peek() == '-') {
      ++m_at;
    }
    if (!AtEnd() && Peek() == '0') {
      ++m_at;
      if (!AtEnd() && IsDigit(Peek())) {
        Fail("a number with a leading zero");
      }
    } else {
      Digits("expected a digit");
    }
    bool whole = true;
    if (!AtEnd() && Peek() == '.') {
      whole = false;
      ++m_at;
      Digits("expected a digit after the decimal point");
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      whole = false;
      ++m_at;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) {
        ++m_at;
      }
      Digits("expected a digit in the exponent");
    }
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_at;
    // 2147483647 becomes an int and 2147483648 an i8, while 9223372036854775808 is refused and not
    // rounded into a double. The spelling decides, not the value: 1.0 and 1e2 are doubles.
    if (whole) {
      std::int64_t number = 0;
      if (std::from_chars(first, last, number).ec != std::errc()) {
        FailAt(start, "a whole number beyond the 64-bit range");
      }
      if (number >= INT_MIN && number <= INT_MAX) {
        return XMLRPCValue(static_cast<int>(number));
      }
      return XMLRPCValue(number);
    }
    double number = 0;
    if (std::from_chars(first, last, number).ec != std::errc()) {
      FailAt(start,
             "a number that a double cannot hold (beyond 1.8e308, or nearer 0 than 4.9e-324)");
    }
    return XMLRPCValue(number);
  }

  // A reference, so the text must outlive the Reader; the temporary one in ReadJSON ends before
  // its argument does.
  const std::string& m_text;
  std::size_t m_at = 0;
  unsigned long m_line;
  std::size_t m_lineStart = 0;
};

}  // namespace

XMLRPCValue ReadJSON(const std::string& text, unsigned long firstLine) {
  return Reader(text, firstLine).Document();
}

}  // namespace orvcall
