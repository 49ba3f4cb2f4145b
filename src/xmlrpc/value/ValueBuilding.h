// How a reader fills values: each function gives a value that holds
// nothing (a fresh XMLRPCValue, or one just emptied) its kind and content.
// Readers build trees through these alone, so that how a value holds its
// content stays the value layer's own business.
//
// References handed out (Member, Element, the String and Binary buffers)
// stay valid until the next element or member is added to the same
// composite, or the value is released; a reader fills one child at a time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/value/ValueKinds.h"

namespace Orv_Net_XMLRPC::building {

inline void SetInt(XMLRPCValue& target, int value) {
  ValueAccess::SetInt(target, value);
}

inline void SetInt64(XMLRPCValue& target, std::int64_t value) {
  ValueAccess::SetInt64(target, value);
}

// An int where value fits 32 bits, else a 64-bit integer.
inline void SetInteger(XMLRPCValue& target, std::int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) {
    SetInt(target, static_cast<int>(value));
  } else {
    SetInt64(target, value);
  }
}

inline void SetBoolean(XMLRPCValue& target, bool value) {
  ValueAccess::SetBoolean(target, value);
}

inline void SetDouble(XMLRPCValue& target, double value) {
  ValueAccess::SetDouble(target, value);
}

inline void SetString(XMLRPCValue& target, std::string&& text) {
  ValueAccess::Set(target, std::make_unique<StringValue>(std::move(text)));
}

// An empty string, handed back for the reader to append to.
inline std::string& SetString(XMLRPCValue& target) {
  std::unique_ptr<StringValue> kind = StringValue::Make();
  std::string& text = kind->m_value;
  ValueAccess::Set(target, std::move(kind));
  return text;
}

// Empty bytes, handed back for the reader to fill.
inline std::vector<unsigned char>& SetBinary(XMLRPCValue& target) {
  std::unique_ptr<BinaryValue> kind = BinaryValue::Make();
  std::vector<unsigned char>& bytes = kind->m_value;
  ValueAccess::Set(target, std::move(kind));
  return bytes;
}

// fields as the date-time readers fill them; suffix the fraction and zone
// as written (checked by the caller), empty for none.
inline void SetDateTime(XMLRPCValue& target, const struct tm& fields, std::string_view suffix) {
  ValueAccess::Set(target, MakeDateTime(fields, suffix));
}

inline void SetStruct(XMLRPCValue& target) {
  ValueAccess::Set(target, std::make_unique<StructValue>());
}

inline void SetArray(XMLRPCValue& target) {
  ValueAccess::Set(target, std::make_unique<ArrayValue>());
}

// The member name of structValue (a struct), empty: a new one, or the one
// of that name emptied, since the last of two members of one name wins.
// Writers mostly write members in name order: after the last member is the
// place tried first, where the table need not be searched.
inline XMLRPCValue& Member(XMLRPCValue& structValue, std::string&& name) {
  return ValueAccess::As<StructValue>(structValue)->m_members.Put(std::move(name));
}

// The same for a name that stands in the text being read.
inline XMLRPCValue& MemberNamed(XMLRPCValue& structValue, std::string_view name) {
  return Member(structValue, std::string(name));
}

// A new empty element at the end of array (an array).
inline XMLRPCValue& Element(XMLRPCValue& array) {
  return ValueAccess::As<ArrayValue>(array)->m_elements.emplace_back();
}

// Empties target, whatever it held.
inline void Clear(XMLRPCValue& target) {
  ValueAccess::Replace(target, nullptr);
}

}  // namespace Orv_Net_XMLRPC::building
