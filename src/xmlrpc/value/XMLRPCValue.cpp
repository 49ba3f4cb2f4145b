/*
 * Implements a value that carries a Type tag together with its content, which is either held in
 * place, as for ints and doubles, or kept in a separate kind object, as for strings, structs and
 * arrays. Constructors start from TypeEmpty and fill the value through ValueAccess, so that tag
 * and content change together. Typed reads pass through the Require helpers, which raise a message
 * on a wrong Type instead of converting. Assignment builds the new content first and then swaps it
 * in. Subscripting or appending to an empty value turns it into a struct or array, while the
 * queries leave it alone and raise.
 */
#include "xmlrpc/XMLRPCValue.h"

#include <cstring>
#include <limits>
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
  // As gives null when value holds another kind. Raise has to leave by an exception, because
  // nothing else guards the dereference below.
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

// For the kinds held in place: value, or raise message id unless it holds
// type.
template <typename Value>
Value& Require(Value& value, XMLRPCValue::Type type, unsigned int id) {
  // Value is deduced with its constness, so the mutable conversions and the const As functions
  // share this one check and get back the same reference they passed in.
  if (value.GetType() != type) {
    ValueAccess::Raise(id);
  }
  return value;
}

// Gives the date-time that value holds the suffix; a kind without one is
// replaced by one that keeps it.
void SetSuffix(XMLRPCValue& value, DateTimeValue& held, std::string suffix) {
  // A kind that already has a suffix is changed in place, even to an empty suffix. A plain kind
  // given an empty suffix needs no work.
  if (DateTimeWithSuffix* kept = held.WithSuffix()) {
    kept->m_suffix = std::move(suffix);
  } else if (!suffix.empty()) {
    // The new kind copies held.m_value before Replace runs. The caller must not use held
    // afterwards, since value then has other content.
    ValueAccess::Replace(value, std::make_unique<DateTimeWithSuffix>(held.m_value, suffix));
  }
}

// Gives value, which holds nothing, an int where number fits 32 bits, else
// a 64-bit integer.
void SetInteger(XMLRPCValue& value, std::int64_t number) {
  // Both bounds are included: 2147483647 becomes an int, 2147483648 a 64-bit integer.
  if (number >= INT32_MIN && number <= INT32_MAX) {
    ValueAccess::SetInt(value, static_cast<int>(number));
  } else {
    ValueAccess::SetInt64(value, number);
  }
}

// The same for an unsigned number, which may lie beyond every XML-RPC
// integer.
void SetUnsignedInteger(XMLRPCValue& value, unsigned long long number) {
  constexpr auto kLargest =
      static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  // Tested before the cast below, which could otherwise turn a large number negative.
  // 9223372036854775807 is still accepted; 9223372036854775808 raises the message with the number
  // in its text.
  if (number > kLargest) {
    orvan::ThrowMessage(msg::kUnsignedOutOfRange, {std::to_string(number)});
  }
  SetInteger(value, static_cast<std::int64_t>(number));
}

}  // namespace

void XMLRPCValue::ThrowExceptionFromResID(unsigned int id) {
  orvan::ThrowMessage(id);
}

XMLRPCValue::XMLRPCValue() : m_type(TypeEmpty) {
}

// Each constructor gives its content through ValueAccess, which sets the
// Type with it.
XMLRPCValue::XMLRPCValue(int value) : m_type(TypeEmpty) {
  ValueAccess::SetInt(*this, value);
}

// Keeps the 64-bit kind whatever the size of the number: a std::int64_t of 5 is not narrowed to an
// int, as the constructors that use SetInteger would do.
XMLRPCValue::XMLRPCValue(std::int64_t value) : m_type(TypeEmpty) {
  ValueAccess::SetInt64(*this, value);
}

// A 32-bit unsigned number cannot reach the range error, but it may need the wider kind:
// 3000000000 is stored as a 64-bit integer.
XMLRPCValue::XMLRPCValue(unsigned int value) : m_type(TypeEmpty) {
  SetUnsignedInteger(*this, value);
}

#if __SIZEOF_LONG__ == 8
// With an 8-byte long, std::int64_t is taken to be long, which leaves long long as the signed type
// without a constructor. In the other branch the roles are reversed.
XMLRPCValue::XMLRPCValue(long long value) : m_type(TypeEmpty) {
  SetInteger(*this, value);
}
#else
XMLRPCValue::XMLRPCValue(long value) : m_type(TypeEmpty) {
  SetInteger(*this, value);
}
#endif

XMLRPCValue::XMLRPCValue(unsigned long value) : m_type(TypeEmpty) {
  SetUnsignedInteger(*this, value);
}

