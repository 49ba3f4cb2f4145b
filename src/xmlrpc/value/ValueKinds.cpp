#include "xmlrpc/value/ValueKinds.h"

#include <cassert>
#include <cstring>
#include <new>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "frame/MessageIds.h"

namespace Orv_Net_XMLRPC {

namespace {

using KindList = std::vector<std::unique_ptr<ValueBase>>;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool HasChildren(const XMLRPCValue& value) {
  if (const auto* s = ValueAccess::As<StructValue>(value)) {
    return !s->m_members.empty();
  }
  if (const auto* a = ValueAccess::As<ArrayValue>(value)) {
    return !a->m_elements.empty();
  }
  return false;
}

// Moves the kinds of those members or elements of kind that have children
// of their own onto pending, so that releasing kind afterwards goes only one
// level down. Should pending not grow (memory exhausted), a child stays in
// place and is released by recursion instead; false then.
bool DetachChildren(ValueBase& kind, KindList& pending) noexcept {
  bool all = true;
  auto detach = [&pending, &all](XMLRPCValue& child) noexcept {
    if (!HasChildren(child)) {
      return;
    }
    if (pending.size() == pending.capacity()) {
      // Grown geometrically: one more slot at a time would copy the list
      // once per detached child, quadratic in a wide value.
      try {
        pending.reserve(pending.capacity() < 16 ? 16 : pending.capacity() * 2);
      } catch (const std::bad_alloc&) {
        try {
          pending.reserve(pending.size() + 1);
        } catch (const std::bad_alloc&) {
          all = false;
          return;
        }
      }
    }
    pending.push_back(ValueAccess::Take(child));
  };
  if (kind.GetType() == XMLRPCValue::TypeStruct) {
    auto& members = static_cast<StructValue&>(kind);
    if (!members.m_mayNest) {
      return true;
    }
    for (auto& member : members.m_members) {
      detach(member.second);
    }
  } else if (kind.GetType() == XMLRPCValue::TypeArray) {
    for (auto& element : static_cast<ArrayValue&>(kind).m_elements) {
      detach(element);
    }
  }
  return all;
}

// Marks a struct or an array whose children hold no children, just before
// it is released: its destructor then has nothing to detach.
void MarkFlat(ValueBase& kind) noexcept {
  if (kind.GetType() == XMLRPCValue::TypeStruct) {
    static_cast<StructValue&>(kind).m_flat = true;
  } else if (kind.GetType() == XMLRPCValue::TypeArray) {
    static_cast<ArrayValue&>(kind).m_flat = true;
  }
}

// Releases the subtrees below kind without recursion; kind itself is left
// with children that hold no children. Each kind on the way is walked
// once for its children, then released by its own destructor.
void ReleaseChildren(ValueBase& kind) noexcept {
  KindList pending;
  DetachChildren(kind, pending);
  while (!pending.empty()) {
    std::unique_ptr<ValueBase> next = std::move(pending.back());
    pending.pop_back();
    if (DetachChildren(*next, pending)) {
      MarkFlat(*next);
    }
  }
}

// Makes target a deep copy of source, walking the tree with an explicit
// list of (source, copy) pairs instead of recursion. Map nodes and the
// elements of a vector that is sized once do not move, so the pointers in
// the list stay valid.
void CopyTree(const ValueBase& source, ValueBase& target) {
  std::vector<std::pair<const XMLRPCValue*, XMLRPCValue*>> pending;
  auto copyChildren = [&pending](const ValueBase& from, ValueBase& to) {
    if (from.GetType() == XMLRPCValue::TypeStruct) {
      auto& members = static_cast<StructValue&>(to).m_members;
      static_cast<StructValue&>(to).m_mayNest = static_cast<const StructValue&>(from).m_mayNest;
      for (const auto& member : static_cast<const StructValue&>(from).m_members) {
        auto it = members.emplace_hint(members.end(), member.first, XMLRPCValue());
        pending.emplace_back(&member.second, &it->second);
      }
    } else if (from.GetType() == XMLRPCValue::TypeArray) {
      const auto* a = static_cast<const ArrayValue*>(&from);
      auto& elements = static_cast<ArrayValue&>(to).m_elements;
      elements.resize(a->m_elements.size());
      for (std::size_t i = 0; i < elements.size(); ++i) {
        pending.emplace_back(&a->m_elements[i], &elements[i]);
      }
    }
  };
  copyChildren(source, target);
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    const ValueBase* kind = ValueAccess::Kind(*from);
    if (kind == nullptr) {
      continue;
    }
    std::unique_ptr<ValueBase> copy;
    if (kind->GetType() == XMLRPCValue::TypeStruct) {
      copy = std::make_unique<StructValue>();
    } else if (kind->GetType() == XMLRPCValue::TypeArray) {
      copy = std::make_unique<ArrayValue>();
    } else {
      copy.reset(kind->Clone());
    }
    ValueBase& made = *copy;
    ValueAccess::Replace(*to, std::move(copy));
    copyChildren(*kind, made);
  }
}

}  // namespace

