// Writing values as XML-RPC text: each kind's type element, and whole
// trees of structs and arrays into one buffer.
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "xmlrpc/encoding/ValueWriter.h"

#include "frame/MessageIds.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/XMLEscaping.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace {

// A piece of fixed markup around a value, held in a buffer of a fixed
// size, so that it is copied in a few moves of the whole buffer.
struct Markup {
  static constexpr std::size_t kRoom = 24;  // "</value></member>" is the longest
  template <std::size_t N>
  constexpr Markup(const char (&literal)[N]) : text(), size(N - 1) {
    static_assert(N <= kRoom, "markup fits its buffer");
    for (std::size_t i = 0; i + 1 < N; ++i) {
      text[i] = literal[i];
    }
  }
  char text[kRoom];
  std::size_t size;
};

constexpr Markup kNoMarkup = "";
constexpr Markup kElementOpen = "<value>";
constexpr Markup kElementClose = "</value>";
constexpr Markup kMemberValueOpen = "</name><value>";
constexpr Markup kMemberClose = "</value></member>";

// REQUIRES: at has room for Markup::kRoom characters.
char* Put(char* at, const Markup& markup) {
  std::memcpy(at, markup.text, Markup::kRoom);
  return at + markup.size;
}

// A literal's length is known here, so that its copy is a few moves.
template <std::size_t N>
char* Put(char* at, const char (&literal)[N]) {
  std::memcpy(at, literal, N - 1);
  return at + N - 1;
}

void Append(std::string& out, const char* text, const char* end) {
  out.append(text, static_cast<std::size_t>(end - text));
}

// A struct or array being written, and where its writing stands.
struct Open {
  const StructValue* s = nullptr;
  StructValue::Members::const_iterator member;  // past the one being written
  const ArrayValue* a = nullptr;
  std::size_t index = 0;             // past the one being written
  const Markup* close = &kNoMarkup;  // what follows its end: that of its <value> and member
};

// Where a value being written stands: inside the open containers of stack
// (none when null), in the value itself or the call's parameter param.
struct Place {
  const std::vector<Open>* stack;
  std::size_t param;
};

// The place of the value inside the first count containers, for a message:
// "value" or "params[1]" for the root, then each member's name and each
// element's index.
std::string PathOf(const Place& place, std::size_t count) {
  std::string path =
      place.param == kNotAParam ? "value" : "params[" + std::to_string(place.param) + "]";
  for (std::size_t i = 0; i < count; ++i) {
    const Open& open = (*place.stack)[i];
    path += '[';
    path += open.s != nullptr ? '"' + ShownEscapedText(std::prev(open.member)->first) + '"'
                              : std::to_string(open.index - 1);
    path += ']';
  }
  return path;
}

// The messages of text that XML cannot carry, made out of line, so that the
// writing of each kind stays as small as it was.
//
// The string at place, which XML cannot carry from offset refused on. Its
// text is not quoted: it may be a secret, such as a password passed to a
// login method; its place, the offset and the character say which it is.
[[noreturn]] __attribute__((noinline, cold)) void RaiseStringNotXML(const std::string& text,
                                                                    std::size_t refused,
                                                                    const Place& place) {
  RaiseNotXMLText(orvan::msg::kStringNotXMLCharacter, orvan::msg::kStringNotUTF8, text, refused,
                  PathOf(place, place.stack != nullptr ? place.stack->size() : 0));
}

// The name of the member being written in the innermost container at place.
[[noreturn]] __attribute__((noinline, cold)) void RaiseMemberNameNotXML(const std::string& name,
                                                                        std::size_t refused,
                                                                        const Place& place) {
  const std::string where = PathOf(place, place.stack->size() - 1);
  RaiseNotXMLText(orvan::msg::kMemberNameNotXMLCharacter, orvan::msg::kMemberNameNotUTF8, name,
                  refused, ShownEscapedText(name), &where);
}

