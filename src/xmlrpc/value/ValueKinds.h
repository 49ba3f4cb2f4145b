// The kinds that an XMLRPCValue holds: ValueBase and its nine classes.
// Library-internal.
//
// A kind is owned and released through a ValueBase pointer, and knows the
// Type that a value holding it reports: the value's tag is taken from its
// kind, in one place (ValueAccess::Replace). The composite kinds
// (StructValue, ArrayValue) copy, compare, write and release their trees
// without recursion, so a caller may nest them to any depth.
#ifndef ORVNET_XMLRPC_VALUE_VALUEKINDS_H
#define ORVNET_XMLRPC_VALUE_VALUEKINDS_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/value/BlockCache.h"

namespace Orv_Net_XMLRPC {

class ValueBase {
 public:
  virtual ~ValueBase() = default;

  // Every kind lives in a block of the thread's cache (BlockCache.h); the
  // virtual destructor hands the size of the kind itself back.
  static void* operator new(std::size_t size) { return AllocateBlock(size); }
  static void operator delete(void* block, std::size_t size) noexcept { ReleaseBlock(block, size); }

  // The Type of a value that holds this kind.
  virtual XMLRPCValue::Type GetType() const = 0;

  // The kind's XML-RPC text: one type element. Every kind writes it through
  // AppendXML, so that a whole tree is written into one buffer.
  virtual std::string ToXML() const {
    std::string text;
    AppendXML(text);
    return text;
  }
  // The same text, appended to out.
  virtual void AppendXML(std::string& out) const = 0;
  // Sets the content from text, as a rule the kind's own type element;
  // raises orvan::COrvException when it cannot be read. On failure the
  // content may be partly set: callers read into a fresh kind and discard
  // it on failure.
  virtual void FromXML(const char* text) = 0;
  // FromXML with settings, which only the composite kinds heed: they pass
  // them on to their members and elements.
  virtual void ReadXML(const char* text, const XMLRPCTextSettings& settings) {
    static_cast<void>(settings);
    FromXML(text);
  }
  // A new kind of the same class with a deep copy of the content; the
  // caller owns it.
  virtual ValueBase* Clone() const = 0;

 protected:
  ValueBase() = default;
  ValueBase(const ValueBase&) = default;
  ValueBase& operator=(const ValueBase&) = default;
};

// The base of the kind of Type type.
template <XMLRPCValue::Type type>
class KindOf : public ValueBase {
 public:
  static constexpr XMLRPCValue::Type kType = type;
  XMLRPCValue::Type GetType() const final { return type; }
};

class IntValue final : public KindOf<XMLRPCValue::TypeInt> {
 public:
  explicit IntValue(int value = 0) : m_value(value) {}
  void AppendXML(std::string& out) const override;
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new IntValue(m_value); }

  int m_value;
};

class Int64Value final : public KindOf<XMLRPCValue::TypeInt64> {
 public:
  explicit Int64Value(std::int64_t value = 0) : m_value(value) {}
  void AppendXML(std::string& out) const override;
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new Int64Value(m_value); }

  std::int64_t m_value;
};

// An integer of either width: an int where it fits 32 bits, else a 64-bit
// one.
inline std::unique_ptr<ValueBase> IntegerKind(std::int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) {
    return std::make_unique<IntValue>(static_cast<int>(value));
  }
  return std::make_unique<Int64Value>(value);
}

class BooleanValue final : public KindOf<XMLRPCValue::TypeBoolean> {
 public:
  explicit BooleanValue(bool value = false) : m_value(value) {}
  void AppendXML(std::string& out) const override;
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new BooleanValue(m_value); }

  bool m_value;
};

class StringValue final : public KindOf<XMLRPCValue::TypeString> {
 public:
  StringValue() = default;
  explicit StringValue(std::string value) : m_value(std::move(value)) {}
  void AppendXML(std::string& out) const override;
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new StringValue(m_value); }

  // A string kind for a reader to fill: one of the thread's spares (its
  // text empty, its buffer kept), or a new one.
  static std::unique_ptr<StringValue> Make();

  std::string m_value;
  // The next spare while this kind is one (BlockCache.h).
  ValueBase* m_nextSpare = nullptr;
};

class DoubleValue final : public KindOf<XMLRPCValue::TypeDouble> {
 public:
  explicit DoubleValue(double value = 0.0) : m_value(value) {}
  void AppendXML(std::string& out) const override;
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new DoubleValue(m_value); }

  double m_value;
};

class DateTimeWithSuffix;

