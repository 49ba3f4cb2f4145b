// The kinds that an XMLRPCValue holds: ValueBase and its nine classes.
// Library-internal.
//
// A value holds an int, a boolean, a double or a 64-bit integer in place
// (XMLRPCValue::Content), without an object of its own; their classes here
// serve the reparsing reader, which reads each kind from its own text, and
// a value takes their content when it is given one (ValueAccess::Replace).
// Strings, binary data, date-times, structs and arrays are kinds on the
// heap, owned and released through a ValueBase pointer. A kind knows the
// Type that a value holding it reports: the value's tag is taken from its
// kind, in one place (ValueAccess). The composite kinds (StructValue,
// ArrayValue) compare and write their trees without recursion, and copy
// and release them with recursion to a fixed depth only (kRecursionDepth
// in ValueKinds.cpp), so a caller may nest them to any depth.
#ifndef ORVNET_XMLRPC_VALUE_VALUEKINDS_H
#define ORVNET_XMLRPC_VALUE_VALUEKINDS_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/value/BlockCache.h"
#include "xmlrpc/value/MemberTable.h"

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
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new IntValue(m_value); }

  int m_value;
};

class Int64Value final : public KindOf<XMLRPCValue::TypeInt64> {
 public:
  explicit Int64Value(std::int64_t value = 0) : m_value(value) {}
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
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new BooleanValue(m_value); }

  bool m_value;
};

class StringValue final : public KindOf<XMLRPCValue::TypeString> {
 public:
  StringValue() = default;
  explicit StringValue(std::string value) : m_value(std::move(value)) {}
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
  void FromXML(const char* text) override;
  ValueBase* Clone() const override { return new BinaryValue(m_value); }

  // As StringValue::Make: a spare or a new kind, its bytes empty.
  static std::unique_ptr<BinaryValue> Make();

  std::vector<unsigned char> m_value;
  // As StringValue::m_nextSpare.
  ValueBase* m_nextSpare = nullptr;
};

class StructValue final : public KindOf<XMLRPCValue::TypeStruct> {
 public:
  using Members = MemberTable;

  StructValue() = default;
  StructValue(const StructValue& other);
  StructValue& operator=(const StructValue&) = delete;
  void FromXML(const char* text) override { ReadXML(text, XMLRPCTextSettings()); }
  void ReadXML(const char* text, const XMLRPCTextSettings& settings) override;
  ValueBase* Clone() const override;

  Members m_members;
  // The next composite in the thread's list while this one waits for its
  // release (ReleaseComposite); null otherwise.
  ValueBase* m_nextWaiting = nullptr;
};

class ArrayValue final : public KindOf<XMLRPCValue::TypeArray> {
 public:
  ArrayValue() = default;
  ArrayValue(const ArrayValue& other);
  ArrayValue& operator=(const ArrayValue&) = delete;
  void FromXML(const char* text) override { ReadXML(text, XMLRPCTextSettings()); }
  void ReadXML(const char* text, const XMLRPCTextSettings& settings) override;
  ValueBase* Clone() const override;

  std::vector<XMLRPCValue> m_elements;
  // As StructValue::m_nextWaiting.
  ValueBase* m_nextWaiting = nullptr;
};

// Whether a value of type type holds its content in a kind on the heap;
// the others (an int, a boolean, a double, a 64-bit integer, nothing) hold
// it in place.
constexpr bool IsHeapKind(XMLRPCValue::Type type) {
  return type == XMLRPCValue::TypeString || type == XMLRPCValue::TypeDateTime ||
         type == XMLRPCValue::TypeBinary || type == XMLRPCValue::TypeStruct ||
         type == XMLRPCValue::TypeArray;
}

// Releases a struct or an array kind (not null), and the tree below it,
// without recursion beyond a fixed depth: deeper composites wait in a list
// of the thread's, and the outermost release on the thread releases them.
void ReleaseComposite(ValueBase* kind) noexcept;

// Releases a date-time kind (null for none), either class. Out of line: in
// line, it made the release of every other kind longer.
void ReleaseDateTime(DateTimeValue* kind) noexcept;

// Releases what a value of type type held in content: nothing for the
// kinds held in place, else the kind by its class, which the type names,
// so that the destructor and the block's release come in line rather than
// through a virtual call; strings and binaries may stay with the thread as
// spares (BlockCache.h).
inline void ReleaseContent(XMLRPCValue::Type type, ValueBase* kind) noexcept {
  switch (type) {
    case XMLRPCValue::TypeString:
    case XMLRPCValue::TypeBinary:
      RetireKind(kind, type);
      return;
    case XMLRPCValue::TypeDateTime:
      ReleaseDateTime(static_cast<DateTimeValue*>(kind));
      return;
    case XMLRPCValue::TypeStruct:
    case XMLRPCValue::TypeArray:
      if (kind != nullptr) {
        ReleaseComposite(kind);
      }
      return;
    default:
      return;
  }
}