// The text of a scalar kind of Type type, between open and close, appended
// to out; a string that XML cannot carry is raised with its place. Numbers,
// flags and dates are written with their markup into one buffer and
// appended at once: an array of ints costs one append per element. Strings
// and bytes are appended in place.
void AppendScalar(std::string& out, const XMLRPCValue& value, const Markup& open,
                  const Markup& close, const Place& place) {
  // The longest markup around a scalar is "<value><dateTime.iso8601>" and
  // "</dateTime.iso8601></value></member>".
  char buffer[kLongestScalarText + 64 + Markup::kRoom];
  char* at = Put(buffer, open);
  switch (value.GetType()) {
    case XMLRPCValue::TypeInt:
      at = Put(at, "<int>");
      at = WriteIntText(at, ValueAccess::Int(value));
      at = Put(at, "</int>");
      break;
    case XMLRPCValue::TypeInt64:
      at = Put(at, "<i8>");
      at = WriteInt64Text(at, ValueAccess::Int64(value));
      at = Put(at, "</i8>");
      break;
    case XMLRPCValue::TypeBoolean:
      at = ValueAccess::Boolean(value) ? Put(at, "<boolean>1</boolean>")
                                       : Put(at, "<boolean>0</boolean>");
      break;
    case XMLRPCValue::TypeDouble:
      at = Put(at, "<double>");
      at = WriteDoubleText(at, ValueAccess::Double(value));
      at = Put(at, "</double>");
      break;
    case XMLRPCValue::TypeDateTime: {
      const auto& dateTime = *ValueAccess::As<DateTimeValue>(value);
      at = Put(at, "<dateTime.iso8601>");
      at = WriteDateTimeText(at, dateTime.m_value);
      const std::string_view suffix = dateTime.Suffix();
      if (!suffix.empty()) {
        // The fraction and zone as they were read or set, which may be
        // longer than the buffer holds.
        dateTime.RequireTimeForFraction();
        Append(out, buffer, at);
        out += suffix;
        at = buffer;
      }
      at = Put(at, "</dateTime.iso8601>");
      break;
    }
    case XMLRPCValue::TypeString: {
      at = Put(at, "<string>");
      Append(out, buffer, at);
      const std::string& text = ValueAccess::As<StringValue>(value)->m_value;
      if (const std::size_t refused = AppendEscapedText(out, text); refused != kWholeText) {
        RaiseStringNotXML(text, refused, place);
      }
      at = Put(buffer, "</string>");
      break;
    }
    case XMLRPCValue::TypeBinary:
      at = Put(at, "<base64>");
      Append(out, buffer, at);
      AppendBase64Text(out, ValueAccess::As<BinaryValue>(value)->m_value);
      at = Put(buffer, "</base64>");
      break;
    default:
      break;
  }
  at = Put(at, close);
  Append(out, buffer, at);
}

// Writes the text of root to out, an empty member or element as <nil/>
// when nil is set. Structs and arrays are walked with an explicit stack of
// open containers instead of recursion, so a value nested to any depth
// costs heap, never stack. A scalar member or element is written whole
// with the markup around it; the values' own Type tells containers from
// scalars, which spares a virtual call per value. A string or member name
// that XML cannot carry is raised with its place in root, which param
// names; the path is made only then.
void AppendValueText(std::string& out, const XMLRPCValue& root, bool nil, std::size_t param) {
  std::vector<Open> stack;
  const Place place{&stack, param};
  // Opens a container, or writes a scalar or an empty value whole.
  auto begin = [&out, &stack, &place, nil](const XMLRPCValue& value, const Markup& open,
                                           const Markup& close) {
    const XMLRPCValue::Type type = value.GetType();
    if (type == XMLRPCValue::TypeEmpty) {
      out.append(open.text, open.size);
      if (nil) {
        out += "<nil/>";
      }
      out.append(close.text, close.size);
      return;
    }
    if (type == XMLRPCValue::TypeStruct) {
      const auto* s = ValueAccess::As<StructValue>(value);
      out.append(open.text, open.size);
      out += "<struct>";
      Open opened;
      opened.s = s;
      opened.member = s->m_members.begin();
      opened.close = &close;
      stack.push_back(opened);
    } else if (type == XMLRPCValue::TypeArray) {
      out.append(open.text, open.size);
      out += "<array><data>";
      Open opened;
      opened.a = ValueAccess::As<ArrayValue>(value);
      opened.close = &close;
      stack.push_back(opened);
    } else {
      AppendScalar(out, value, open, close, place);
    }
  };
  begin(root, kNoMarkup, kNoMarkup);
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.s != nullptr) {
      if (top.member == top.s->m_members.end()) {
        out += "</struct>";
        out.append(top.close->text, top.close->size);
        stack.pop_back();
        continue;
      }
      out += "<member><name>";
      if (const std::size_t refused = AppendEscapedText(out, top.member->first);
          refused != kWholeText) {
        RaiseMemberNameNotXML(top.member->first, refused, place);
      }
      const XMLRPCValue& next = top.member->second;
      ++top.member;
      // May grow the stack: top is not used after this.
      begin(next, kMemberValueOpen, kMemberClose);
    } else {
      if (top.index == top.a->m_elements.size()) {
        out += "</data></array>";
        out.append(top.close->text, top.close->size);
        stack.pop_back();
        continue;
      }
      const XMLRPCValue& next = top.a->m_elements[top.index];
      ++top.index;
      begin(next, kElementOpen, kElementClose);
    }
  }
}

}  // namespace

void AppendValueXML(std::string& out, const XMLRPCValue& value, const XMLRPCTextSettings& settings,
                    std::size_t param) {
  AppendValueText(out, value, settings.extensions, param);
}

}  // namespace Orv_Net_XMLRPC
