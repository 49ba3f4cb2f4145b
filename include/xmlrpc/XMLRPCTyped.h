// Typed calls: C++ values in, C++ values out, one exception.
//
//   XMLRPCClient client("http://127.0.0.1:8080/RPC2");
//   int sum = client.Call<int>("add", 2, 3);             // 5
//   std::string name = client.Call<std::string>("whoami");
//
// XMLRPCClient::Call converts each argument to an XML-RPC value, sends the
// call as ExecuteRequest does, and converts the returned value to the type
// asked for (XMLRPCValue, as it came, when none is named). A plain struct
// converts both ways after one line beside it:
//
//   struct ProcessInfo { std::string name; std::string statename; int pid; };
//   ORVNET_XMLRPC_STRUCT(ProcessInfo, name, statename, pid)
//   auto all = client.Call<std::vector<ProcessInfo>>("supervisor.getAllProcessInfo");
//
// The conversions (argument: C++ to XML-RPC; result: XML-RPC to C++):
//
//   C++                               XML-RPC        as a result
//   bool                              boolean        boolean only
//   int8_t ... int64_t, uint8_t ...   int, or i8     int or i8 within the
//     uint64_t (not bool)             beyond 32 bits type's range (13301)
//   float, double                     double         double, int or i8
//   std::string                       string         string only
//   std::string_view, const char*     string         (arguments only)
//   std::vector<std::uint8_t>,        base64         base64 only
//     std::vector<std::byte>
//   std::chrono::system_clock::       dateTime       dateTime (see below)
//     time_point                        .iso8601
//   std::tm                           dateTime       dateTime, its fields as
//                                       .iso8601     written
//   std::vector<T>                    array          array
//   std::array<T, N>                  array          array of N (13304)
//   std::map<std::string, T>,         struct         struct
//     std::unordered_map<std::string, T>
//   std::optional<T>                  T, or nil      nil: empty; else T
//   XMLRPCValue                       as it stands   as it came
//   a struct with ORVNET_XMLRPC_STRUCT  struct       struct (below)
//
// A result of another kind than its row takes raises 13300, naming its
// place and what came; an unsigned argument beyond the i8's range raises
// 13301. A const char* is text as it stands; it is never read as markup. The
// types std::string_view and const char* are arguments only: a result of
// either would point into a value that is gone when the call returns, and
// asking for one fails to compile, as does any type without a conversion.
//
// Date-times: a time_point is written in UTC, to the second, without a
// zone suffix, as servers expect ("20270104T11:53:18"). A date-time read
// into a time_point converts exactly when it has a zone ("Z", "+02:00")
// and is taken as UTC when it has none; its fractional seconds are kept to
// the clock's precision.
//
// Nil: an empty std::optional is sent as <nil/>, which needs the
// extensions on (XMLRPCClient::SetTextSettings); with them off it raises
// 13305 with its place in the parameters. A struct's empty optional field
// is left out of the struct instead, in both modes.
//
// Structs: ORVNET_XMLRPC_STRUCT(Type, fields...), written in Type's own
// namespace after it, names the fields that make the XML-RPC struct; each
// member is named as its field. Fields convert as the table says, nested
// structs and vectors of them included. Reading, every field's member must
// be there (13302) except an optional one's, which stays empty when it is
// absent; a member that no field names is passed over, or raises 13303
// when XMLRPCConversionSettings::unknownMembersAreErrors is set. A type the
// macro cannot describe converts through a pair of functions in its own
// namespace, found there as nlohmann/json finds to_json and from_json:
//
//   void to_xmlrpc(XMLRPCValue& value, const Money& money);    // writes value
//   void from_xmlrpc(const XMLRPCValue& value, Money& money);  // reads it
//
// Result types must be default-constructible; a conversion writes into a
// value made so.
//
// Batches: TypedMulticall holds calls whose results each have a type of
// their own, sent as one system.multicall by XMLRPCClient::Execute:
//
//   TypedMulticall batch;
//   auto state = batch.Add<SupervisorState>("supervisor.getState");
//   auto all = batch.Add<std::vector<ProcessInfo>>("supervisor.getAllProcessInfo");
//   client.Execute(batch);
//   std::cout << state.Get().statename;                // or its fault thrown
//
// Streams: Stream<T> calls a method as Call does and hands each element of
// the result's array, converted to T, to a function as it arrives
// (XMLRPCClient::StreamElements):
//
//   client.Stream<ProcessInfo>("supervisor.getAllProcessInfo",
//                              [](ProcessInfo&& p) { show(p); });
//
// An element that does not convert ends the call with its XMLRPCError
// ("result[3].pid: ..."), the elements before it handed out; what the
// function throws reaches the caller as it was thrown.
//
// Errors: everything that a typed call, a conversion or a batch raises is
// an XMLRPCError (a std::runtime_error), apart from std::bad_alloc when
// memory runs out. Its what() is the message in UTF-8 after its number,
// "error 13300: result[2].pid: expected int, got string "abc"", and
// GetKind() tells what failed:
//   Transport   the request failed (12811; GetCause() tells why); the
//               GenericException that the client raised is released
//   HTTPStatus  the status was outside 200 to 299 (12858; GetStatus(),
//               GetBody())
//   Fault       the server answered with a fault (13307; GetFaultCode() as
//               the server sent it, GetFaultString())
//   Response    the response could not be read (12816, the readers'
//               messages)
//   Conversion  a value did not convert (13300 to 13306, 13309; GetPath()
//               names its place: "params[1]", "result[2].pid"), or a
//               parameter or method name could not be written (13001,
//               13030 to 13033, 13050, 13204, 13220)
//   Setting     a setting or URL was refused (13100 to 13142, 13200 to
//               13203), or a batch's result was read before it ran (13308)
// A conversion error's path is made only when it is raised.
//
// Threads: the conversions keep no state but the settings of the call in
// flight, each thread its own; a client's typed calls are
// serialized as its other calls are, and a batch and its handles belong to
// one thread at a time.
#ifndef ORVNET_XMLRPC_XMLRPCTYPED_H
#define ORVNET_XMLRPC_XMLRPCTYPED_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../OrvNetExport.h"
#include "../errors/GenericException.h"
#include "XMLRPCClient.h"
#include "XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