XMLRPCValue::XMLRPCValue(unsigned long long value) : m_type(TypeEmpty) {
  SetUnsignedInteger(*this, value);
}

XMLRPCValue::XMLRPCValue(bool value) : m_type(TypeEmpty) {
  ValueAccess::SetBoolean(*this, value);
}

XMLRPCValue::XMLRPCValue(const char* text) : m_type(TypeEmpty) {
  auto kind = std::make_unique<StringValue>();
  // A null pointer gives an empty string, not an empty value: the Type is that of a StringValue
  // either way. Text from a pointer goes through FromXML, while the std::string and string_view
  // constructors hand theirs straight to StringValue.
  if (text != nullptr) {
    kind->FromXML(text);
  }
  ValueAccess::Replace(*this, std::move(kind));
}

XMLRPCValue::XMLRPCValue(const std::string& text) : m_type(TypeEmpty) {
  ValueAccess::Replace(*this, std::make_unique<StringValue>(text));
}

XMLRPCValue::XMLRPCValue(std::string_view text) : m_type(TypeEmpty) {
  ValueAccess::Replace(*this, std::make_unique<StringValue>(std::string(text)));
}

XMLRPCValue::XMLRPCValue(double value) : m_type(TypeEmpty) {
  ValueAccess::SetDouble(*this, value);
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
  // Null data is accepted with length 0 and gives an empty binary value; only a null pointer that
  // claims bytes is refused.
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

// Differs from a default-constructed value, which has TypeEmpty: Members and MemberCount work on
// this result but raise kNotStruct on an empty value.
XMLRPCValue XMLRPCValue::EmptyStruct() {
  XMLRPCValue value;
  ValueAccess::Replace(value, std::make_unique<StructValue>());
  return value;
}

XMLRPCValue XMLRPCValue::EmptyArray() {
  XMLRPCValue value;
  ValueAccess::Replace(value, std::make_unique<ArrayValue>());
  return value;
}

XMLRPCValue::XMLRPCValue(const XMLRPCValue& other) : m_type(TypeEmpty) {
  // A kind object is cloned, so that the two values never share one. Without a kind object the
  // content lies in the value itself and is copied there.
  if (const ValueBase* kind = ValueAccess::Kind(other)) {
    m_content.kind = kind->Clone();
    m_type = other.m_type;
  } else {
    ValueAccess::CopyInPlace(*this, other);
  }
}

// The content and its Type go over as they are, without asking the kind:
// arrays move every element this way when they grow.
XMLRPCValue::XMLRPCValue(XMLRPCValue&& other) noexcept
    : m_content(other.m_content), m_type(other.m_type) {
  // Leaves other empty, so that its destructor does not release the kind that now belongs here.
  // The constructor must stay noexcept, or std::vector would copy the elements on growth instead
  // of moving them.
  other.m_content.kind = nullptr;
  other.m_type = TypeEmpty;
}

XMLRPCValue& XMLRPCValue::operator=(const XMLRPCValue& other) {
  if (&other == this) {
    return *this;
  }
  // other may live inside this value: copy it before what is held here is
  // released.
  XMLRPCValue copy(other);
  // The old content passes into copy and is released when copy goes out of scope. If making the
  // copy throws, this value has not been touched.
  ValueAccess::Swap(*this, copy);
  return *this;
}

XMLRPCValue& XMLRPCValue::operator=(XMLRPCValue&& other) noexcept {
  if (&other == this) {
    return *this;
  }
  // As above: take other's content out first, since releasing ours may
  // destroy other.
  XMLRPCValue taken(std::move(other));
  // In v = std::move(v["a"]), taken first holds the content of member a. The swap puts it into v,
  // and the old struct, with the now empty member, is destroyed on return.
  ValueAccess::Swap(*this, taken);
  return *this;
}

XMLRPCValue& XMLRPCValue::operator=(const std::vector<unsigned char>& bytes) {
  // bytes may be the very vector held here, since AsBytes and the vector conversion hand out
  // references to it. It is therefore copied before Replace.
  auto copy = std::make_unique<BinaryValue>(bytes);
  ValueAccess::Replace(*this, std::move(copy));
  return *this;
}

XMLRPCValue::~XMLRPCValue() {
  // A value that was moved from arrives here as TypeEmpty with a null kind, so the content it gave
  // away is not released a second time.
  ReleaseContent(m_type, m_content.kind);
}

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
bool XMLRPCValue::IsInt64() const {
  return m_type == TypeInt64;
}

// The reference leads into this value, so writing through it changes the number but not the Type.
// It must not be kept past an assignment to the value or its destruction. A 64-bit integer is
// refused even when its number would fit.
XMLRPCValue::operator int&() {
  return ValueAccess::Int(Require(*this, TypeInt, msg::kNotInt));
}

XMLRPCValue::operator bool&() {
  return ValueAccess::Boolean(Require(*this, TypeBoolean, msg::kNotBoolean));
}

XMLRPCValue::operator double&() {
  return ValueAccess::Double(Require(*this, TypeDouble, msg::kNotDouble));
}

// Writing through this reference changes the date and time only; a fraction or zone is kept apart
// in the suffix and stays.
XMLRPCValue::operator struct tm &() {
  return Require<DateTimeValue>(*this, msg::kNotDateTime).m_value;
}

XMLRPCValue::operator std::string&() {
  return Require<StringValue>(*this, msg::kNotString).m_value;
}

XMLRPCValue::operator std::vector<unsigned char>&() {
  return Require<BinaryValue>(*this, msg::kNotBinary).m_value;
}

// Needs a stored 64-bit integer to refer to, so a TypeInt value is refused here although AsInt64
// would widen it.
XMLRPCValue::operator std::int64_t&() {
  return ValueAccess::Int64(Require(*this, TypeInt64, msg::kNotInt64));
}

XMLRPCValue::operator std::wstring() const {
  // The result is a new string decoded with CP_ACP, not a view of the held bytes, so later changes
  // to either do not reach the other.
  return orvan::ToWide(Require<StringValue>(*this, msg::kNotString).m_value, orvplatform::CP_ACP);
}

int XMLRPCValue::AsInt() const {
  return ValueAccess::Int(Require(*this, TypeInt, msg::kNotInt));
}

std::int64_t XMLRPCValue::AsInt64() const {
  // Widening an int loses nothing, so both integer kinds are accepted. AsInt does not go the other
  // way and raises for a 64-bit integer.
  if (m_type == TypeInt) {
    return ValueAccess::Int(*this);
  }
  return ValueAccess::Int64(Require(*this, TypeInt64, msg::kNotInt64));
}

bool XMLRPCValue::AsBool() const {
  return ValueAccess::Boolean(Require(*this, TypeBoolean, msg::kNotBoolean));
}

double XMLRPCValue::AsDouble() const {
  return ValueAccess::Double(Require(*this, TypeDouble, msg::kNotDouble));
}

const std::string& XMLRPCValue::AsString() const {
  return Require<StringValue>(*this, msg::kNotString).m_value;
}

const struct tm& XMLRPCValue::AsDateTime() const {
  return Require<DateTimeValue>(*this, msg::kNotDateTime).m_value;
}

const std::vector<unsigned char>& XMLRPCValue::AsBytes() const {
  return Require<BinaryValue>(*this, msg::kNotBinary).m_value;
}

// Comparing with a plain C++ value raises on a different Type instead of giving false: a string
// value compared with 1 raises kNotInt. Code that does not know the Type must ask for it first.
bool XMLRPCValue::operator==(int value) const {
  return AsInt() == value;
}

bool XMLRPCValue::operator==(bool value) const {
  return AsBool() == value;
}

bool XMLRPCValue::operator==(const char* text) const {
  const std::string& held = Require<StringValue>(*this, msg::kNotString).m_value;
  // A null text counts as the empty string, as it does in the constructor.
  return held == (text == nullptr ? "" : text);
}

bool XMLRPCValue::operator==(double value) const {
  return AsDouble() == value;
}

bool XMLRPCValue::operator==(const struct tm& value) const {
  const auto& held = Require<DateTimeValue>(*this, msg::kNotDateTime);
  // A struct tm is compared as a time without fraction or zone, so a held suffix such as ".5"
  // makes the two unequal even when the date and time agree.
  return held.Suffix().empty() && DateTimesEqual(held.m_value, value);
}

std::string XMLRPCValue::GetTimeZone() const {
  return std::string(Require<DateTimeValue>(*this, msg::kNotDateTime).Zone());
}

void XMLRPCValue::SetTimeZone(const std::string& zone) {
  auto& held = Require<DateTimeValue>(*this, msg::kNotDateTime);
  // The recognised length has to cover the whole argument, so a zone followed by further
  // characters is refused before anything changes.
  if (DateTimeZoneLength(zone) != zone.size()) {
    orvan::ThrowMessage(msg::kTimeZoneInvalid);
  }
  // The suffix is a fraction followed by a zone. Only the fraction is kept: with ".25" and an old
  // zone, the result is ".25" and the new zone. The view leads into held, so the new string is
  // complete before SetSuffix changes anything.
  const std::string_view suffix = held.Suffix();
  SetSuffix(*this, held, std::string(suffix.substr(0, DateTimeFractionLength(suffix))) + zone);
}

std::string XMLRPCValue::GetFractionalSeconds() const {
  return std::string(Require<DateTimeValue>(*this, msg::kNotDateTime).Fraction());
}

void XMLRPCValue::SetFractionalSeconds(const std::string& digits) {
  auto& held = Require<DateTimeValue>(*this, msg::kNotDateTime);
  // The caller passes digits without the point: "250" becomes ".250". Empty digits take the
  // fraction away and leave the zone.
  const std::string fraction = digits.empty() ? std::string() : "." + digits;
  if (DateTimeFractionLength(fraction) != fraction.size()) {
    orvan::ThrowMessage(msg::kFractionInvalid);
  }
  // A fraction needs a time of day to belong to; taking one away is allowed without it. Both
  // checks come before the change, so a refused call leaves the value as it was.
  if (!digits.empty() && !held.HasTimeOfDay()) {
    orvan::ThrowMessage(msg::kFractionWithoutTime);
  }
  SetSuffix(*this, held, fraction + std::string(held.Zone()));
}

bool XMLRPCValue::operator==(std::int64_t value) const {
  return ValueAccess::Int64(Require(*this, TypeInt64, msg::kNotInt64)) == value;
}

bool XMLRPCValue::operator==(const XMLRPCValue& other) const {
  return ValuesEqual(*this, other);
}

bool XMLRPCValue::operator!=(const XMLRPCValue& other) const {
  return !ValuesEqual(*this, other);
}

XMLRPCValue& XMLRPCValue::operator[](const char* name) {
  // Naming a member turns an empty value into a struct, which makes this operator unfit for a mere
  // query. FindMember and HasMember never change the value.
  if (m_type == TypeEmpty) {
    ValueAccess::Replace(*this, std::make_unique<StructValue>());
  }
  return Require<StructValue>(*this, msg::kNotStruct).m_members.Get(name == nullptr ? "" : name);
}

XMLRPCValue& XMLRPCValue::operator[](unsigned int index) {
  // An empty value becomes an array without elements, so index 0 is still out of range and raises,
  // and the value stays an array afterwards. Indexing does not extend an array; AddElement does.
  if (m_type == TypeEmpty) {
    ValueAccess::Replace(*this, std::make_unique<ArrayValue>());
  }
  auto& elements = Require<ArrayValue>(*this, msg::kNotArray).m_elements;
  if (index >= elements.size()) {
    ThrowExceptionFromResID(msg::kIndexOutOfRange);
  }
  return elements[index];
}

// Without this overload a literal 0 would be ambiguous, as it converts equally well to a null
// const char* and to unsigned int. A negative index wraps, -1 to 4294967295, and is then caught by
// the range check.
XMLRPCValue& XMLRPCValue::operator[](int index) {
  return (*this)[static_cast<unsigned int>(index)];
}

unsigned int XMLRPCValue::Length() const {
  return static_cast<unsigned int>(Require<ArrayValue>(*this, msg::kNotArray).m_elements.size());
}

void XMLRPCValue::AddElement(const XMLRPCValue& element) {
  // This happens before element is copied. If an empty value is added to itself, element is
  // already an array by then, and the result is an array holding one empty array.
  if (m_type == TypeEmpty) {
    ValueAccess::Replace(*this, std::make_unique<ArrayValue>());
  }
  auto& elements = Require<ArrayValue>(*this, msg::kNotArray).m_elements;
  // Copied first: element may be this array or live inside it, and the
  // append may move the elements.
  XMLRPCValue copy(element);
  elements.push_back(std::move(copy));
}

namespace {

// An iterator keeps its index in the name order in bytes of its own, so
// that the public header needs no part of the table's type.
static_assert(sizeof(std::size_t) <= sizeof(void*), "an index fits an iterator's bytes");

void StorePosition(unsigned char* bytes, std::size_t index) {
  // Copied bytewise because an unsigned char array need not be aligned for a std::size_t.
  std::memcpy(bytes, &index, sizeof index);
}

std::size_t LoadPosition(const unsigned char* bytes) {
  std::size_t index;
  std::memcpy(&index, bytes, sizeof index);
  return index;
}

const char* NameOrEmpty(const char* name) {
  return name == nullptr ? "" : name;
}

}  // namespace

// Makes and steps the iterators over a struct's members.
class MemberPosition {
 public:
  // An iterator of the kind Iterator at index of members' name order (its
  // size for the end).
  template <typename Iterator>
  static Iterator At(const MemberTable& members, std::size_t index) {
    Iterator iterator;
    iterator.m_table = &members;
    StorePosition(iterator.m_position, index);
    // The end position has no member to point to, and At must not be asked for one.
    if (index < members.size()) {
      iterator.m_member = members.At(index);
    }
    return iterator;
  }

  // Steps iterator to the next member. Members inserted or removed since
  // the last step have moved its own in the order: it is looked up again.
  template <typename Iterator>
  static void Advance(Iterator& iterator) {
    // The public iterator keeps the table as an untyped pointer, which gets its type back here.
    const auto& members = *static_cast<const MemberTable*>(iterator.m_table);
    std::size_t index = LoadPosition(iterator.m_position);
    // The stored index counts only while it still leads to the same member. If an insertion moved
    // that member from 1 to 2, the lookup gives 2 and the step goes to 3. The current member must
    // still be in the table, since IndexOf reads it, and an end iterator must not be stepped.
    if (index >= members.size() || members.At(index) != iterator.m_member) {
      index = members.IndexOf(*iterator.m_member);
    }
    iterator = At<Iterator>(members, index + 1);
  }
};

XMLRPCValue::MemberIterator& XMLRPCValue::MemberIterator::operator++() {
  MemberPosition::Advance(*this);
  return *this;
}

XMLRPCValue::ConstMemberIterator::ConstMemberIterator(const MemberIterator& other)
    : m_member(other.m_member), m_table(other.m_table) {
  // The index goes along with the member, so the const iterator steps on from the same place.
  std::memcpy(m_position, other.m_position, sizeof m_position);
}

XMLRPCValue::ConstMemberIterator& XMLRPCValue::ConstMemberIterator::operator++() {
  MemberPosition::Advance(*this);
  return *this;
}

XMLRPCValue::Range<XMLRPCValue::MemberIterator> XMLRPCValue::Members() {
  const MemberTable& members = Require<StructValue>(*this, msg::kNotStruct).m_members;
  // For a struct without members both positions are index 0, which is the end, so a loop does not
  // start.
  return {MemberPosition::At<MemberIterator>(members, 0),
          MemberPosition::At<MemberIterator>(members, members.size())};
}

XMLRPCValue::Range<XMLRPCValue::ConstMemberIterator> XMLRPCValue::Members() const {
  const MemberTable& members = Require<StructValue>(*this, msg::kNotStruct).m_members;
  return {MemberPosition::At<ConstMemberIterator>(members, 0),
          MemberPosition::At<ConstMemberIterator>(members, members.size())};
}

unsigned int XMLRPCValue::MemberCount() const {
  return static_cast<unsigned int>(Require<StructValue>(*this, msg::kNotStruct).m_members.size());
}

bool XMLRPCValue::HasMember(const char* name) const {
  // Raises kNotStruct when the value is no struct, rather than answering false.
  return FindMember(name) != nullptr;
}

XMLRPCValue* XMLRPCValue::FindMember(const char* name) {
  // Casting const away is sound because this overload runs on a non-const value, whose members are
  // non-const too.
  return const_cast<XMLRPCValue*>(static_cast<const XMLRPCValue&>(*this).FindMember(name));
}

const XMLRPCValue* XMLRPCValue::FindMember(const char* name) const {
  const auto* found =
      Require<StructValue>(*this, msg::kNotStruct).m_members.Find(NameOrEmpty(name));
  return found == nullptr ? nullptr : &found->second;
}

const XMLRPCValue& XMLRPCValue::GetMember(const char* name) const {
  // FindMember reports a missing member by null; here it becomes an exception that carries the
  // name, so the caller always gets a usable reference.
  const XMLRPCValue* member = FindMember(name);
  if (member == nullptr) {
    orvan::ThrowMessage(msg::kNoSuchMember, {std::string(NameOrEmpty(name))});
  }
  return *member;
}

bool XMLRPCValue::RemoveMember(const char* name) {
  return Require<StructValue>(*this, msg::kNotStruct).m_members.Remove(NameOrEmpty(name));
}

XMLRPCValue::Range<XMLRPCValue*> XMLRPCValue::Elements() {
  auto& elements = Require<ArrayValue>(*this, msg::kNotArray).m_elements;
  // Plain pointers into the array's storage. AddElement may move the elements, so a range taken
  // before an append must not be used after it.
  return {elements.data(), elements.data() + elements.size()};
}

XMLRPCValue::Range<const XMLRPCValue*> XMLRPCValue::Elements() const {
  const auto& elements = Require<ArrayValue>(*this, msg::kNotArray).m_elements;
  return {elements.data(), elements.data() + elements.size()};
}

}  // namespace Orv_Net_XMLRPC
