// The reparsing reader: each kind reads its own type element out of a text
// by the tree, and structs and arrays write each <value> back to text and
// read that again, one level at a time.
#include "xmlrpc/encoding/ReparsingReader.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "xmlrpc/encoding/ElementNames.h"
#include "xmlrpc/encoding/ReaderErrors.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/TreeBudget.h"
#include "xmlrpc/encoding/XMLText.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;
namespace pt = boost::property_tree;

// The bound of the outermost reading running on this thread, which the
// readings of the values inside it charge as they go.
thread_local TreeBudget* t_budget = nullptr;

// Makes the budget of a reading that starts at the top, and leaves that of
// an outer reading in place.
class BudgetScope {
 public:
  explicit BudgetScope(const XMLRPCTextSettings& settings) : m_own(settings.treeMemoryLimit) {
    if (t_budget == nullptr) {
      t_budget = &m_own;
      m_outermost = true;
    }
  }
  ~BudgetScope() {
    if (m_outermost) {
      t_budget = nullptr;
    }
  }
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;

  bool outermost() const { return m_outermost; }

 private:
  TreeBudget m_own;
  bool m_outermost = false;
};

void Charge(std::size_t bytes) {
  if (t_budget != nullptr) {
    t_budget->Charge(bytes);
  }
}

// What a scalar kind that the heap holds takes beyond its value.
std::size_t HeapCost(const ValueBase& kind) {
  switch (kind.GetType()) {
    case XMLRPCValue::TypeString:
      return kHeapKindCost + static_cast<const StringValue&>(kind).m_value.size();
    case XMLRPCValue::TypeBinary:
      return kHeapKindCost + static_cast<const BinaryValue&>(kind).m_value.size();
    case XMLRPCValue::TypeDateTime:
      return kHeapKindCost;
    default:
      return 0;  // a number or flag, held in the value; a composite counts itself
  }
}

[[noreturn]] void RaiseWithDescription(unsigned int id, const pt::ptree_error& error) {
  orvan::ThrowMessage(id, {std::string(error.what())});
}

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
      throw ValuesTooDeep();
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

// The kind that a lower-cased type element name stands for, or null.
std::unique_ptr<ValueBase> MakeKind(const std::string& name) {
  return NewKind(TypeOfLoweredName(name));
}

// The text of an int's element: that of the first <int>, else of the first
// <i4>. Raises 11477 when there is neither, ptree_error as ParseXMLText.
std::string IntElementText(const char* text) {
  const XMLTree tree = ParseXMLText(text);
  const XMLTree* element = FindFirstChild(tree, "int");
  if (element == nullptr) {
    element = FindFirstChild(tree, "i4");
  }
  if (element == nullptr) {
    orvan::ThrowMessage(msg::kIntElementMissing);
  }
  return element->data();
}

// Reads the element of an extension; null for a nil.
std::unique_ptr<ValueBase> ReadExtension(Extension extension, const char* text,
                                         const std::string& name) {
  try {
    switch (extension) {
      case Extension::kNil:
        return nullptr;
      case Extension::kInt:
        return IntegerKind(Int64FromText(GetElementText(text, name.c_str())));
      case Extension::kInt64:
        return std::make_unique<Int64Value>(Int64FromText(GetElementText(text, name.c_str())));
      case Extension::kDouble:
        return std::make_unique<DoubleValue>(DoubleFromText(GetElementText(text, name.c_str())));
      case Extension::kNone:
        break;
    }
  } catch (const pt::ptree_error& error) {
    // The text was read once already: only a stream that fails comes here.
    orvan::ThrowMessage(msg::kValueReadFailed, {orvan::ToWide(error.what(), orvplatform::CP_ACP)});
  }
  orvan::ThrowMessage(msg::kUnknownValueType);
}

// The fields of a date-time's element text, and in suffix what follows
// them.
struct tm ReadDateTime(const char* text, std::string& suffix) {
  try {
    const std::string dateTime = GetElementText(text, "datetime.iso8601");
    std::string_view after;
    const struct tm fields = DateTimeFromText(dateTime, after);
    suffix.assign(after);
    return fields;
  } catch (const pt::ptree_error& error) {
    RaiseWithDescription(msg::kDateTimeReadFailed, error);
  }
}

}  // namespace

void ReadValueByReparsing(XMLRPCValue& target, const char* text,
                          const XMLRPCTextSettings& settings) {
  const BudgetScope budget(settings);
  std::string name;
  try {
    const XMLTree tree = ParseXMLText(text);
    if (tree.empty()) {
      // Nothing names a type: no declaration-only text reads as a value.
      orvan::ThrowMessage(msg::kUnknownValueType);
    }
    name = tree.front().first;
  } catch (const pt::ptree_error& error) {
    orvan::ThrowMessage(msg::kValueReadFailed, {orvan::ToWide(error.what(), orvplatform::CP_ACP)});
  }
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (budget.outermost()) {
    Charge(kValueCost);
  }
  std::unique_ptr<ValueBase> kind = MakeKind(name);
  if (!kind) {
    const Extension extension = settings.extensions ? ExtensionOf(name) : Extension::kNone;
    if (extension == Extension::kNone) {
      orvan::ThrowMessage(msg::kUnknownValueType);
    }
    ValueAccess::Replace(target, ReadExtension(extension, text, name));
    return;
  }
  if (settings.extensions && kind->GetType() == XMLRPCValue::TypeInt) {
    // The int kind's element, whose number beyond 32 bits is a 64-bit
    // integer.
    std::string number;
    try {
      number = IntElementText(text);
    } catch (const pt::ptree_error& error) {
      RaiseWithDescription(msg::kIntReadFailed, error);
    }
    ValueAccess::Replace(target, IntegerKind(Int64FromText(number.c_str())));
    return;
  }
  // The kind reads the whole text again and finds its own element.
  kind->ReadXML(text, settings);
  Charge(HeapCost(*kind));
  ValueAccess::Replace(target, std::move(kind));
}