// How typed calls read structs (XMLRPCClient::SetConversionSettings).
struct XMLRPCConversionSettings {
  // A struct member that no field of ORVNET_XMLRPC_STRUCT names raises
  // 13303 instead of being passed over. Off by default: servers add
  // members, and a reader of the members it knows keeps working.
  bool unknownMembersAreErrors = false;
};

// The layer's own helpers, not for callers:
namespace typed {
struct ErrorAccess;
}  // namespace typed

// The one exception of typed calls, conversions and typed batches (see the
// kinds above). Copies share what they hold.
class ORVNET_API XMLRPCError : public std::runtime_error {
 public:
  // What failed.
  enum class Kind {
    Transport,   // the request failed: no connection, a reset, a time-out
    HTTPStatus,  // the HTTP status was outside 200 to 299
    Fault,       // the server answered with a fault
    Response,    // the response could not be read
    Conversion,  // a value did not convert, or a parameter could not be written
    Setting      // a setting or URL was refused, or a result read too early
  };

  // An error of kind with message messageId, whose text (UTF-8, without
  // its number) is message.
  XMLRPCError(Kind kind, unsigned int messageId, const std::string& message);
  ~XMLRPCError() override;

  // "error <number>: " and the message in UTF-8.
  const char* what() const noexcept override;

  // What failed.
  Kind GetKind() const noexcept;
  // The number of the message, as the catalogs have it.
  unsigned int GetMessageId() const noexcept;
  // The message in UTF-8, without its number.
  const std::string& GetMessageUTF8() const noexcept;
  // The HTTP status of an HTTPStatus error (401, 503); 0 for the others.
  int GetStatus() const noexcept;
  // The start of the body that came with an HTTPStatus error (see
  // XMLRPCStatusError::GetBody); empty for the others.
  const std::string& GetBody() const noexcept;
  // A fault's faultCode as the server sent it (an int, an i8, a string; empty
  // when it had none); empty for other errors.
  const XMLRPCValue& GetFaultCode() const noexcept;
  // A fault's faultString in UTF-8, as the server sent it; empty for other
  // errors.
  const std::string& GetFaultString() const noexcept;
  // Where a Conversion error lies: "params[0]", "result[2].pid",
  // "result["a b"]"; empty for the other kinds and for the errors of a
  // parameter list or method name as a whole.
  const std::string& GetPath() const noexcept;
  // What ended the request of a Transport error; Cause::None for the
  // others.
  GenericException::Cause GetCause() const noexcept;

  // A Conversion error of message messageId at the place path, the rest of
  // its inserts (narrow) in order; the text is made from the catalog.
  static XMLRPCError AtPath(unsigned int messageId, std::string path,
                            std::vector<std::string> inserts);
  // Puts segment ("[2]", ".pid", "result") in front of the path of a
  // Conversion error and makes its text again; other kinds are left as
  // they are. The conversions call it as the error passes each level, so
  // that a path costs nothing until an error is raised.
  void PrependPath(std::string_view segment);
  // Makes a Fault error of a fault's code and string.
  static XMLRPCError FromFault(const XMLRPCValue& faultCode, const std::string& faultString);

 private:
  friend struct typed::ErrorAccess;
  struct Detail;
  std::shared_ptr<Detail> m_detail;
};

class TypedMulticall;

// The layer's own helpers, not for callers:
namespace typed {

// The settings in force for the conversions of the calling thread: those
// of the client or batch whose call converts, while it does.
class ORVNET_API ConversionScope {
 public:
  ConversionScope(const XMLRPCConversionSettings& conversion, bool extensions) noexcept;
  ~ConversionScope();
  ConversionScope(const ConversionScope&) = delete;
  ConversionScope& operator=(const ConversionScope&) = delete;