std::unique_ptr<ValueBase> ValueAccess::Take(XMLRPCValue& value) noexcept {
  value.m_type = XMLRPCValue::TypeEmpty;
  return std::move(value.m_pValue);
}

void ValueAccess::Replace(XMLRPCValue& value, std::unique_ptr<ValueBase> kind) noexcept {
  value.m_pValue.swap(kind);
  value.m_type = value.m_pValue ? value.m_pValue->GetType() : XMLRPCValue::TypeEmpty;
  assert(TypeMatchesKind(value));
  // kind, the one held before, is released here.
}

std::unique_ptr<ValueBase> NewKind(XMLRPCValue::Type type) {
  switch (type) {
    case XMLRPCValue::TypeInt:
      return std::make_unique<IntValue>();
    case XMLRPCValue::TypeBoolean:
      return std::make_unique<BooleanValue>();
    case XMLRPCValue::TypeString:
      return std::make_unique<StringValue>();
    case XMLRPCValue::TypeDouble:
      return std::make_unique<DoubleValue>();
    case XMLRPCValue::TypeDateTime:
      return std::make_unique<DateTimeWithSuffix>();  // which reads every text
    case XMLRPCValue::TypeBinary:
      return std::make_unique<BinaryValue>();
    case XMLRPCValue::TypeStruct:
      return std::make_unique<StructValue>();
    case XMLRPCValue::TypeArray:
      return std::make_unique<ArrayValue>();
    case XMLRPCValue::TypeInt64:
      return std::make_unique<Int64Value>();
    case XMLRPCValue::TypeEmpty:
      break;
  }
  return nullptr;
}

std::unique_ptr<StringValue> StringValue::Make() {
  if (ValueBase* spare = TakeSpare(XMLRPCValue::TypeString)) {
    return std::unique_ptr<StringValue>(static_cast<StringValue*>(spare));
  }
  return std::make_unique<StringValue>();
}

std::unique_ptr<BinaryValue> BinaryValue::Make() {
  if (ValueBase* spare = TakeSpare(XMLRPCValue::TypeBinary)) {
    return std::unique_ptr<BinaryValue>(static_cast<BinaryValue*>(spare));
  }
  return std::make_unique<BinaryValue>();
}

StructValue::~StructValue() {
  if (!m_flat) {
    ReleaseChildren(*this);
  }
}

ArrayValue::~ArrayValue() {
  if (!m_flat) {
    ReleaseChildren(*this);
  }
}

ValueBase* StructValue::Clone() const {
  auto copy = std::make_unique<StructValue>();
  CopyTree(*this, *copy);
  return copy.release();
}

ValueBase* ArrayValue::Clone() const {
  auto copy = std::make_unique<ArrayValue>();
  CopyTree(*this, *copy);
  return copy.release();
}

// A date-time is read and released once per record of a response: without
// a suffix it takes the 64-byte blocks it always took, with one it stays
// within the blocks that each thread keeps.
static_assert(sizeof(DateTimeValue) <= 64);
static_assert(sizeof(DateTimeWithSuffix) <= kLargestCachedBlock);

// The usual date-time, without a suffix, is released without a virtual
// call: it has no member to destroy. The other goes through its destructor.
void ReleaseDateTime(DateTimeValue* kind) noexcept {
  if (kind != nullptr && typeid(*kind) == typeid(DateTimeValue)) {
    kind->DateTimeValue::~DateTimeValue();
    ValueBase::operator delete(kind, sizeof(DateTimeValue));
  } else {
    delete kind;
  }
}

std::unique_ptr<DateTimeValue> MakeDateTimeWithSuffix(const struct tm& fields,
                                                      std::string_view suffix) {
  return std::make_unique<DateTimeWithSuffix>(fields, suffix);
}

std::size_t DateTimeFractionLength(std::string_view text) {
  std::size_t length = 0;
  if (!text.empty() && text[0] == '.') {
    length = 1;
    while (length < text.size() && IsDigit(text[length])) {
      ++length;
    }
  }
  return length > 1 ? length : 0;
}

