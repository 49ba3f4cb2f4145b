#include "xmlrpc/XMLRPCValue.h"

#include <cstring>
#include <utility>

#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "platform/CException.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC {

namespace msg = orvan::msg;

namespace {

// The held kind as class Kind, or raise message id. The Type tells, as it
// does for the queries.
template <typename Kind>
Kind& Require(XMLRPCValue& value, unsigned int id) {
  Kind* held = ValueAccess::As<Kind>(value);
  if (held == nullptr) {
    ValueAccess::Raise(id);
  }
  return *held;
}

template <typename Kind>
const Kind& Require(const XMLRPCValue& value, unsigned int id) {
  const Kind* held = ValueAccess::As<Kind>(value);
  if (held == nullptr) {
    ValueAccess::Raise(id);
  }
  return *held;
}

}  // namespace

void XMLRPCValue::ThrowExceptionFromResID(unsigned int id) {
  orvan::ThrowMessage(id);
}

XMLRPCValue::XMLRPCValue() : m_type(TypeEmpty) {
}

// Each constructor makes its kind and lets ValueAccess::Replace set the
// Type from it.
XMLRPCValue::XMLRPCValue(int value) : m_type(TypeEmpty) {
  ValueAccess::Replace(*this, std::make_unique<IntValue>(value));
}

XMLRPCValue::XMLRPCValue(bool value) : m_type(TypeEmpty) {
  ValueAccess::Replace(*this, std::make_unique<BooleanValue>(value));
}

XMLRPCValue::XMLRPCValue(const char* text) : m_type(TypeEmpty) {
  auto kind = std::make_unique<StringValue>();
  if (text != nullptr) {
    kind->FromXML(text);
  }
  ValueAccess::Replace(*this, std::move(kind));
}

XMLRPCValue::XMLRPCValue(double value) : m_type(TypeEmpty) {
  ValueAccess::Replace(*this, std::make_unique<DoubleValue>(value));
}

XMLRPCValue::XMLRPCValue(const struct tm& value) : m_type(TypeEmpty) {
  ValueAccess::Replace(*this, std::make_unique<DateTimeValue>(value));
}

XMLRPCValue::XMLRPCValue(const unsigned char* data, int length) : m_type(TypeEmpty) {
  // Checked before anything is sized or read: a negative length taken as a
  // size would ask for nearly the whole address space.
  if (length < 0) {
    AfxThrowMemoryException();
  }
  if (data == nullptr && length > 0) {
    AfxThrowOleException(orvplatform::E_INVALIDARG);
  }
  std::vector<unsigned char> bytes;
  if (length > 0) {
    bytes.assign(data, data + length);
  }
  ValueAccess::Replace(*this, std::make_unique<BinaryValue>(std::move(bytes)));
}

XMLRPCValue::XMLRPCValue(const std::vector<unsigned char>& bytes) : m_type(TypeEmpty) {
  ValueAccess::Replace(*this, std::make_unique<BinaryValue>(bytes));
}

XMLRPCValue::XMLRPCValue(const XMLRPCValue& other) : m_type(TypeEmpty) {
  if (other.m_pValue) {
    ValueAccess::Replace(*this, std::unique_ptr<ValueBase>(other.m_pValue->Clone()));
  }
}

XMLRPCValue::XMLRPCValue(XMLRPCValue&& other) noexcept : m_type(TypeEmpty) {
  ValueAccess::Replace(*this, ValueAccess::Take(other));
}

XMLRPCValue& XMLRPCValue::operator=(const XMLRPCValue& other) {
  if (&other == this) {
    return *this;
  }
  // other may live inside this value: copy its kind before the kind held
  // here is released.
  std::unique_ptr<ValueBase> copy;
  if (other.m_pValue) {
    copy.reset(other.m_pValue->Clone());
  }
  ValueAccess::Replace(*this, std::move(copy));
  return *this;
}

XMLRPCValue& XMLRPCValue::operator=(XMLRPCValue&& other) noexcept {
  if (&other == this) {
    return *this;
  }
  // As above: take other's kind out first, since releasing ours may
  // destroy other.
  std::unique_ptr<ValueBase> taken = ValueAccess::Take(other);
  ValueAccess::Replace(*this, std::move(taken));
  return *this;
}

XMLRPCValue& XMLRPCValue::operator=(const std::vector<unsigned char>& bytes) {
  auto copy = std::make_unique<BinaryValue>(bytes);
  ValueAccess::Replace(*this, std::move(copy));
  return *this;
}