 private:
  const XMLRPCConversionSettings m_conversion;
  const bool m_extensions;
  const ConversionScope* m_outer;
  friend struct ScopeAccess;
};

// The raises of the conversions, compiled once in the library.
[[noreturn]] ORVNET_API void RaiseWrongKind(const XMLRPCValue& got, const char* expected);
[[noreturn]] ORVNET_API void RaiseOutOfRange(const XMLRPCValue& got, const char* type,
                                             long long least, unsigned long long most);
[[noreturn]] ORVNET_API void RaiseUnsignedOutOfRange(unsigned long long value);
[[noreturn]] ORVNET_API void RaiseArrayLength(std::size_t expected, std::size_t got);
[[noreturn]] ORVNET_API void RaiseMemberMissing();
[[noreturn]] ORVNET_API void RaiseBinaryTooLong(std::size_t size);
// Raises 13305 when the scope's extensions are off; nothing without a scope.
ORVNET_API void CheckNilAllowed();
// Raises 13303 naming the first member of value that names does not hold,
// when the scope makes unknown members errors.
ORVNET_API void CheckUnknownMembers(const XMLRPCValue& value, const char* const* names,
                                    std::size_t count);
// A failure of the call in flight (inside a catch) raised again as an
// XMLRPCError; a CMemoryException as std::bad_alloc. Every exception that
// is thrown by pointer is released.
[[noreturn]] ORVNET_API void RethrowAsXMLRPCError();
ORVNET_API void TimePointToValue(XMLRPCValue& value, std::chrono::system_clock::time_point time);
ORVNET_API std::chrono::system_clock::time_point TimePointFromValue(const XMLRPCValue& value);
// Prepends "[index]" to a Conversion error's path.
ORVNET_API void PrependIndex(XMLRPCError& error, std::size_t index);
// Prepends ".name", or "["name"]" for a name that is no identifier.
ORVNET_API void PrependMember(XMLRPCError& error, std::string_view name);

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Whether T has a conversion to or from a value, found as a call finds it.
template <typename T, typename = void>
struct HasTo : std::false_type {};
template <typename T>
struct HasTo<
    T, std::void_t<decltype(to_xmlrpc(std::declval<XMLRPCValue&>(), std::declval<const T&>()))>>
    : std::true_type {};
template <typename T, typename = void>
struct HasFrom : std::false_type {};
template <typename T>
struct HasFrom<
    T, std::void_t<decltype(from_xmlrpc(std::declval<const XMLRPCValue&>(), std::declval<T&>()))>>
    : std::true_type {};

template <typename T>
constexpr bool IsViewType =
    std::is_same_v<std::decay_t<T>, std::string_view> || std::is_pointer_v<std::decay_t<T>>;

template <typename T>
void CheckArgumentType() {
  static_assert(HasTo<std::decay_t<T>>::value,
                "OrvNet: this type does not convert to an XML-RPC value; see the table in "
                "xmlrpc/XMLRPCTyped.h, ORVNET_XMLRPC_STRUCT, or write to_xmlrpc for it");
}

template <typename T>
void CheckResultType() {
  static_assert(!IsViewType<T>,
                "OrvNet: std::string_view and pointers are argument types only; a result of "
                "such a type would point into a value that is gone: ask for std::string");
  static_assert(IsViewType<T> || HasFrom<T>::value,
                "OrvNet: this type does not convert from an XML-RPC value; see the table in "
                "xmlrpc/XMLRPCTyped.h, ORVNET_XMLRPC_STRUCT, or write from_xmlrpc for it");
  static_assert(IsViewType<T> || std::is_default_constructible_v<T>,
                "OrvNet: a result type must be default-constructible");
}

// What read (one of the value's As... reads) gives, or 13300 naming
// expected when value holds another kind: the value checks its kind once,
// and the happy path pays for nothing more.
template <typename Read>
decltype(auto) Checked(const XMLRPCValue& value, const char* expected, Read read) {
  try {
    return read(value);
  } catch (const orvan::COrvException&) {
    RaiseWrongKind(value, expected);
  }
}

template <typename T>
void ToValue(XMLRPCValue& value, const T& object) {
  CheckArgumentType<T>();
  to_xmlrpc(value, object);
}

template <typename T>
void FromValue(const XMLRPCValue& value, T& object) {
  CheckResultType<T>();
  from_xmlrpc(value, object);
}

// A struct member of name written from field; an empty optional field is
// left out.
template <typename T>
void PutField(XMLRPCValue& value, const char* name, const T& field) {
  if constexpr (IsOptional<T>::value) {
    if (!field.has_value()) {
      return;
    }
  }
  try {
    ToValue(value[name], field);
  } catch (XMLRPCError& e) {
    PrependMember(e, name);
    throw;
  }
}

// Reads the members of one struct into the fields of an object, counting
// the members that it found, so that the unknown ones are looked for only
// when there are some.
class StructReader {
 public:
  explicit StructReader(const XMLRPCValue& value)
      : m_value(value),
        m_count(Checked(value, "struct", [](const XMLRPCValue& v) { return v.MemberCount(); })) {}

