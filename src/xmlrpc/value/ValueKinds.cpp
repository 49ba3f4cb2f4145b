#include "xmlrpc/value/ValueKinds.h"

#include <cstring>
#include <new>
#include <utility>

namespace Orv_Net_XMLRPC {

namespace {

using KindList = std::vector<std::unique_ptr<ValueBase>>;

bool HasChildren(const ValueBase* kind) {
  if (const auto* s = dynamic_cast<const StructValue*>(kind)) {
    return !s->m_members.empty();
  }
  if (const auto* a = dynamic_cast<const ArrayValue*>(kind)) {
    return !a->m_elements.empty();
  }
  return false;
}

// Moves the kinds of those members or elements of kind that have children
// of their own onto pending, so that releasing kind afterwards goes only one
// level down. Should pending not grow (memory exhausted), a child stays in
// place and is released by recursion instead.
void DetachChildren(ValueBase& kind, KindList& pending) noexcept {
  auto detach = [&pending](XMLRPCValue& child) noexcept {
    const XMLRPCValue::Type type = child.GetType();
    if ((type != XMLRPCValue::TypeStruct && type != XMLRPCValue::TypeArray) ||
        !HasChildren(ValueAccess::Kind(child))) {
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
          return;
        }
      }
    }
    pending.push_back(ValueAccess::Take(child));
  };
  if (auto* s = dynamic_cast<StructValue*>(&kind)) {
    for (auto& member : s->m_members) {
      detach(member.second);
    }
  } else if (auto* a = dynamic_cast<ArrayValue*>(&kind)) {
    for (auto& element : a->m_elements) {
      detach(element);
    }
  }
}

// Releases the subtrees below kind without recursion; kind itself is left
// with children that hold no children.
void ReleaseChildren(ValueBase& kind) noexcept {
  KindList pending;
  DetachChildren(kind, pending);
  while (!pending.empty()) {
    std::unique_ptr<ValueBase> next = std::move(pending.back());
    pending.pop_back();
    DetachChildren(*next, pending);
  }
}

// Makes target a deep copy of source, walking the tree with an explicit
// list of (source, copy) pairs instead of recursion. Map nodes and the
// elements of a vector that is sized once do not move, so the pointers in
// the list stay valid.
void CopyTree(const ValueBase& source, ValueBase& target) {
  std::vector<std::pair<const XMLRPCValue*, XMLRPCValue*>> pending;
  auto copyChildren = [&pending](const ValueBase& from, ValueBase& to) {
    if (const auto* s = dynamic_cast<const StructValue*>(&from)) {
      auto& members = static_cast<StructValue&>(to).m_members;
      for (const auto& member : s->m_members) {
        auto it = members.emplace_hint(members.end(), member.first, XMLRPCValue());
        pending.emplace_back(&member.second, &it->second);
      }
    } else if (const auto* a = dynamic_cast<const ArrayValue*>(&from)) {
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
    if (dynamic_cast<const StructValue*>(kind) != nullptr) {
      copy = std::make_unique<StructValue>();
    } else if (dynamic_cast<const ArrayValue*>(kind) != nullptr) {
      copy = std::make_unique<ArrayValue>();
    } else {
      copy.reset(kind->Clone());
    }
    ValueBase& made = *copy;
    ValueAccess::Replace(*to, std::move(copy), from->GetType());
    copyChildren(*kind, made);
  }
}

}  // namespace

std::unique_ptr<ValueBase> ValueAccess::Take(XMLRPCValue& value) {
  value.m_type = XMLRPCValue::TypeEmpty;
  return std::move(value.m_pValue);
}

void ValueAccess::Replace(XMLRPCValue& value, std::unique_ptr<ValueBase> kind,
                          XMLRPCValue::Type type) noexcept {
  value.m_pValue.swap(kind);
  value.m_type = value.m_pValue ? type : XMLRPCValue::TypeEmpty;
  // kind, the one held before, is released here.
}

StructValue::~StructValue() {
  ReleaseChildren(*this);
}

ArrayValue::~ArrayValue() {
  ReleaseChildren(*this);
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

bool DateTimesEqual(const struct tm& a, const struct tm& b) {
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
         a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year &&
         a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday && a.tm_isdst == b.tm_isdst;
}

namespace {

// The checked downcast: null unless kind is of class Kind.
template <typename Kind>
const Kind* As(const ValueBase* kind) {
  return dynamic_cast<const Kind*>(kind);
}

bool SameContent(const struct tm& a, const struct tm& b) {
  return DateTimesEqual(a, b);
}

template <typename T>
bool SameContent(const T& a, const T& b) {
  return a == b;  // doubles by IEEE 754: a NaN equals nothing, 0.0 equals -0.0
}

template <typename Kind>
bool SameScalar(const ValueBase* a, const ValueBase* b) {
  const Kind* x = As<Kind>(a);
  const Kind* y = As<Kind>(b);
  return x != nullptr && y != nullptr && SameContent(x->m_value, y->m_value);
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
    const ValueBase* ka = ValueAccess::Kind(*a);
    const ValueBase* kb = ValueAccess::Kind(*b);
    if (ka == nullptr || kb == nullptr) {
      if (ka != kb) {
        return false;
      }
      continue;
    }
    bool equal = false;
    switch (a->GetType()) {
      case XMLRPCValue::TypeInt:
        equal = SameScalar<IntValue>(ka, kb);
        break;
      case XMLRPCValue::TypeBoolean:
        equal = SameScalar<BooleanValue>(ka, kb);
        break;
      case XMLRPCValue::TypeString:
        equal = SameScalar<StringValue>(ka, kb);
        break;
      case XMLRPCValue::TypeDouble:
        equal = SameScalar<DoubleValue>(ka, kb);
        break;
      case XMLRPCValue::TypeDateTime:
        equal = SameScalar<DateTimeValue>(ka, kb);
        break;
      case XMLRPCValue::TypeBinary:
        equal = SameScalar<BinaryValue>(ka, kb);
        break;
      case XMLRPCValue::TypeStruct: {
        const auto* x = As<StructValue>(ka);
        const auto* y = As<StructValue>(kb);
        equal = x != nullptr && y != nullptr && x->m_members.size() == y->m_members.size();
        for (auto i = x->m_members.begin(), j = y->m_members.begin();
             equal && i != x->m_members.end(); ++i, ++j) {
          equal = i->first == j->first;
          pending.emplace_back(&i->second, &j->second);
        }
        break;
      }
      case XMLRPCValue::TypeArray: {
        const auto* x = As<ArrayValue>(ka);
        const auto* y = As<ArrayValue>(kb);
        equal = x != nullptr && y != nullptr && x->m_elements.size() == y->m_elements.size();
        for (std::size_t i = 0; equal && i < x->m_elements.size(); ++i) {
          pending.emplace_back(&x->m_elements[i], &y->m_elements[i]);
        }
        break;
      }
      case XMLRPCValue::TypeEmpty:
        break;
    }
    if (!equal) {
      return false;
    }
  }
  return true;
}

}  // namespace Orv_Net_XMLRPC