std::size_t DateTimeZoneLength(std::string_view text) {
  if (!text.empty() && text[0] == 'Z') {
    return 1;
  }
  if (text.size() < 5 || (text[0] != '+' && text[0] != '-') || !IsDigit(text[1]) ||
      !IsDigit(text[2])) {
    return 0;
  }
  const std::size_t minutes = text[3] == ':' ? 4 : 3;
  return text.size() >= minutes + 2 && IsDigit(text[minutes]) && IsDigit(text[minutes + 1])
             ? minutes + 2
             : 0;
}

std::string_view DateTimeValue::Fraction() const {
  const std::string_view suffix = Suffix();
  const std::size_t length = DateTimeFractionLength(suffix);
  return length == 0 ? std::string_view() : suffix.substr(1, length - 1);
}

std::string_view DateTimeValue::Zone() const {
  const std::string_view suffix = Suffix();
  return suffix.substr(DateTimeFractionLength(suffix));
}

void DateTimeValue::RequireTimeForFraction() const {
  if (!HasTimeOfDay() && !Fraction().empty()) {
    ValueAccess::Raise(orvan::msg::kFractionWithoutTime);
  }
}

bool DateTimesEqual(const struct tm& a, const struct tm& b) {
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
         a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year &&
         a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday && a.tm_isdst == b.tm_isdst;
}

namespace {

// By their fields and by the fraction and zone as written: "+01:00" and
// "+0100" are written differently, and so are unequal.
bool SameDateTime(const DateTimeValue& a, const DateTimeValue& b) {
  return DateTimesEqual(a.m_value, b.m_value) && a.Suffix() == b.Suffix();
}

template <typename T>
bool SameContent(const T& a, const T& b) {
  return a == b;  // doubles by IEEE 754: a NaN equals nothing, 0.0 equals -0.0
}

// a and b hold the same Type.
template <typename Kind>
bool SameScalar(const XMLRPCValue& a, const XMLRPCValue& b) {
  return SameContent(ValueAccess::As<Kind>(a)->m_value, ValueAccess::As<Kind>(b)->m_value);
}

}  // namespace

// Scalar kinds compare their content; composite kinds compare their sizes
// and member names and leave their pairs of children to later rounds.
bool ValuesEqual(const XMLRPCValue& first, const XMLRPCValue& second) {
  std::vector<std::pair<const XMLRPCValue*, const XMLRPCValue*>> pending;
  pending.emplace_back(&first, &second);
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (a->GetType() != b->GetType()) {
      return false;
    }
    bool equal = false;
    switch (a->GetType()) {
      case XMLRPCValue::TypeInt:
        equal = SameScalar<IntValue>(*a, *b);
        break;
      case XMLRPCValue::TypeInt64:
        equal = SameScalar<Int64Value>(*a, *b);
        break;
      case XMLRPCValue::TypeBoolean:
        equal = SameScalar<BooleanValue>(*a, *b);
        break;
      case XMLRPCValue::TypeString:
        equal = SameScalar<StringValue>(*a, *b);
        break;
      case XMLRPCValue::TypeDouble:
        equal = SameScalar<DoubleValue>(*a, *b);
        break;
      case XMLRPCValue::TypeDateTime:
        equal =
            SameDateTime(*ValueAccess::As<DateTimeValue>(*a), *ValueAccess::As<DateTimeValue>(*b));
        break;
      case XMLRPCValue::TypeBinary:
        equal = SameScalar<BinaryValue>(*a, *b);
        break;
      case XMLRPCValue::TypeStruct: {
        const auto* x = ValueAccess::As<StructValue>(*a);
        const auto* y = ValueAccess::As<StructValue>(*b);
        equal = x->m_members.size() == y->m_members.size();
        for (auto i = x->m_members.begin(), j = y->m_members.begin();
             equal && i != x->m_members.end(); ++i, ++j) {
          equal = i->first == j->first;
          pending.emplace_back(&i->second, &j->second);
        }
        break;
      }
      case XMLRPCValue::TypeArray: {
        const auto* x = ValueAccess::As<ArrayValue>(*a);
        const auto* y = ValueAccess::As<ArrayValue>(*b);
        equal = x->m_elements.size() == y->m_elements.size();
        for (std::size_t i = 0; equal && i < x->m_elements.size(); ++i) {
          pending.emplace_back(&x->m_elements[i], &y->m_elements[i]);
        }
        break;
      }
      case XMLRPCValue::TypeEmpty:
        equal = true;
        break;
    }
    if (!equal) {
      return false;
    }
  }
  return true;
}

}  // namespace Orv_Net_XMLRPC