  template <typename T>
  void Get(const char* name, T& field) {
    const XMLRPCValue* member = m_value.FindMember(name);
    try {
      if (member == nullptr) {
        if constexpr (IsOptional<T>::value) {
          field.reset();
          return;
        } else {
          RaiseMemberMissing();
        }
      }
      ++m_found;
      FromValue(*member, field);
    } catch (XMLRPCError& e) {
      PrependMember(e, name);
      throw;
    }
  }

  void Finish(const char* const* names, std::size_t count) const {
    if (m_found != m_count) {
      CheckUnknownMembers(m_value, names, count);
    }
  }

 private:
  const XMLRPCValue& m_value;
  const unsigned int m_count;
  unsigned int m_found = 0;
};

// The elements of an array, or 13300 for another kind.
inline XMLRPCValue::Range<const XMLRPCValue*> ElementsOf(const XMLRPCValue& value) {
  return Checked(value, "array", [](const XMLRPCValue& v) { return v.Elements(); });
}

template <typename T>
void ReadElements(XMLRPCValue::Range<const XMLRPCValue*> elements, T* out) {
  std::size_t index = 0;
  for (const XMLRPCValue& element : elements) {
    try {
      FromValue(element, out[index]);
    } catch (XMLRPCError& e) {
      PrependIndex(e, index);
      throw;
    }
    ++index;
  }
}

template <typename Range>
void WriteElements(XMLRPCValue& value, const Range& elements) {
  value = XMLRPCValue::EmptyArray();
  unsigned int index = 0;
  for (const auto& element : elements) {
    value.AddElement(XMLRPCValue());
    try {
      ToValue(value[index], element);
    } catch (XMLRPCError& e) {
      PrependIndex(e, index);
      throw;
    }
    ++index;
  }
}

template <typename Map>
void WriteMembers(XMLRPCValue& value, const Map& members) {
  value = XMLRPCValue::EmptyStruct();
  for (const auto& [name, member] : members) {
    try {
      ToValue(value[name.c_str()], member);
    } catch (XMLRPCError& e) {
      PrependMember(e, name);
      throw;
    }
  }
}

template <typename Map>
void ReadMembers(const XMLRPCValue& value, Map& members) {
  const auto range = Checked(value, "struct", [](const XMLRPCValue& v) { return v.Members(); });
  members.clear();
  for (const auto& [name, member] : range) {
    typename Map::mapped_type object{};
    try {
      FromValue(member, object);
    } catch (XMLRPCError& e) {
      PrependMember(e, name);
      throw;
    }
    members.emplace(name, std::move(object));
  }
}

// One parameter of a call, its place named when it does not convert.
template <typename T>
void PutParameter(XMLRPCValue& value, const T& argument, std::size_t index) {
  try {
    ToValue(value, argument);
  } catch (XMLRPCError& e) {
    PrependIndex(e, index);
    e.PrependPath("params");
    throw;
  }
}

template <typename... Args, std::size_t... I>
std::vector<XMLRPCValue> MakeParameters(std::index_sequence<I...>, const Args&... args) {
  std::vector<XMLRPCValue> params(sizeof...(Args));
  (PutParameter(params[I], args, I), ...);
  return params;
}

template <typename... Args>
std::vector<XMLRPCValue> MakeParameters(const Args&... args) {
  return MakeParameters(std::index_sequence_for<Args...>(), args...);
}

// No index: a whole result.
inline constexpr std::size_t kWholeResult = static_cast<std::size_t>(-1);

// A result converted to T, its path starting at "result" (at
// "result[index]" for an element of a streamed result); as an XMLRPCValue,
// moved or copied as value is given.
template <typename T, typename Value>
T ReadResult(Value&& value, std::size_t index = kWholeResult) {
  if constexpr (std::is_same_v<T, XMLRPCValue>) {
    return std::forward<Value>(value);
  } else {
    T object{};
    try {
      FromValue(value, object);
    } catch (XMLRPCError& e) {
      if (index != kWholeResult) {
        PrependIndex(e, index);
      }
      e.PrependPath("result");
      throw;
    }
    return object;
  }
}

// The calls of a typed batch and, once it ran, their results.
struct BatchState {
  std::vector<XMLRPCCall> calls;
  std::vector<XMLRPCCallResult> results;
  MulticallForm form = MulticallForm::kDetect;
  bool executed = false;
  XMLRPCConversionSettings conversion;
};

// The result of call index of a batch that ran, or its fault raised; 13308
// before the batch ran.
ORVNET_API const XMLRPCCallResult& ResultOf(const BatchState& state, std::size_t index);

}  // namespace typed

// The conversions of the standard types (the table above): to_xmlrpc
// writes value from an object, from_xmlrpc reads value into one, raising
// an XMLRPCError of kind Conversion when it does not convert.