// The kinds' way into XMLRPCValue's fields. A value's Type always is its
// content's (TypeEmpty for none): the content changes only through the
// calls below, which set the Type with it, and debug builds check the pair.
class ValueAccess {
 public:
  // The kind on the heap that value holds; null when it holds one in place
  // or nothing.
  static const ValueBase* Kind(const XMLRPCValue& value) {
    return IsHeapKind(value.m_type) ? value.m_content.kind : nullptr;
  }
  static ValueBase* Kind(XMLRPCValue& value) {
    return IsHeapKind(value.m_type) ? value.m_content.kind : nullptr;
  }
  // The held kind as class Kind, one of the heap's, or null when value
  // holds another kind or none. Asks the Type, as the queries do.
  template <typename Kind>
  static Kind* As(XMLRPCValue& value) {
    static_assert(IsHeapKind(Kind::kType));
    return value.m_type == Kind::kType ? static_cast<Kind*>(value.m_content.kind) : nullptr;
  }
  template <typename Kind>
  static const Kind* As(const XMLRPCValue& value) {
    static_assert(IsHeapKind(Kind::kType));
    return value.m_type == Kind::kType ? static_cast<const Kind*>(value.m_content.kind) : nullptr;
  }
  // The content held in place, for a value that holds that kind:
  static int& Int(XMLRPCValue& value) { return value.m_content.i; }
  static int Int(const XMLRPCValue& value) { return value.m_content.i; }
  static bool& Boolean(XMLRPCValue& value) { return value.m_content.b; }
  static bool Boolean(const XMLRPCValue& value) { return value.m_content.b; }
  static double& Double(XMLRPCValue& value) { return value.m_content.d; }
  static double Double(const XMLRPCValue& value) { return value.m_content.d; }
  static std::int64_t& Int64(XMLRPCValue& value) { return value.m_content.i64; }
  static std::int64_t Int64(const XMLRPCValue& value) { return value.m_content.i64; }

  // Gives value, which holds nothing, kind (not null, of the heap's):
  // Replace without the release and the virtual call, for readers that
  // fill fresh values.
  template <typename Kind>
  static void Set(XMLRPCValue& value, std::unique_ptr<Kind> kind) noexcept {
    static_assert(IsHeapKind(Kind::kType));
    assert(value.m_type == XMLRPCValue::TypeEmpty && kind);
    value.m_content.kind = kind.release();
    value.m_type = Kind::kType;
  }
  // The same for the kinds held in place.
  static void SetInt(XMLRPCValue& value, int number) noexcept {
    assert(value.m_type == XMLRPCValue::TypeEmpty);
    value.m_content.i = number;
    value.m_type = XMLRPCValue::TypeInt;
  }
  static void SetBoolean(XMLRPCValue& value, bool flag) noexcept {
    assert(value.m_type == XMLRPCValue::TypeEmpty);
    value.m_content.b = flag;
    value.m_type = XMLRPCValue::TypeBoolean;
  }
  static void SetDouble(XMLRPCValue& value, double number) noexcept {
    assert(value.m_type == XMLRPCValue::TypeEmpty);
    value.m_content.d = number;
    value.m_type = XMLRPCValue::TypeDouble;
  }
  static void SetInt64(XMLRPCValue& value, std::int64_t number) noexcept {
    assert(value.m_type == XMLRPCValue::TypeEmpty);
    value.m_content.i64 = number;
    value.m_type = XMLRPCValue::TypeInt64;
  }
  // Replaces what value holds by kind (null: nothing) and releases what it
  // held before; the value's Type becomes the kind's. A kind that values
  // hold in place gives its content and goes.
  static void Replace(XMLRPCValue& value, std::unique_ptr<ValueBase> kind) noexcept;
  // Exchanges the contents of a and b.
  static void Swap(XMLRPCValue& a, XMLRPCValue& b) noexcept {
    std::swap(a.m_content, b.m_content);
    std::swap(a.m_type, b.m_type);
  }
  // Makes target, which holds nothing, a copy of source, which holds a kind
  // in place or nothing.
  static void CopyInPlace(XMLRPCValue& target, const XMLRPCValue& source) noexcept {
    assert(target.m_type == XMLRPCValue::TypeEmpty && !IsHeapKind(source.m_type));
    target.m_content = source.m_content;
    target.m_type = source.m_type;
  }
  // Whether value's Type is its kind's.
  static bool TypeMatchesKind(const XMLRPCValue& value) noexcept {
    return !IsHeapKind(value.m_type) ||
           (value.m_content.kind != nullptr && value.m_content.kind->GetType() == value.m_type);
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
