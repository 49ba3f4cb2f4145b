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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// How deep one thread copies and releases nested structs and arrays by
// recursion: far inside any thread's stack, and deeper than most trees.
// Below that depth a copy goes on with an explicit list (CopyTree), and a
// release puts each composite in the thread's list of waiting ones, which
// the outermost release empties.
constexpr unsigned int kRecursionDepth = 24;

// The thread's copies and releases of the moment.
struct Nesting {
  unsigned int copyDepth = 0;
  unsigned int releaseDepth = 0;
  ValueBase* waiting = nullptr;  // linked through NextWaiting
};
// In the static thread storage, which the C library keeps some room in for
// libraries loaded later: one load away, with no call to reach it.
thread_local Nesting t_nesting __attribute__((tls_model("initial-exec")));

ValueBase*& NextWaiting(ValueBase* kind) {
  return kind->GetType() == XMLRPCValue::TypeStruct ? static_cast<StructValue*>(kind)->m_nextWaiting
                                                    : static_cast<ArrayValue*>(kind)->m_nextWaiting;
}

// One level more of the thread's copy while it lives.
class CopyLevel {
 public:
  CopyLevel() { ++t_nesting.copyDepth; }
  ~CopyLevel() { --t_nesting.copyDepth; }
  CopyLevel(const CopyLevel&) = delete;
  CopyLevel& operator=(const CopyLevel&) = delete;
};

// Makes target a deep copy of source, walking the tree with an explicit
// list of (source, copy) pairs instead of recursion. Members and the
// elements of a vector that is sized once do not move, so the pointers in
// the list stay valid.
void CopyTree(const ValueBase& source, ValueBase& target) {
  std::vector<std::pair<const XMLRPCValue*, XMLRPCValue*>> pending;
  auto copyChildren = [&pending](const ValueBase& from, ValueBase& to) {
    if (from.GetType() == XMLRPCValue::TypeStruct) {
      auto& members = static_cast<StructValue&>(to).m_members;
      const auto& given = static_cast<const StructValue&>(from).m_members;
      members.Reserve(given.size());
      for (const auto& member : given) {
        pending.emplace_back(&member.second, &members.Put(std::string(member.first)));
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
      ValueAccess::CopyInPlace(*to, *from);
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

void ValueAccess::Replace(XMLRPCValue& value, std::unique_ptr<ValueBase> kind) noexcept {
  XMLRPCValue given;
  if (kind) {
    switch (kind->GetType()) {
      case XMLRPCValue::TypeInt:
        SetInt(given, static_cast<IntValue&>(*kind).m_value);
        break;
      case XMLRPCValue::TypeBoolean:
        SetBoolean(given, static_cast<BooleanValue&>(*kind).m_value);
        break;
      case XMLRPCValue::TypeDouble:
        SetDouble(given, static_cast<DoubleValue&>(*kind).m_value);
        break;
      case XMLRPCValue::TypeInt64:
        SetInt64(given, static_cast<Int64Value&>(*kind).m_value);
        break;
      default:
        given.m_type = kind->GetType();
        given.m_content.kind = kind.release();
    }
  }
  Swap(value, given);
  assert(TypeMatchesKind(value));
  // given, with what value held before, is released here.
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

void ReleaseComposite(ValueBase* kind) noexcept {
  Nesting& nesting = t_nesting;
  if (nesting.releaseDepth == kRecursionDepth) {
    NextWaiting(kind) = nesting.waiting;
    nesting.waiting = kind;
    return;
  }
  ++nesting.releaseDepth;
  delete kind;
  if (nesting.releaseDepth == 1) {
    // Each waiting composite is released from here, one level down, and
    // what waits below it joins the list.
    while (nesting.waiting != nullptr) {
      ValueBase* next = nesting.waiting;
      nesting.waiting = NextWaiting(next);
      delete next;
    }
  }
  --nesting.releaseDepth;
}

StructValue::StructValue(const StructValue& other) : KindOf(other), m_members(other.m_members) {
}

ArrayValue::ArrayValue(const ArrayValue& other) : KindOf(other), m_elements(other.m_elements) {
}

namespace {

// A copy of kind, a struct or an array: above kRecursionDepth by its copy
// constructor (each member's or element's copy clones its kind), below by
// CopyTree.
template <typename Composite>
ValueBase* CloneComposite(const Composite& kind) {
  if (t_nesting.copyDepth == kRecursionDepth) {
    auto copy = std::make_unique<Composite>();
    CopyTree(kind, *copy);
    return copy.release();
  }
  const CopyLevel level;
  return new Composite(kind);
}

}  // namespace

ValueBase* StructValue::Clone() const {
  return CloneComposite(*this);
}

ValueBase* ArrayValue::Clone() const {
  return CloneComposite(*this);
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

// a and b hold the same Type, a kind on the heap.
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
        equal = ValueAccess::Int(*a) == ValueAccess::Int(*b);
        break;
      case XMLRPCValue::TypeInt64:
        equal = ValueAccess::Int64(*a) == ValueAccess::Int64(*b);
        break;
      case XMLRPCValue::TypeBoolean:
        equal = ValueAccess::Boolean(*a) == ValueAccess::Boolean(*b);
        break;
      case XMLRPCValue::TypeString:
        equal = SameScalar<StringValue>(*a, *b);
        break;
      case XMLRPCValue::TypeDouble:
        equal = SameContent(ValueAccess::Double(*a), ValueAccess::Double(*b));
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