// bool: a boolean.
template <typename T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
void to_xmlrpc(XMLRPCValue& value, T flag) {
  value = XMLRPCValue(flag);
}
// A boolean.
inline void from_xmlrpc(const XMLRPCValue& value, bool& flag) {
  flag = typed::Checked(value, "boolean", [](const XMLRPCValue& v) { return v.AsBool(); });
}

// An integer type: an int within 32 bits, otherwise an i8; an unsigned
// number beyond the i8's range raises 13301.
template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
void to_xmlrpc(XMLRPCValue& value, T number) {
  if constexpr (std::is_signed_v<T>) {
    if (number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max()) {
      value = XMLRPCValue(static_cast<int>(number));
    } else {
      value = XMLRPCValue(static_cast<std::int64_t>(number));
    }
  } else if (number <= static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())) {
    value = XMLRPCValue(static_cast<int>(number));
  } else if (number <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
    value = XMLRPCValue(static_cast<std::int64_t>(number));
  } else {
    typed::RaiseUnsignedOutOfRange(number);
  }
}
// An int or an i8 within T's range; 13301 beyond it.
template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
void from_xmlrpc(const XMLRPCValue& value, T& number) {
  const std::int64_t held =
      typed::Checked(value, "int", [](const XMLRPCValue& v) { return v.AsInt64(); });
  // The bounds of T's range, not characters, when T is a char type.
  constexpr long long least =
      static_cast<long long>(std::numeric_limits<T>::min());  // NOLINT(bugprone-signed-char-misuse)
  constexpr unsigned long long most =
      static_cast<unsigned long long>(std::numeric_limits<T>::max());
  if ((std::is_signed_v<T> || held >= 0) && held >= least &&
      (held < 0 || static_cast<unsigned long long>(held) <= most)) {
    number = static_cast<T>(held);
  } else {
    typed::RaiseOutOfRange(value,
                           sizeof(T) * 8 == 64   ? (std::is_signed_v<T> ? "int64_t" : "uint64_t")
                           : sizeof(T) * 8 == 32 ? (std::is_signed_v<T> ? "int32_t" : "uint32_t")
                           : sizeof(T) * 8 == 16 ? (std::is_signed_v<T> ? "int16_t" : "uint16_t")
                                                 : (std::is_signed_v<T> ? "int8_t" : "uint8_t"),
                           least, most);
  }
}

// float and double: a double.
template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
void to_xmlrpc(XMLRPCValue& value, T number) {
  value = XMLRPCValue(static_cast<double>(number));
}
// A double, or an int or i8 as the number it is.
template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
void from_xmlrpc(const XMLRPCValue& value, T& number) {
  try {
    number = static_cast<T>(value.AsDouble());
  } catch (const orvan::COrvException&) {
    if (!value.IsInt() && !value.IsInt64()) {
      typed::RaiseWrongKind(value, "double");
    }
    number = static_cast<T>(value.AsInt64());
  }
}

// Text: a string, taken as it stands (never read as markup).
inline void to_xmlrpc(XMLRPCValue& value, std::string_view text) {
  value = XMLRPCValue(text);
}
// The same for a std::string.
inline void to_xmlrpc(XMLRPCValue& value, const std::string& text) {
  value = XMLRPCValue(text);
}
// The same for a C string (null: the empty string).
inline void to_xmlrpc(XMLRPCValue& value, const char* text) {
  value = XMLRPCValue(std::string_view(text == nullptr ? "" : text));
}
// A string.
inline void from_xmlrpc(const XMLRPCValue& value, std::string& text) {
  text = typed::Checked(value, "string",
                        [](const XMLRPCValue& v) -> const std::string& { return v.AsString(); });
}

// Bytes: a base64 value.
inline void to_xmlrpc(XMLRPCValue& value, const std::vector<std::uint8_t>& bytes) {
  value = XMLRPCValue(bytes);
}
// A base64 value.
inline void from_xmlrpc(const XMLRPCValue& value, std::vector<std::uint8_t>& bytes) {
  bytes = typed::Checked(
      value, "base64",
      [](const XMLRPCValue& v) -> const std::vector<unsigned char>& { return v.AsBytes(); });
}
// The same for std::byte; more than 2147483647 bytes raise 13309.
inline void to_xmlrpc(XMLRPCValue& value, const std::vector<std::byte>& bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    typed::RaiseBinaryTooLong(bytes.size());
  }
  value = XMLRPCValue(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
}
// A base64 value.
inline void from_xmlrpc(const XMLRPCValue& value, std::vector<std::byte>& bytes) {
  const std::vector<unsigned char>& held = typed::Checked(
      value, "base64",
      [](const XMLRPCValue& v) -> const std::vector<unsigned char>& { return v.AsBytes(); });
  const auto* first = reinterpret_cast<const std::byte*>(held.data());
  bytes.assign(first, first + held.size());
}

