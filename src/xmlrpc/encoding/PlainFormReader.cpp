// Reading the plain form of XML-RPC text in one tight pass: the markup is
// matched as the writers write it, byte by byte, and anything else stops
// the reading, which the single-pass reader then does again from the start.
//
// Why the results agree with the single pass: in the plain form every
// element is one the single pass reads for what it is (no element that it
// skips, no text that it keeps beside a type element), every text arrives
// in one piece in place or decoded from the five named references, member
// names hold no white space (so the rereading of names changes nothing),
// and every scalar text is one whose conversion cannot fail. The
// conversions themselves are the single pass's own (ScalarText.h), but for
// integers, read here from their digits alone, and doubles, read by
// std::from_chars, which rounds correctly as strtod does.
#include "xmlrpc/encoding/PlainFormReader.h"

#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/TreeBudget.h"
#include "xmlrpc/encoding/XMLTokenizer.h"
#include "xmlrpc/value/ValueBuilding.h"

namespace Orv_Net_XMLRPC {

namespace {

class PlainReader {
 public:
  PlainReader(const char* text, const XMLRPCTextSettings& settings)
      : m_p(text),
        m_end(text + std::strlen(text)),
        m_extensions(settings.extensions),
        m_budget(settings.treeMemoryLimit) {
    // A leading byte-order mark, skipped as the XML reader skips it.
    if (static_cast<unsigned char>(m_p[0]) == 0xEF && static_cast<unsigned char>(m_p[1]) == 0xBB &&
        static_cast<unsigned char>(m_p[2]) == 0xBF) {
      m_p += 3;
    }
  }

  // A value text: declarations, one type element, white space.
  bool Document(XMLRPCValue& value) {
    return Prologue() && ReadValue(value, false) && (SkipSpace(), *m_p == '\0');
  }

  // A response document holding one param's value or a fault's value.
  bool Response(ResponseValues& values) {
    if (!Prologue() || !Lit("<methodResponse>")) {
      return false;
    }
    SkipSpace();
    if (Lit("<params>")) {
      SkipSpace();
      if (!Lit("<param>") || (SkipSpace(), !Lit("<value>")) || !ReadValue(values.value, true)) {
        return false;
      }
      SkipSpace();
      if (!Lit("</param>") || (SkipSpace(), !Lit("</params>"))) {
        return false;
      }
      values.hasParams = values.hasValue = true;
    } else if (Lit("<fault>")) {
      SkipSpace();
      // The struct inside <value>, or as some servers send it, bare.
      if (Lit("<value>")) {
        if (!ReadValue(values.fault, true)) {
          return false;
        }
      } else if (std::strncmp(m_p, "<struct>", 8) != 0 || !ReadValue(values.fault, false)) {
        return false;
      }
      SkipSpace();
      if (!Lit("</fault>")) {
        return false;
      }
      values.hasFault = true;
    } else {
      return false;
    }
    SkipSpace();
    if (!Lit("</methodResponse>")) {
      return false;
    }
    SkipSpace();
    values.hasMethodResponse = true;
    return *m_p == '\0';
  }

 private:
  // An open struct or array; inSlot: it stands inside a <value> element.
  struct Open {
    StructValue* members;
    ArrayValue* elements;
    bool inSlot;
  };

  void SkipSpace() {
    while (xmlchars::Is(*m_p, xmlchars::kSpace)) {
      ++m_p;
    }
  }

  // Moves past literal when the text goes on with it. Its length is known
  // here, so that the comparison is a load or two.
  template <std::size_t N>
  bool Lit(const char (&literal)[N]) {
    if (static_cast<std::size_t>(m_end - m_p) < N - 1 || std::memcmp(m_p, literal, N - 1) != 0) {
      return false;
    }
    m_p += N - 1;
    return true;
  }

  // White space and declarations (or processing instructions) before the
  // top-level element, which must follow.
  bool Prologue() {
    for (;;) {
      SkipSpace();
      if (m_p[0] != '<' || m_p[1] != '?') {
        return m_p[0] == '<';
      }
      m_p += 2;
      while (!(m_p[0] == '?' && m_p[1] == '>')) {
        if (*m_p == '\0') {
          return false;
        }
        ++m_p;
      }
      m_p += 2;
    }
  }

