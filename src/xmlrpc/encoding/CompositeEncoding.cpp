// The XML-RPC text of structs and arrays, and XMLRPCValue's own ToXML and
// FromXML, which dispatch on the type element's name.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "frame/ErrorReporting.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/ValueReader.h"
#include "xmlrpc/encoding/XMLText.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;
namespace pt = boost::property_tree;

// How many struct and array readers are running on this thread, one inside
// the other. The readers recurse once per level of the value, so this is
// the bound (XMLRPCValue::kMaxReadDepth) that keeps a deep text from
// exhausting the stack; the XML reader's element bound would stop a text a
// little deeper anyway (a value level takes three element levels). Measured
// on x86-64 with GCC 12 (-O2), a value read at the bound takes about 1.2 KiB
// of stack per level, 0.4 MiB in all; under AddressSanitizer about 10 KiB
// per level, 2.6 MiB in all.
thread_local unsigned int t_readDepth = 0;

class ReadDepthGuard {
 public:
  ReadDepthGuard() {
    if (t_readDepth >= XMLRPCValue::kMaxReadDepth) {
      throw pt::xml_parser_error("values nested too deep (more than " +
                                     std::to_string(XMLRPCValue::kMaxReadDepth) + " levels)",
                                 std::string(), 0);
    }
    ++t_readDepth;
  }
  ~ReadDepthGuard() { --t_readDepth; }
  ReadDepthGuard(const ReadDepthGuard&) = delete;
  ReadDepthGuard& operator=(const ReadDepthGuard&) = delete;
};

const XMLTree& ChildAt(const XMLTree& node, const char* path) {
  return node.get_child(XMLTree::path_type(path, '/'));
}

bool IsNamed(const std::string& key, const char* name) {
  const XMLTree::key_compare less;
  const std::string other(name);
  return !less(key, other) && !less(other, key);
}

bool IsMarkupChild(const std::string& key) {
  return key == "<xmlcomment>" || key == "<xmlattr>";
}

// Writes the text of root to out. Structs and arrays are walked with an
// explicit stack of open containers instead of recursion, so a value nested
// to any depth costs heap, never stack. The values' own Type tells
// containers from scalars, which spares a virtual call per value.
void AppendValueText(std::string& out, const ValueBase& root) {
  struct Open {
    const StructValue* s = nullptr;
    StructValue::Members::const_iterator member;
    const ArrayValue* a = nullptr;
    std::size_t index = 0;
    bool inValue = false;  // a <value> of this container waits for its end tag
  };
  std::vector<Open> stack;
  auto begin = [&out, &stack](const ValueBase* kind, XMLRPCValue::Type type) {
    if (kind == nullptr) {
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
    begin(ValueAccess::Kind(*next), next->GetType());  // may grow the stack: top is not used after this
  }
}

// The kind that a lower-cased type element name stands for, or null.
std::unique_ptr<ValueBase> MakeKind(const std::string& name) {
  if (name == "int" || name == "i4") {
    return std::make_unique<IntValue>();
  }
  if (name == "boolean") {
    return std::make_unique<BooleanValue>();
  }
  if (name == "string") {
    return std::make_unique<StringValue>();
  }
  if (name == "double") {
    return std::make_unique<DoubleValue>();
  }
  if (name == "datetime.iso8601") {
    return std::make_unique<DateTimeValue>();
  }
  if (name == "base64") {
    return std::make_unique<BinaryValue>();
  }
  if (name == "struct") {
    return std::make_unique<StructValue>();
  }
  if (name == "array") {
    return std::make_unique<ArrayValue>();
  }
  return nullptr;
}

}  // namespace

void ReadValueByReparsing(XMLRPCValue& target, const char* text) {
  std::string name;
  try {
    const XMLTree tree = ParseXMLText(text);
    if (tree.empty()) {
      // Nothing names a type: no declaration-only text reads as a value.
      orvan::ThrowMessage(msg::kUnknownValueType);
    }
    name = tree.front().first;
  } catch (const pt::ptree_error& error) {
    orvan::ThrowMessage(msg::kValueReadFailed,
                        {orvan::ToWide(error.what(), orvplatform::CP_ACP)});
  }
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::unique_ptr<ValueBase> kind = MakeKind(name);
  if (!kind) {
    orvan::ThrowMessage(msg::kUnknownValueType);
  }
  // The kind reads the whole text again and finds its own element.
  kind->FromXML(text);
  ValueAccess::Replace(target, std::move(kind));
}

void ReadValueElement(XMLRPCValue& target, const XMLTree& valueNode) {
  bool hasElement = false;
  bool hasComment = false;
  for (const auto& child : valueNode) {
    if (child.first == "<xmlcomment>") {
      hasComment = true;
    } else if (!IsMarkupChild(child.first)) {
      hasElement = true;
      break;
    }
  }
  if (!hasElement) {
    if (!valueNode.data().empty()) {
      // No type element: the text is a string.
      ValueAccess::Replace(target, std::make_unique<StringValue>(valueNode.data()));
      return;
    }
    if (!hasComment) {
      return;  // <value></value>: the empty value
    }
  }
  const std::string content = WriteXMLSubtree(valueNode);
  ReadValueByReparsing(target, content.c_str());
}

void StructValue::AppendXML(std::string& out) const {
  AppendValueText(out, *this);
}

void StructValue::FromXML(const char* text) {
  try {
    const ReadDepthGuard depth;
    const XMLTree tree = ParseXMLText(text);
    for (const auto& child : ChildAt(tree, "struct")) {
      if (!IsNamed(child.first, "member")) {
        continue;
      }
      std::string name = ChildAt(child.second, "name").data();
      XMLRPCValue value;
      ReadValueElement(value, ChildAt(child.second, "value"));
      // emplace keeps the member already there: the first name wins.
      m_members.emplace(std::move(name), std::move(value));
    }
  } catch (const pt::ptree_error& error) {
    orvan::ThrowMessage(msg::kStructReadFailed, {std::string(error.what())});
  }
}

void ArrayValue::AppendXML(std::string& out) const {
  AppendValueText(out, *this);
}

void ArrayValue::FromXML(const char* text) {
  try {
    const ReadDepthGuard depth;
    const XMLTree tree = ParseXMLText(text);
    for (const auto& child : ChildAt(tree, "array/data")) {
      if (!IsNamed(child.first, "value")) {
        continue;
      }
      XMLRPCValue element;
      ReadValueElement(element, child.second);
      m_elements.push_back(std::move(element));
    }
  } catch (const pt::ptree_error& error) {
    orvan::ThrowMessage(msg::kArrayReadFailed, {std::string(error.what())});
  }
}

std::string XMLRPCValue::ToXML() const {
  return m_pValue ? m_pValue->ToXML() : std::string();
}

void XMLRPCValue::FromXML(const char* text) {
  // The single pass gives what the reparsing reader gives; it hands the
  // texts whose reading it does not carry to that reader.
  if (!ReadValueOnce(*this, text)) {
    ReadValueByReparsing(*this, text);
  }
}

}  // namespace Orv_Net_XMLRPC