// A time: a dateTime.iso8601 in UTC, to the second, without a zone.
inline void to_xmlrpc(XMLRPCValue& value, std::chrono::system_clock::time_point time) {
  typed::TimePointToValue(value, time);
}
// A dateTime.iso8601, converted from its zone, UTC when it has none; 13306
// when the clock cannot hold it.
inline void from_xmlrpc(const XMLRPCValue& value, std::chrono::system_clock::time_point& time) {
  time = typed::TimePointFromValue(value);
}
// A std::tm: a dateTime.iso8601 of its fields.
inline void to_xmlrpc(XMLRPCValue& value, const std::tm& time) {
  value = XMLRPCValue(time);
}
// A dateTime.iso8601's fields as they were written (zone and fraction
// apart).
inline void from_xmlrpc(const XMLRPCValue& value, std::tm& time) {
  time = typed::Checked(value, "dateTime.iso8601",
                        [](const XMLRPCValue& v) -> const std::tm& { return v.AsDateTime(); });
}

// A value as it stands.
inline void to_xmlrpc(XMLRPCValue& value, const XMLRPCValue& object) {
  value = object;
}
// A value as it came.
inline void from_xmlrpc(const XMLRPCValue& value, XMLRPCValue& object) {
  object = value;
}

// A vector: an array of its elements.
template <typename T, typename A>
void to_xmlrpc(XMLRPCValue& value, const std::vector<T, A>& elements) {
  typed::WriteElements(value, elements);
}
// An array, each element converted.
template <typename T, typename A>
void from_xmlrpc(const XMLRPCValue& value, std::vector<T, A>& elements) {
  const auto range = typed::ElementsOf(value);
  elements.clear();
  elements.reserve(static_cast<std::size_t>(range.end() - range.begin()));
  // Each element is made and read while its memory is at hand, in one pass.
  std::size_t index = 0;
  for (const XMLRPCValue& element : range) {
    try {
      if constexpr (std::is_same_v<T, bool>) {
        bool flag = false;
        typed::FromValue(element, flag);
        elements.push_back(flag);
      } else {
        typed::FromValue(element, elements.emplace_back());
      }
    } catch (XMLRPCError& e) {
      typed::PrependIndex(e, index);
      throw;
    }
    ++index;
  }
}
// A std::array: an array of its N elements.
template <typename T, std::size_t N>
void to_xmlrpc(XMLRPCValue& value, const std::array<T, N>& elements) {
  typed::WriteElements(value, elements);
}
// An array of exactly N elements (13304 otherwise), each converted.
template <typename T, std::size_t N>
void from_xmlrpc(const XMLRPCValue& value, std::array<T, N>& elements) {
  const auto range = typed::ElementsOf(value);
  const auto length = static_cast<std::size_t>(range.end() - range.begin());
  if (length != N) {
    typed::RaiseArrayLength(N, length);
  }
  typed::ReadElements(range, elements.data());
}

// A map of names: a struct of its members.
template <typename T, typename C, typename A>
void to_xmlrpc(XMLRPCValue& value, const std::map<std::string, T, C, A>& members) {
  typed::WriteMembers(value, members);
}
// A struct, each member converted.
template <typename T, typename C, typename A>
void from_xmlrpc(const XMLRPCValue& value, std::map<std::string, T, C, A>& members) {
  typed::ReadMembers(value, members);
}
// The same for an unordered map.
template <typename T, typename H, typename E, typename A>
void to_xmlrpc(XMLRPCValue& value, const std::unordered_map<std::string, T, H, E, A>& members) {
  typed::WriteMembers(value, members);
}
// A struct, each member converted.
template <typename T, typename H, typename E, typename A>
void from_xmlrpc(const XMLRPCValue& value, std::unordered_map<std::string, T, H, E, A>& members) {
  typed::ReadMembers(value, members);
}

// An optional: its value, or nil when it is empty (13305 in a call whose
// extensions are off).
template <typename T>
void to_xmlrpc(XMLRPCValue& value, const std::optional<T>& object) {
  if (object.has_value()) {
    typed::ToValue(value, *object);
  } else {
    typed::CheckNilAllowed();
    value = XMLRPCValue();
  }
}
// Nil (an empty value) empties it; anything else converts to T.
template <typename T>
void from_xmlrpc(const XMLRPCValue& value, std::optional<T>& object) {
  if (value.IsEmpty()) {
    object.reset();
  } else {
    T held{};
    typed::FromValue(value, held);
    object = std::move(held);
  }
}

// A batch's handle on the result of one of its calls, converted to T.
// Copies refer to the same call.
template <typename T>
class TypedCallResult {
 public:
  // The call's result converted to T; its fault raised as an XMLRPCError of
  // kind Fault, a result that does not convert as one of kind Conversion
  // (its path starting at "result"), and 13308 before the batch ran.
  T Get() const {
    const XMLRPCCallResult& result = typed::ResultOf(*m_state, m_index);
    typed::ConversionScope scope(m_state->conversion, true);
    try {
      return typed::ReadResult<T>(result.value);
    } catch (...) {
      typed::RethrowAsXMLRPCError();
    }
  }
  // Whether the batch ran and this call ended in a fault.
  bool IsFault() const { return m_state->executed && m_state->results[m_index].isFault; }