// A date, or a date and a time of day (none when the hour, minute or second
// is negative). A date-time whose text had fractional seconds or a zone
// after it is a DateTimeWithSuffix, which keeps them as they were written;
// the others are this class alone, which fills one 64-byte block: most
// date-times have neither, and a kind one block size larger made a
// response of records read measurably slower.
class DateTimeValue : public KindOf<XMLRPCValue::TypeDateTime> {
 public:
  DateTimeValue() : m_value() {}
  explicit DateTimeValue(const struct tm& value) : m_value(value) {}
  void AppendXML(std::string& out) const override;
  // Reads a text without a suffix; one with a suffix raises 13020, as this
  // class cannot keep it. NewKind gives the kind that reads every text.
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new DateTimeValue(m_value); }

  // What the text had after its seconds (after its date, for a date
  // alone), as it was written: fractional seconds (a period and digits)
  // and then a zone, each optional. Empty here.
  virtual std::string_view Suffix() const { return std::string_view(); }
  // This kind as one that keeps a suffix; null here.
  virtual DateTimeWithSuffix* WithSuffix() { return nullptr; }

  bool HasTimeOfDay() const {
    return m_value.tm_hour >= 0 && m_value.tm_min >= 0 && m_value.tm_sec >= 0;
  }
  // The digits of the fractional seconds, without their period, and the
  // zone: the two parts of Suffix(), each empty when it is missing.
  std::string_view Fraction() const;
  std::string_view Zone() const;
  // Raises 13023 when there is a fraction but no time of day, which no
  // text has: a caller may take the time of day away (through the struct
  // tm) after setting the fraction.
  void RequireTimeForFraction() const;

  struct tm m_value;
};

// A date-time with the fractional seconds or zone that its text had, or
// that a caller set.
class DateTimeWithSuffix final : public DateTimeValue {
 public:
  DateTimeWithSuffix() = default;
  DateTimeWithSuffix(const struct tm& value, std::string_view suffix)
      : DateTimeValue(value), m_suffix(suffix) {}
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new DateTimeWithSuffix(m_value, m_suffix); }
  std::string_view Suffix() const override { return m_suffix; }
  DateTimeWithSuffix* WithSuffix() override { return this; }

  std::string m_suffix;  // as Suffix() says
};

// The kind of a date-time with fields and the suffix after them: the small
// kind when there is none, made in line, since a response of records makes
// one per record.
std::unique_ptr<DateTimeValue> MakeDateTimeWithSuffix(const struct tm& fields,
                                                      std::string_view suffix);
inline std::unique_ptr<DateTimeValue> MakeDateTime(const struct tm& fields,
                                                   std::string_view suffix) {
  if (suffix.empty()) {
    return std::make_unique<DateTimeValue>(fields);
  }
  return MakeDateTimeWithSuffix(fields, suffix);
}

// How many characters at the start of text are fractional seconds, a period
// and at least one digit: 0 when none begin there.
std::size_t DateTimeFractionLength(std::string_view text);
// How many are a zone, "Z" or a sign and "hh:mm" or "hhmm": 0 when none
// begins there.
std::size_t DateTimeZoneLength(std::string_view text);

class BinaryValue final : public KindOf<XMLRPCValue::TypeBinary> {
 public:
  BinaryValue() = default;
  explicit BinaryValue(std::vector<unsigned char> value) : m_value(std::move(value)) {}
  void AppendXML(std::string& out) const override;
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new BinaryValue(m_value); }

  // As StringValue::Make: a spare or a new kind, its bytes empty.
  static std::unique_ptr<BinaryValue> Make();

  std::vector<unsigned char> m_value;
  // As StringValue::m_nextSpare.
  ValueBase* m_nextSpare = nullptr;
};

// The order of member names: std::string's operator< (bytes as unsigned
// values, a prefix first), with the short names that members have compared
// in line rather than through a call of the C library's memcmp, which a
// table of a few members spends most of its insertion time in.
struct MemberNameOrder {
  bool operator()(const std::string& a, const std::string& b) const noexcept {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    if (common > kInlineLength) {
      const int order = std::char_traits<char>::compare(a.data(), b.data(), common);
      if (order != 0) {
        return order < 0;
      }
      return a.size() < b.size();
    }
    const auto* x = reinterpret_cast<const unsigned char*>(a.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.data());
    for (std::size_t i = 0; i < common; ++i) {
      if (x[i] != y[i]) {
        return x[i] < y[i];
      }
    }
    return a.size() < b.size();
  }

  // Names up to this long are compared byte by byte.
  static constexpr std::size_t kInlineLength = 24;
};

class StructValue final : public KindOf<XMLRPCValue::TypeStruct> {
 public:
  // In MemberNameOrder, std::string's own. The nodes live in blocks of the
  // thread's cache.
  using Members = std::map<std::string, XMLRPCValue, MemberNameOrder,
                           BlockAllocator<std::pair<const std::string, XMLRPCValue>>>;

  StructValue() = default;
  ~StructValue() override;
  void AppendXML(std::string& out) const override;
  void FromXML(const char* text) override { ReadXML(text, XMLRPCTextSettings()); }
  void ReadXML(const char* text, const XMLRPCTextSettings& settings) override;
  ValueBase* Clone() const override;

