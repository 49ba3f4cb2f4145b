// Reading the plain form of XML-RPC text in one tight pass: the markup is
// matched as the writers write it, byte by byte, and anything else stops
// the reading, which the single-pass reader then does again from the start.
//
// Why the results agree with the single pass: in the plain form every
// element is one the single pass reads for what it is (no element that it
// skips, no text that it keeps beside a type element), every text arrives
// in one piece in place or decoded from the five named references, member
// names hold no white space (so the rereading of names changes nothing),
// and every scalar text is one whose conversion cannot fail: the
// builder's own plain scalars (PlainScalars.h).
#include "xmlrpc/encoding/PlainFormReader.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "xmlrpc/encoding/PlainScalars.h"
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
        m_rules(PlainScalarRulesOf(settings)),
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
    XMLRPCValue* members;   // a struct
    XMLRPCValue* elements;  // an array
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
          target = &building::MemberNamed(*top.members, nameText);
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
          target = &building::Element(*top.elements);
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
    if (*m_p == '<' && m_p[1] == 's' && Lit("<struct>")) {
      return OpenStruct(target, inSlot, opened);
    }
    if (*m_p == '<' && m_p[1] == 'a' && Lit("<array>")) {
      return OpenArray(target, inSlot, opened);
    }
    std::size_t cost = 0;
    const char* const past = ReadPlainScalar(m_p, m_end, m_rules, target, cost);
    if (past == nullptr || !m_budget.Take(cost)) {
      return false;
    }
    m_p = past;
    return true;
  }

  bool OpenStruct(XMLRPCValue& target, bool inSlot, bool& opened) {
    if (m_depth == XMLRPCValue::kMaxReadDepth || !m_budget.Take(kHeapKindCost)) {
      return false;
    }
    building::SetStruct(target);
    m_open[m_depth++] = {&target, nullptr, inSlot};
    opened = true;
    return true;
  }

  bool OpenArray(XMLRPCValue& target, bool inSlot, bool& opened) {
    SkipSpace();
    if (m_depth == XMLRPCValue::kMaxReadDepth || !Lit("<data>") || !m_budget.Take(kHeapKindCost)) {
      return false;
    }
    building::SetArray(target);
    m_open[m_depth++] = {nullptr, &target, inSlot};
    opened = true;
    return true;
  }

  // The text of a <value> without a type element: a string, white space
  // alone included; the empty text is left to the single pass.
  bool Untyped(XMLRPCValue& target) {
    std::unique_ptr<StringValue> kind = StringValue::Make();
    const char* const past = ReadPlainText(m_p, m_end, kind->m_value);
    if (past == nullptr || kind->m_value.empty() ||
        !m_budget.Take(kHeapKindCost + kind->m_value.size())) {
      return false;
    }
    m_p = past;
    if (!Lit("</value>")) {
      return false;
    }
    ValueAccess::Set(target, std::move(kind));
    return true;
  }

  const char* m_p;
  const char* const m_end;  // the text's NUL
  const PlainScalarRules m_rules;
  TreeBudget m_budget;  // what the value may still take: past it, the builder raises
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