 private:
  friend class TypedMulticall;
  TypedCallResult(std::shared_ptr<typed::BatchState> state, std::size_t index)
      : m_state(std::move(state)), m_index(index) {}

  std::shared_ptr<typed::BatchState> m_state;
  std::size_t m_index;
};

// Calls that go out together as one system.multicall
// (XMLRPCClient::Execute), each with a result type of its own. Add the
// calls, execute the batch once, then read each handle.
class TypedMulticall {
 public:
  // A batch whose results are read in form (see MulticallForm).
  explicit TypedMulticall(MulticallForm form = MulticallForm::kDetect)
      : m_state(std::make_shared<typed::BatchState>()) {
    m_state->form = form;
  }

  // Adds a call of method (UTF-8) with args, converted now (a parameter
  // that does not convert raises here, with its path), and gives the handle
  // of its result.
  template <typename T = XMLRPCValue, typename... Args>
  TypedCallResult<T> Add(const std::string& method, const Args&... args) {
    typed::CheckResultType<T>();
    try {
      m_state->calls.emplace_back(method, typed::MakeParameters(args...));
    } catch (...) {
      typed::RethrowAsXMLRPCError();
    }
    return TypedCallResult<T>(m_state, m_state->calls.size() - 1);
  }

  // The number of calls added.
  std::size_t Size() const { return m_state->calls.size(); }

 private:
  friend class XMLRPCClient;
  std::shared_ptr<typed::BatchState> m_state;
};

template <typename T, typename... Args>
T XMLRPCClient::Call(const std::string& method, const Args&... args) {
  typed::CheckResultType<T>();
  typed::ConversionScope scope(GetConversionSettings(), GetTextSettings().extensions);
  try {
    const std::vector<XMLRPCValue> params = typed::MakeParameters(args...);
    XMLRPCValue result;
    ExecuteRequest(method, params, result);
    return typed::ReadResult<T>(std::move(result));
  } catch (...) {
    typed::RethrowAsXMLRPCError();
  }
}

template <typename T, typename Function, typename... Args>
void XMLRPCClient::Stream(const std::string& method, Function&& onElement, const Args&... args) {
  typed::CheckResultType<T>();
  typed::ConversionScope scope(GetConversionSettings(), GetTextSettings().extensions);
  // What the caller's function throws passes as it is.
  std::exception_ptr callers;
  try {
    const std::vector<XMLRPCValue> params = typed::MakeParameters(args...);
    std::size_t index = 0;
    StreamElements(method, params, [&](XMLRPCValue&& element) {
      T object = typed::ReadResult<T>(std::move(element), index++);
      try {
        onElement(std::move(object));
      } catch (...) {
        callers = std::current_exception();
        throw;
      }
    });
  } catch (...) {
    if (callers) {
      std::rethrow_exception(callers);
    }
    typed::RethrowAsXMLRPCError();
  }
}

}  // namespace Orv_Net_XMLRPC

// The layer's own helpers, not for callers:
// One macro a field: ORVNET_XMLRPC_EACH(m, a, b) is m(a) m(b), for up to
// 32 fields.
#define ORVNET_XMLRPC_EACH(m, ...)                                                            \
  ORVNET_XMLRPC_EACH_PICK(                                                                    \
      __VA_ARGS__, ORVNET_XMLRPC_EACH32, ORVNET_XMLRPC_EACH31, ORVNET_XMLRPC_EACH30,          \
      ORVNET_XMLRPC_EACH29, ORVNET_XMLRPC_EACH28, ORVNET_XMLRPC_EACH27, ORVNET_XMLRPC_EACH26, \
      ORVNET_XMLRPC_EACH25, ORVNET_XMLRPC_EACH24, ORVNET_XMLRPC_EACH23, ORVNET_XMLRPC_EACH22, \
      ORVNET_XMLRPC_EACH21, ORVNET_XMLRPC_EACH20, ORVNET_XMLRPC_EACH19, ORVNET_XMLRPC_EACH18, \
      ORVNET_XMLRPC_EACH17, ORVNET_XMLRPC_EACH16, ORVNET_XMLRPC_EACH15, ORVNET_XMLRPC_EACH14, \
      ORVNET_XMLRPC_EACH13, ORVNET_XMLRPC_EACH12, ORVNET_XMLRPC_EACH11, ORVNET_XMLRPC_EACH10, \
      ORVNET_XMLRPC_EACH9, ORVNET_XMLRPC_EACH8, ORVNET_XMLRPC_EACH7, ORVNET_XMLRPC_EACH6,     \
      ORVNET_XMLRPC_EACH5, ORVNET_XMLRPC_EACH4, ORVNET_XMLRPC_EACH3, ORVNET_XMLRPC_EACH2,     \
      ORVNET_XMLRPC_EACH1)                                                                    \
  (m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, \
                                _16, _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28,  \
                                _29, _30, _31, _32, name, ...)                                    \
  name