  Members m_members;
  // False while no member can hold a struct or an array: the readers put
  // none in, and no member has been handed out for writing (operator[],
  // FindMember, Members). Releasing the struct then walks no member in
  // search of children. Whoever adds a member that is a struct or an
  // array, or hands one out writable, sets it.
  bool m_mayNest = false;
  // Set by the release of a tree just before this struct goes, once its
  // members hold no children: the destructor then walks nothing itself.
  bool m_flat = false;
};

class ArrayValue final : public KindOf<XMLRPCValue::TypeArray> {
 public:
  ArrayValue() = default;
  ~ArrayValue() override;
  void AppendXML(std::string& out) const override;
  void FromXML(const char* text) override { ReadXML(text, XMLRPCTextSettings()); }
  void ReadXML(const char* text, const XMLRPCTextSettings& settings) override;
  ValueBase* Clone() const override;

  std::vector<XMLRPCValue> m_elements;
  // As StructValue::m_flat.
  bool m_flat = false;
};

// Releases a date-time kind (null for none), either class. Out of line: in
// line, it made the release of every other kind longer.
void ReleaseDateTime(DateTimeValue* kind) noexcept;

// Releases kind (null for none), which a value of type type held: by its
// class, which the type names, so that the destructor and the block's
// release come in line rather than through a virtual call; strings and
// binaries may stay with the thread as spares (BlockCache.h).
inline void ReleaseKind(ValueBase* kind, XMLRPCValue::Type type) noexcept {
  switch (type) {
    case XMLRPCValue::TypeInt:
      delete static_cast<IntValue*>(kind);
      return;
    case XMLRPCValue::TypeInt64:
      delete static_cast<Int64Value*>(kind);
      return;
    case XMLRPCValue::TypeBoolean:
      delete static_cast<BooleanValue*>(kind);
      return;
    case XMLRPCValue::TypeDouble:
      delete static_cast<DoubleValue*>(kind);
      return;
    case XMLRPCValue::TypeDateTime:
      ReleaseDateTime(static_cast<DateTimeValue*>(kind));
      return;
    case XMLRPCValue::TypeString:
    case XMLRPCValue::TypeBinary:
      RetireKind(kind, type);
      return;
    default:
      delete kind;
  }
}

// The kinds' way into XMLRPCValue's fields. A value's Type always is its
// kind's (TypeEmpty without one): the kind changes only through Replace and
// Take, which set the Type with it, and debug builds check the pair there.
class ValueAccess {
 public:
  static const ValueBase* Kind(const XMLRPCValue& value) { return value.m_pValue.get(); }
  static ValueBase* Kind(XMLRPCValue& value) { return value.m_pValue.get(); }
  // The held kind as class Kind, or null when value holds another kind or
  // none. Asks the Type, as the queries do.
  template <typename Kind>
  static Kind* As(XMLRPCValue& value) {
    return value.m_type == Kind::kType ? static_cast<Kind*>(value.m_pValue.get()) : nullptr;
  }
  template <typename Kind>
  static const Kind* As(const XMLRPCValue& value) {
    return value.m_type == Kind::kType ? static_cast<const Kind*>(value.m_pValue.get()) : nullptr;
  }
  // Gives value, which holds nothing, kind (not null): Replace without the
  // release and the virtual call, for readers that fill fresh values.
  template <typename Kind>
  static void Set(XMLRPCValue& value, std::unique_ptr<Kind> kind) noexcept {
    assert(!value.m_pValue && kind);
    value.m_pValue = std::move(kind);
    value.m_type = Kind::kType;
  }
  // Takes the kind out of value, leaving it empty.
  static std::unique_ptr<ValueBase> Take(XMLRPCValue& value) noexcept;
  // Replaces what value holds by kind (null: nothing) and releases the kind
  // held before; the value's Type becomes the kind's.
  static void Replace(XMLRPCValue& value, std::unique_ptr<ValueBase> kind) noexcept;
  // Whether value's Type is its kind's.
  static bool TypeMatchesKind(const XMLRPCValue& value) noexcept {
    return value.m_type == (value.m_pValue ? value.m_pValue->GetType() : XMLRPCValue::TypeEmpty);
  }
  [[noreturn]] static void Raise(unsigned int id) { XMLRPCValue::ThrowExceptionFromResID(id); }
};

// A new kind of Type type, holding its default content; null for
// TypeEmpty.
std::unique_ptr<ValueBase> NewKind(XMLRPCValue::Type type);

// Equality of two values as XMLRPCValue::operator== defines it, walked
// without recursion.
bool ValuesEqual(const XMLRPCValue& a, const XMLRPCValue& b);

// Whether two date-times agree in all nine fields.
bool DateTimesEqual(const struct tm& a, const struct tm& b);

}  // namespace Orv_Net_XMLRPC

#endif
