// Writing values as XML-RPC text: each kind's type element, and whole
// trees of structs and arrays into one buffer.
#include <string>
#include <vector>

#include "xmlrpc/encoding/ValueWriter.h"

#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/XMLEscaping.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace {

// Writes the text of root to out, an empty member or element as <nil/>
// when nil is set. Structs and arrays are walked with an
// explicit stack of open containers instead of recursion, so a value nested
// to any depth costs heap, never stack. The values' own Type tells
// containers from scalars, which spares a virtual call per value.
void AppendValueText(std::string& out, const ValueBase& root, bool nil) {
  struct Open {
    const StructValue* s = nullptr;
    StructValue::Members::const_iterator member;
    const ArrayValue* a = nullptr;
    std::size_t index = 0;
    bool inValue = false;  // a <value> of this container waits for its end tag
  };
  std::vector<Open> stack;
  auto begin = [&out, &stack, nil](const ValueBase* kind, XMLRPCValue::Type type) {
    if (kind == nullptr) {
      if (nil) {
        out += "<nil/>";
      }
      return;
    }
    if (type == XMLRPCValue::TypeStruct) {
      const auto* s = static_cast<const StructValue*>(kind);
      out += "<struct>";
      Open open;
      open.s = s;
      open.member = s->m_members.begin();
      stack.push_back(open);
    } else if (type == XMLRPCValue::TypeArray) {
      out += "<array><data>";
      Open open;
      open.a = static_cast<const ArrayValue*>(kind);
      stack.push_back(open);
    } else {
      kind->AppendXML(out);
    }
  };
  begin(&root, root.GetType());
  while (!stack.empty()) {
    Open& top = stack.back();
    const XMLRPCValue* next = nullptr;
    if (top.s != nullptr) {
      if (top.inValue) {
        out += "</value></member>";
        top.inValue = false;
      }
      if (top.member == top.s->m_members.end()) {
        out += "</struct>";
        stack.pop_back();
        continue;
      }
      out += "<member><name>";
      AppendEscapedText(out, top.member->first);
      out += "</name><value>";
      next = &top.member->second;
      ++top.member;
    } else {
      if (top.inValue) {
        out += "</value>";
        top.inValue = false;
      }
      if (top.index == top.a->m_elements.size()) {
        out += "</data></array>";
        stack.pop_back();
        continue;
      }
      out += "<value>";
      next = &top.a->m_elements[top.index];
      ++top.index;
    }
    top.inValue = true;
    begin(ValueAccess::Kind(*next),
          next->GetType());  // may grow the stack: top is not used after this
  }
}

}  // namespace

void IntValue::AppendXML(std::string& out) const {
  out += "<int>";
  AppendIntText(out, m_value);
  out += "</int>";
}

void Int64Value::AppendXML(std::string& out) const {
  out += "<i8>";
  AppendInt64Text(out, m_value);
  out += "</i8>";
}

void BooleanValue::AppendXML(std::string& out) const {
  out += m_value ? "<boolean>1</boolean>" : "<boolean>0</boolean>";
}

void StringValue::AppendXML(std::string& out) const {
  out += "<string>";
  AppendEscapedText(out, m_value);
  out += "</string>";
}

void DoubleValue::AppendXML(std::string& out) const {
  out += "<double>";
  AppendDoubleText(out, m_value);
  out += "</double>";
}

void DateTimeValue::AppendXML(std::string& out) const {
  out += "<dateTime.iso8601>";
  AppendDateTimeText(out, m_value);
  out += "</dateTime.iso8601>";
}

void BinaryValue::AppendXML(std::string& out) const {
  out += "<base64>";
  AppendBase64Text(out, m_value);
  out += "</base64>";
}

void StructValue::AppendXML(std::string& out) const {
  AppendValueText(out, *this, false);
}

void ArrayValue::AppendXML(std::string& out) const {
  AppendValueText(out, *this, false);
}

void AppendValueXML(std::string& out, const XMLRPCValue& value,
                    const XMLRPCTextSettings& settings) {
  const ValueBase* kind = ValueAccess::Kind(value);
  if (kind == nullptr) {
    if (settings.extensions) {
      out += "<nil/>";
    }
    return;
  }
  const XMLRPCValue::Type type = value.GetType();
  if (type == XMLRPCValue::TypeStruct || type == XMLRPCValue::TypeArray) {
    AppendValueText(out, *kind, settings.extensions);
  } else {
    kind->AppendXML(out);
  }
}

}  // namespace Orv_Net_XMLRPC