  // Reads the value that root is to hold: its type element, or with inSlot
  // the content of a <value> element and its end tag. Structs and arrays
  // are walked with the stack of open ones, not by recursion.
  bool ReadValue(XMLRPCValue& root, bool inSlot) {
    if (!m_budget.Take(kValueCost)) {
      return false;
    }
    XMLRPCValue* target = &root;
    for (;;) {
      bool opened = false;
      if (!ReadOne(*target, inSlot, opened)) {
        return false;
      }
      if (!opened && !EndValue(inSlot)) {
        return false;
      }
      // The next value to read, past the ends of the structs and arrays
      // that close here.
      for (;;) {
        if (m_depth == 0) {
          return true;
        }
        Open& top = m_open[m_depth - 1];
        SkipSpace();
        if (top.members != nullptr) {
          if (Lit("</struct>")) {
            --m_depth;
            if (!EndValue(top.inSlot)) {
              return false;
            }
            continue;
          }
          if (!Lit("<member>") || (SkipSpace(), !Lit("<name>"))) {
            return false;
          }
          const char* const name = m_p;
          while (xmlchars::Is(*m_p, xmlchars::kPlain)) {
            ++m_p;
          }
          const std::string_view nameText(name, static_cast<std::size_t>(m_p - name));
          if (!Lit("</name>") || (SkipSpace(), !Lit("<value>")) ||
              !m_budget.Take(kMemberCost + kValueCost + nameText.size())) {
            return false;
          }
          // A repeated name's value takes the place of the one before: the
          // last wins.
          target = &top.members->m_members.Put(std::string(nameText));
        } else {
          if (Lit("</data>")) {
            SkipSpace();
            if (!Lit("</array>")) {
              return false;
            }
            --m_depth;
            if (!EndValue(top.inSlot)) {
              return false;
            }
            continue;
          }
          if (!Lit("<value>") || !m_budget.Take(kValueCost)) {
            return false;
          }
          target = &top.elements->m_elements.emplace_back();
        }
        inSlot = true;
        break;
      }
    }
  }

  // After a value: the end of its <value> element, and of the member that
  // holds it.
  bool EndValue(bool inSlot) {
    if (inSlot) {
      SkipSpace();
      if (!Lit("</value>")) {
        return false;
      }
    }
    if (m_depth > 0 && m_open[m_depth - 1].members != nullptr) {
      SkipSpace();
      return Lit("</member>");
    }
    return true;
  }

  // One value into target, which is empty. A scalar is read whole (an
  // untyped one with the end of its <value>, which then counts as not
  // inSlot for EndValue); a struct or an array is opened.
  bool ReadOne(XMLRPCValue& target, bool& inSlot, bool& opened) {
    if (inSlot) {
      const char* const content = m_p;
      SkipSpace();
      if (m_p[0] != '<' || m_p[1] == '/') {
        m_p = content;
        inSlot = false;
        return Untyped(target);
      }
    }
    if (*m_p != '<') {
      return false;
    }
    // The type element, by its first letter, then its whole start tag.
    switch (m_p[1]) {
      case 'i':
        if (Lit("<int>")) {
          return Integer(target, false);
        }
        return Lit("<i4>") && Integer(target, true);
      case 's':
        if (Lit("<string>")) {
          return String(target);
        }
        return Lit("<struct>") && OpenStruct(target, inSlot, opened);
      case 'd':
        if (Lit("<double>")) {
          return Double(target);
        }
        return Lit("<dateTime.iso8601>") && DateTimeNameReads() && DateTime(target);
      case 'b':
        if (Lit("<boolean>")) {
          return Boolean(target);
        }
        return Lit("<base64>") && Binary(target);
      case 'a':
        return Lit("<array>") && OpenArray(target, inSlot, opened);
      default:
        return false;
    }
  }

  bool OpenStruct(XMLRPCValue& target, bool inSlot, bool& opened) {
    if (m_depth == XMLRPCValue::kMaxReadDepth || !m_budget.Take(kHeapKindCost)) {
      return false;
    }
    auto kind = std::make_unique<StructValue>();
    m_open[m_depth++] = {kind.get(), nullptr, inSlot};
    ValueAccess::Set(target, std::move(kind));
    opened = true;
    return true;
  }

  bool OpenArray(XMLRPCValue& target, bool inSlot, bool& opened) {
    SkipSpace();
    if (m_depth == XMLRPCValue::kMaxReadDepth || !Lit("<data>") || !m_budget.Take(kHeapKindCost)) {
      return false;
    }
    auto kind = std::make_unique<ArrayValue>();
    m_open[m_depth++] = {nullptr, kind.get(), inSlot};
    ValueAccess::Set(target, std::move(kind));
    opened = true;
    return true;
  }

  // The name is matched as the single pass matches it: lower-cased by the
  // C library, then compared with each character upper-cased by the
  // global C++ locale. Only its 'T' depends on the locales.
  bool DateTimeNameReads() {
    if (!m_dateTimeChecked) {
      const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
      m_dateTimeReads = std::tolower(static_cast<unsigned char>('T')) == 't' &&
                        ctype.toupper('T') == ctype.toupper('t');
      m_dateTimeChecked = true;
    }
    return m_dateTimeReads;
  }