void ReadValueElement(XMLRPCValue& target, const XMLTree& valueNode,
                      const XMLRPCTextSettings& settings) {
  const BudgetScope budget(settings);
  Charge(kValueCost);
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
      Charge(kHeapKindCost + valueNode.data().size());
      ValueAccess::Replace(target, std::make_unique<StringValue>(valueNode.data()));
      return;
    }
    if (!hasComment) {
      // <value></value>: the empty value, or the empty string as the peers
      // read it.
      if (settings.extensions) {
        Charge(kHeapKindCost);
        ValueAccess::Replace(target, std::make_unique<StringValue>());
      }
      return;
    }
  }
  const std::string content = WriteXMLSubtree(valueNode);
  ReadValueByReparsing(target, content.c_str(), settings);
}

void IntValue::FromXML(const char* text) {
  try {
    std::string number;
    if (IsXMLFragment(text)) {
      number = IntElementText(text);
    } else if (text != nullptr) {
      number = text;
    }
    m_value = IntFromText(number);
  } catch (const pt::ptree_error& error) {
    RaiseWithDescription(msg::kIntReadFailed, error);
  }
}

void BooleanValue::FromXML(const char* text) {
  try {
    m_value = BooleanFromText(GetElementText(text, "boolean"));
  } catch (const pt::ptree_error& error) {
    RaiseWithDescription(msg::kBooleanReadFailed, error);
  }
}

void StringValue::FromXML(const char* text) {
  try {
    m_value = GetElementText(text, "string");
  } catch (const pt::ptree_error& error) {
    RaiseWithDescription(msg::kStringReadFailed, error);
  }
}

void DoubleValue::FromXML(const char* text) {
  try {
    m_value = DoubleFromText(GetElementText(text, "double"));
  } catch (const pt::ptree_error& error) {
    RaiseWithDescription(msg::kDoubleReadFailed, error);
  }
}

void DateTimeValue::FromXML(const char* text) {
  std::string suffix;
  const struct tm fields = ReadDateTime(text, suffix);
  if (!suffix.empty()) {
    orvan::ThrowMessage(msg::kDateTimeTrailingText, {ShownText(suffix)});
  }
  m_value = fields;
}

void DateTimeWithSuffix::FromXML(const char* text) {
  m_value = ReadDateTime(text, m_suffix);
}

void BinaryValue::FromXML(const char* text) {
  try {
    BinaryFromText(GetElementText(text, "base64"), m_value);
  } catch (const pt::ptree_error& error) {
    RaiseWithDescription(msg::kBinaryReadFailed, error);
  }
}

void Int64Value::FromXML(const char* text) {
  // The number of the text's first element: whatever name it has, it was
  // read as this kind's.
  std::string number;
  if (IsXMLFragment(text)) {
    try {
      const XMLTree tree = ParseXMLText(text);
      if (!tree.empty()) {
        number = tree.front().second.data();
      }
    } catch (const pt::ptree_error& error) {
      orvan::ThrowMessage(msg::kValueReadFailed,
                          {orvan::ToWide(error.what(), orvplatform::CP_ACP)});
    }
  } else if (text != nullptr) {
    number = text;
  }
  m_value = Int64FromText(number);
}

void StructValue::ReadXML(const char* text, const XMLRPCTextSettings& settings) {
  try {
    const ReadDepthGuard depth;
    const XMLTree tree = ParseXMLText(text);
    Charge(kHeapKindCost);
    for (const auto& child : ChildAt(tree, "struct")) {
      if (!IsNamed(child.first, "member")) {
        continue;
      }
      std::string name = ChildAt(child.second, "name").data();
      const XMLTree& valueNode = ChildAt(child.second, "value");
      Charge(kMemberCost);
      XMLRPCValue value;
      ReadValueElement(value, valueNode, settings);
      Charge(name.size());
      // A name that comes again takes the member's place: the last wins.
      m_members.Put(std::move(name)) = std::move(value);
    }
  } catch (const pt::ptree_error& error) {
    orvan::ThrowMessage(msg::kStructReadFailed, {std::string(error.what())});
  }
}

void ArrayValue::ReadXML(const char* text, const XMLRPCTextSettings& settings) {
  try {
    const ReadDepthGuard depth;
    const XMLTree tree = ParseXMLText(text);
    Charge(kHeapKindCost);
    for (const auto& child : ChildAt(tree, "array/data")) {
      if (!IsNamed(child.first, "value")) {
        continue;
      }
      XMLRPCValue element;
      ReadValueElement(element, child.second, settings);
      m_elements.push_back(std::move(element));
    }
  } catch (const pt::ptree_error& error) {
    orvan::ThrowMessage(msg::kArrayReadFailed, {std::string(error.what())});
  }
}

}  // namespace Orv_Net_XMLRPC