XMLRPCValue::~XMLRPCValue() = default;

XMLRPCValue::Type XMLRPCValue::GetType() const {
  return m_type;
}

bool XMLRPCValue::IsInt() const {
  return m_type == TypeInt;
}
bool XMLRPCValue::IsBoolean() const {
  return m_type == TypeBoolean;
}
bool XMLRPCValue::IsString() const {
  return m_type == TypeString;
}
bool XMLRPCValue::IsDouble() const {
  return m_type == TypeDouble;
}
bool XMLRPCValue::IsDateTime() const {
  return m_type == TypeDateTime;
}
bool XMLRPCValue::IsBinary() const {
  return m_type == TypeBinary;
}
bool XMLRPCValue::IsStruct() const {
  return m_type == TypeStruct;
}
bool XMLRPCValue::IsArray() const {
  return m_type == TypeArray;
}
bool XMLRPCValue::IsEmpty() const {
  return m_type == TypeEmpty;
}

XMLRPCValue::operator int&() {
  return Require<IntValue>(*this, msg::kNotInt).m_value;
}

XMLRPCValue::operator bool&() {
  return Require<BooleanValue>(*this, msg::kNotBoolean).m_value;
}

XMLRPCValue::operator double&() {
  return Require<DoubleValue>(*this, msg::kNotDouble).m_value;
}

XMLRPCValue::operator struct tm &() {
  return Require<DateTimeValue>(*this, msg::kNotDateTime).m_value;
}

XMLRPCValue::operator std::string&() {
  return Require<StringValue>(*this, msg::kNotString).m_value;
}

XMLRPCValue::operator std::vector<unsigned char>&() {
  return Require<BinaryValue>(*this, msg::kNotBinary).m_value;
}

XMLRPCValue::operator std::wstring() const {
  return orvan::ToWide(Require<StringValue>(*this, msg::kNotString).m_value, orvplatform::CP_ACP);
}

bool XMLRPCValue::operator==(int value) const {
  return Require<IntValue>(*this, msg::kNotInt).m_value == value;
}

bool XMLRPCValue::operator==(bool value) const {
  return Require<BooleanValue>(*this, msg::kNotBoolean).m_value == value;
}

bool XMLRPCValue::operator==(const char* text) const {
  const std::string& held = Require<StringValue>(*this, msg::kNotString).m_value;
  return held == (text == nullptr ? "" : text);
}

bool XMLRPCValue::operator==(double value) const {
  return Require<DoubleValue>(*this, msg::kNotDouble).m_value == value;
}

bool XMLRPCValue::operator==(const struct tm& value) const {
  return DateTimesEqual(Require<DateTimeValue>(*this, msg::kNotDateTime).m_value, value);
}

bool XMLRPCValue::operator==(const XMLRPCValue& other) const {
  return ValuesEqual(*this, other);
}

bool XMLRPCValue::operator!=(const XMLRPCValue& other) const {
  return !ValuesEqual(*this, other);
}

XMLRPCValue& XMLRPCValue::operator[](const char* name) {
  if (!m_pValue) {
    ValueAccess::Replace(*this, std::make_unique<StructValue>());
  }
  auto& members = Require<StructValue>(*this, msg::kNotStruct).m_members;
  return members.try_emplace(std::string(name == nullptr ? "" : name)).first->second;
}

XMLRPCValue& XMLRPCValue::operator[](unsigned int index) {
  if (!m_pValue) {
    ValueAccess::Replace(*this, std::make_unique<ArrayValue>());
  }
  auto& elements = Require<ArrayValue>(*this, msg::kNotArray).m_elements;
  if (index >= elements.size()) {
    ThrowExceptionFromResID(msg::kIndexOutOfRange);
  }
  return elements[index];
}

XMLRPCValue& XMLRPCValue::operator[](int index) {
  return (*this)[static_cast<unsigned int>(index)];
}

unsigned int XMLRPCValue::Length() const {
  return static_cast<unsigned int>(Require<ArrayValue>(*this, msg::kNotArray).m_elements.size());
}

void XMLRPCValue::AddElement(const XMLRPCValue& element) {
  if (!m_pValue) {
    ValueAccess::Replace(*this, std::make_unique<ArrayValue>());
  }
  auto& elements = Require<ArrayValue>(*this, msg::kNotArray).m_elements;
  // Copied first: element may be this array or live inside it, and the
  // append may move the elements.
  XMLRPCValue copy(element);
  elements.push_back(std::move(copy));
}

}  // namespace Orv_Net_XMLRPC