  // An <int>, or an <i4> when i4 is set.
  // The run of decimal digits at p, which p moves past: how many there
  // are, and in value the number that the first 19 of them make (which fit
  // 64 bits). Eight at a time where the text has eight more bytes.
  std::size_t Digits(const char*& p, std::uint64_t& value) const {
    const char* const start = p;
    std::uint64_t number = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (m_end - p >= 8 && p - start <= 11) {
      std::uint64_t eight;
      std::memcpy(&eight, p, sizeof eight);
      // Each byte '0' to '9': its high half 3, and adding 6 leaves it 3.
      constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ULL;
      if (((eight & kHighHalves) | (((eight + 0x0606060606060606ULL) & kHighHalves) >> 4)) !=
          0x3333333333333333ULL) {
        break;
      }
      // The first character is the lowest byte: pairs, then fours, then
      // all eight, each step a multiply and a shift.
      eight -= 0x3030303030303030ULL;
      eight = (eight * 10 + (eight >> 8)) & 0x00FF00FF00FF00FFULL;
      eight = (eight * 100 + (eight >> 16)) & 0x0000FFFF0000FFFFULL;
      eight = (eight * 10000 + (eight >> 32)) & 0xFFFFFFFFULL;
      number = number * 100000000 + eight;
      p += 8;
    }
#endif
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (p - start < 19) {
        number = number * 10 + static_cast<std::uint64_t>(*p - '0');
      }
    }
    value = number;
    return static_cast<std::size_t>(p - start);
  }

  bool Integer(XMLRPCValue& target, bool i4) {
    const char* p = m_p;
    const bool negative = *p == '-';
    if (negative) {
      ++p;
    }
    std::uint64_t magnitude = 0;
    const std::size_t count = Digits(p, magnitude);
    // Up to 18 digits no 64-bit integer overflows.
    if (count == 0 || count > 18) {
      return false;
    }
    m_p = p;
    if (!(i4 ? Lit("</i4>") : Lit("</int>"))) {
      return false;
    }
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value >= INT32_MIN && value <= INT32_MAX) {
      building::SetInt(target, static_cast<int>(value));
      return true;
    }
    if (!m_extensions) {
      return false;  // beyond 32 bits an error, which the single pass forms
    }
    building::SetInt64(target, value);
    return true;
  }

  bool Boolean(XMLRPCValue& target) {
    if ((*m_p != '0' && *m_p != '1') || m_p[1] != '<') {
      return false;
    }
    const bool value = *m_p == '1';
    ++m_p;
    if (!Lit("</boolean>")) {
      return false;
    }
    building::SetBoolean(target, value);
    return true;
  }

  // A double's digits, with an optional '-' and decimals. A number of at
  // most 2^53 in its digits and at most 22 decimals is that integer over a
  // power of ten, both exact doubles, and one division rounds correctly as
  // strtod rounds; any other goes through std::from_chars, which also
  // rounds correctly.
  bool Double(XMLRPCValue& target) {
    const char* const begin = m_p;
    const char* p = begin;
    const bool negative = *p == '-';
    if (negative) {
      ++p;
    }
    std::uint64_t whole = 0;
    const std::size_t wholeDigits = Digits(p, whole);
    if (wholeDigits == 0) {
      return false;
    }
    std::uint64_t fraction = 0;
    std::size_t decimals = 0;
    if (*p == '.') {
      ++p;
      decimals = Digits(p, fraction);
      if (decimals == 0) {
        return false;
      }
    }
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
    double value = 0.0;
    if (wholeDigits + decimals <= 19 && decimals <= 22) {
      std::uint64_t scale = 1;
      for (std::size_t i = 0; i < decimals; ++i) {
        scale *= 10;
      }
      const std::uint64_t digits = whole * scale + fraction;  // below 10^19
      if (digits <= kExact) {
        value = static_cast<double>(digits) / kPowersOfTen[decimals];
        if (negative) {
          value = -value;
        }
      } else if (!FromChars(begin, p, value)) {
        return false;
      }
    } else if (!FromChars(begin, p, value)) {
      return false;
    }
    m_p = p;
    if (!Lit("</double>")) {
      return false;
    }
    building::SetDouble(target, value);
    return true;
  }

  // Beyond the doubles' range false: left to strtod's reading.
  static bool FromChars(const char* begin, const char* end, double& value) {
    const std::from_chars_result read = std::from_chars(begin, end, value);
    return read.ec == std::errc() && read.ptr == end;
  }