#define ORVNET_XMLRPC_EACH1(m, a) m(a)
#define ORVNET_XMLRPC_EACH2(m, a, ...) m(a) ORVNET_XMLRPC_EACH1(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH3(m, a, ...) m(a) ORVNET_XMLRPC_EACH2(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH4(m, a, ...) m(a) ORVNET_XMLRPC_EACH3(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH5(m, a, ...) m(a) ORVNET_XMLRPC_EACH4(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH6(m, a, ...) m(a) ORVNET_XMLRPC_EACH5(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH7(m, a, ...) m(a) ORVNET_XMLRPC_EACH6(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH8(m, a, ...) m(a) ORVNET_XMLRPC_EACH7(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH9(m, a, ...) m(a) ORVNET_XMLRPC_EACH8(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH10(m, a, ...) m(a) ORVNET_XMLRPC_EACH9(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH11(m, a, ...) m(a) ORVNET_XMLRPC_EACH10(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH12(m, a, ...) m(a) ORVNET_XMLRPC_EACH11(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH13(m, a, ...) m(a) ORVNET_XMLRPC_EACH12(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH14(m, a, ...) m(a) ORVNET_XMLRPC_EACH13(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH15(m, a, ...) m(a) ORVNET_XMLRPC_EACH14(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH16(m, a, ...) m(a) ORVNET_XMLRPC_EACH15(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH17(m, a, ...) m(a) ORVNET_XMLRPC_EACH16(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH18(m, a, ...) m(a) ORVNET_XMLRPC_EACH17(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH19(m, a, ...) m(a) ORVNET_XMLRPC_EACH18(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH20(m, a, ...) m(a) ORVNET_XMLRPC_EACH19(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH21(m, a, ...) m(a) ORVNET_XMLRPC_EACH20(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH22(m, a, ...) m(a) ORVNET_XMLRPC_EACH21(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH23(m, a, ...) m(a) ORVNET_XMLRPC_EACH22(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH24(m, a, ...) m(a) ORVNET_XMLRPC_EACH23(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH25(m, a, ...) m(a) ORVNET_XMLRPC_EACH24(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH26(m, a, ...) m(a) ORVNET_XMLRPC_EACH25(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH27(m, a, ...) m(a) ORVNET_XMLRPC_EACH26(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH28(m, a, ...) m(a) ORVNET_XMLRPC_EACH27(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH29(m, a, ...) m(a) ORVNET_XMLRPC_EACH28(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH30(m, a, ...) m(a) ORVNET_XMLRPC_EACH29(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH31(m, a, ...) m(a) ORVNET_XMLRPC_EACH30(m, __VA_ARGS__)
#define ORVNET_XMLRPC_EACH32(m, a, ...) m(a) ORVNET_XMLRPC_EACH31(m, __VA_ARGS__)
#define ORVNET_XMLRPC_PUT_FIELD(field) \
  ::Orv_Net_XMLRPC::typed::PutField(orvnet_value, #field, orvnet_object.field);
#define ORVNET_XMLRPC_GET_FIELD(field) orvnet_reader.Get(#field, orvnet_object.field);
#define ORVNET_XMLRPC_FIELD_NAME(field) #field,

// Makes the plain struct Type convertible to and from an XML-RPC struct,
// one member a field named as the field (up to 32). Write it in Type's
// namespace, after Type.
#define ORVNET_XMLRPC_STRUCT(Type, ...)                                                       \
  [[maybe_unused]] inline void to_xmlrpc(::Orv_Net_XMLRPC::XMLRPCValue& orvnet_value,         \
                                         const Type& orvnet_object) {                         \
    orvnet_value = ::Orv_Net_XMLRPC::XMLRPCValue::EmptyStruct();                              \
    ORVNET_XMLRPC_EACH(ORVNET_XMLRPC_PUT_FIELD, __VA_ARGS__)                                  \
  }                                                                                           \
  [[maybe_unused]] inline void from_xmlrpc(const ::Orv_Net_XMLRPC::XMLRPCValue& orvnet_value, \
                                           Type& orvnet_object) {                             \
    static constexpr const char* orvnet_names[] = {                                           \
        ORVNET_XMLRPC_EACH(ORVNET_XMLRPC_FIELD_NAME, __VA_ARGS__)};                           \
    ::Orv_Net_XMLRPC::typed::StructReader orvnet_reader(orvnet_value);                        \
    ORVNET_XMLRPC_EACH(ORVNET_XMLRPC_GET_FIELD, __VA_ARGS__)                                  \
    orvnet_reader.Finish(orvnet_names, sizeof(orvnet_names) / sizeof(orvnet_names[0]));       \
  }

#endif  // ORVNET_XMLRPC_XMLRPCTYPED_H