  // The characters of the written forms up to the end tag, and those of a
  // fraction and a zone after them, which most texts do not have;
  // DateTimeFromWrittenText checks their order.
  bool DateTime(XMLRPCValue& target) {
    const char* p = m_p;
    while ((*p >= '0' && *p <= '9') || *p == 'T' || *p == ':') {
      ++p;
    }
    if (*p != '<') {
      while ((*p >= '0' && *p <= '9') || *p == ':' || *p == '.' || *p == 'Z' || *p == '+' ||
             *p == '-') {
        ++p;
      }
    }
    struct tm value;
    std::string_view suffix;
    if (!DateTimeFromWrittenText(std::string_view(m_p, static_cast<std::size_t>(p - m_p)), value,
                                 suffix)) {
      return false;
    }
    m_p = p;
    if (!Lit("</dateTime.iso8601>") || !m_budget.Take(kHeapKindCost)) {
      return false;
    }
    building::SetDateTime(target, value, suffix);
    return true;
  }

  bool Binary(XMLRPCValue& target) {
    const char* p = m_p;
    while (xmlchars::Is(*p, xmlchars::kPlain)) {
      ++p;
    }
    const std::string_view text(m_p, static_cast<std::size_t>(p - m_p));
    m_p = p;
    if (!Lit("</base64>")) {
      return false;
    }
    std::unique_ptr<BinaryValue> kind = BinaryValue::Make();
    BinaryFromText(text, kind->m_value);
    if (!m_budget.Take(kHeapKindCost + kind->m_value.size())) {
      return false;
    }
    ValueAccess::Set(target, std::move(kind));
    return true;
  }

  // A <string>'s text, as it stands but for the five named references.
  bool String(XMLRPCValue& target) {
    std::unique_ptr<StringValue> kind = StringValue::Make();
    if (!VerbatimText(kind->m_value) || !Lit("</string>") ||
        !m_budget.Take(kHeapKindCost + kind->m_value.size())) {
      return false;
    }
    ValueAccess::Set(target, std::move(kind));
    return true;
  }

  // The text of a <value> without a type element: a string, white space
  // alone included; the empty text is left to the single pass.
  bool Untyped(XMLRPCValue& target) {
    std::unique_ptr<StringValue> kind = StringValue::Make();
    if (!VerbatimText(kind->m_value) || kind->m_value.empty() || !Lit("</value>") ||
        !m_budget.Take(kHeapKindCost + kind->m_value.size())) {
      return false;
    }
    ValueAccess::Set(target, std::move(kind));
    return true;
  }

  // Verbatim text up to the next '<'; false at a carriage return, another
  // reference or the end of the text.
  bool VerbatimText(std::string& text) {
    const char* p = m_p;
    while (xmlchars::Is(*p, xmlchars::kVerbatim)) {
      ++p;
    }
    if (*p == '<') {
      text.assign(m_p, p);
      m_p = p;
      return true;
    }
    text.assign(m_p, p);
    for (;;) {
      if (*p == '<') {
        m_p = p;
        return true;
      }
      if (*p != '&') {
        return false;  // a carriage return or the end
      }
      char decoded;
      std::size_t length;
      if (p[1] == 'a' && p[2] == 'm' && p[3] == 'p' && p[4] == ';') {
        decoded = '&';
        length = 5;
      } else if (p[1] == 'l' && p[2] == 't' && p[3] == ';') {
        decoded = '<';
        length = 4;
      } else if (p[1] == 'g' && p[2] == 't' && p[3] == ';') {
        decoded = '>';
        length = 4;
      } else if (p[1] == 'q' && p[2] == 'u' && p[3] == 'o' && p[4] == 't' && p[5] == ';') {
        decoded = '"';
        length = 6;
      } else if (p[1] == 'a' && p[2] == 'p' && p[3] == 'o' && p[4] == 's' && p[5] == ';') {
        decoded = '\'';
        length = 6;
      } else {
        return false;
      }
      text += decoded;
      p += length;
      const char* const run = p;
      while (xmlchars::Is(*p, xmlchars::kVerbatim)) {
        ++p;
      }
      text.append(run, p);
    }
  }

  const char* m_p;
  const char* const m_end;  // the text's NUL
  const bool m_extensions;
  TreeBudget m_budget;  // what the value may still take: past it, the builder raises
  bool m_dateTimeChecked = false;
  bool m_dateTimeReads = false;
  std::size_t m_depth = 0;
  Open m_open[XMLRPCValue::kMaxReadDepth];
};

}  // namespace

bool ReadPlainValue(XMLRPCValue& target, const char* text, const XMLRPCTextSettings& settings) {
  if (text == nullptr) {
    return false;
  }
  XMLRPCValue value;
  PlainReader reader(text, settings);
  if (!reader.Document(value)) {
    return false;
  }
  target = std::move(value);
  return true;
}

bool ReadPlainResponse(const char* text, ResponseValues& values,
                       const XMLRPCTextSettings& settings) {
  if (text == nullptr) {
    return false;
  }
  ResponseValues read;
  PlainReader reader(text, settings);
  if (!reader.Response(read)) {
    return false;
  }
  values = std::move(read);
  return true;
}

}  // namespace Orv_Net_XMLRPC
