// Orv_Net_XMLRPC::XMLRPCValue: one XML-RPC value, a variant of a 32-bit
// integer, a boolean, a string, a double, a date-time, binary data, a struct
// of named members, an array of values, a 64-bit integer, or nothing at all
// (an empty value).
//
// Callers build the parameters of a remote call with it and read results
// back through typed references; the value writes itself as XML-RPC
// type-element text (ToXML) and reads itself back (FromXML). A struct that
// a server returns is walked member by member:
//
//   XMLRPCValue process;
//   client.ExecuteRequest(L"getProcess", {XMLRPCValue(42)}, process);
//   for (auto& [name, member] : process.Members()) {
//     if (member.IsString()) {
//       std::cout << name << ": " << member.AsString() << "\n";
//     }
//   }
//   const XMLRPCValue* state = process.FindMember("state");  // null if absent
//
// A const value, such as the member that GetMember gives, is read through
// AsInt(), AsInt64(), AsBool(), AsDouble(), AsString(), AsDateTime() and
// AsBytes(), and printed with operator<< (the form is given with it):
//
//   int pid = process.GetMember("pid").AsInt();
//   for (const auto& [name, member] : process.Members()) {
//     std::cout << name << " = " << member << "\n";
//   }
//
// Values are built without any text: XMLRPCValue(5), XMLRPCValue(
// std::string(text)) or XMLRPCValue(std::string_view(text)) (taken as it
// stands), XMLRPCValue(5u), XMLRPCValue(std::size_t{5}) and XMLRPCValue(5LL)
// (an int where the number fits 32 bits), XMLRPCValue::EmptyStruct(),
// XMLRPCValue::EmptyArray(), XMLRPCValue::FromBase64("SGVsbG8="),
// XMLRPCValue(std::int64_t{1} << 40) (written as <i8>). The extensions that
// servers in the field use (<nil/>, <i8> and others) are read and written
// only when XMLRPCTextSettings says so; by default the text is that of the
// original definition.
//
// Ownership: a value owns what it holds, exclusively; a struct owns its
// members and an array its elements, each a complete XMLRPCValue. Every copy
// is deep and nothing is shared between values. References returned by the
// conversions, the As reads and operator[] point into the held content and
// stay valid until the value is assigned to, read again by FromXML, or
// destroyed; a reference to an array element also ends when that array
// grows, and one to a date-time's struct tm may end when its zone or
// fraction is set. A reference to a struct member survives the insertion
// of further members, and the removal of other members. An int, a
// boolean, a double and a 64-bit integer are held in the value itself, the
// other kinds apart from it: a move (and an array's growth, which moves its
// elements) takes a string, binary data, a date-time, a struct or an array
// along, and references into them stay valid and now point into the value
// moved to; a reference to one of those four numbers and flags ends.
//
// Threads: nothing here locks. A value, with everything inside it, is used
// by one thread at a time, reads through a const value included (a large
// struct read out of name order sorts its members at the first look);
// distinct values share nothing and may be used on different threads at
// once.
//
// Errors: every failing operation throws orvan::COrvException carrying a
// localized message (the numbers are given with each operation) and leaves
// the value as it was, unless stated otherwise. A failed allocation throws
// the platform's out-of-memory exception (CMemoryException, by pointer) or
// std::bad_alloc; the value is then also left as it was. Narrow text is taken
// byte for byte, without code-page conversion.
//
// Depth: values built by a caller may nest to any depth; copying,
// comparing, writing, printing and destroying them take no more stack for
// a deeper value (copies and releases recurse a few levels, then go on
// with lists on the heap), so depth costs heap, never stack. FromXML reads values nested at most
// kMaxReadDepth levels.
//
// Text: a string keeps its text through writing and reading, byte for byte:
// the text of a <string> element, and of a <value> element that holds no
// type element, is read as it stands, with its white space; only XML's own
// line ends (CR LF, or a lone CR) arrive as a line feed, as every XML reader
// takes them, so a carriage return is written as "&#13;". A string or member
// name may hold any bytes, but only text that XML 1.0 can carry is written:
// UTF-8 without the control characters other than tab, line feed and
// carriage return, and without U+FFFE and U+FFFF. ToXML and a call refuse
// anything else (13030 to 13033, naming where it stands); bytes that are
// not text belong in a binary value (base64). Member names and
// the texts of the other kinds are trimmed, and their inner runs of white
// space folded to one space. Numbers are written and read in the C locale's
// form (a period before the decimals) whatever locale the host program has
// set: a double is written with six decimals where they read back as the
// same double, else with the fewest decimals that do, never with an
// exponent.
//
// Reading is whole: the text of an integer kind is an optional sign and
// digits, a double's a decimal number (with or without a point and an
// exponent: "2.5", "-1e+300", ".5"), a boolean's 0, 1, true or false in
// any case, each with white space only around it. Anything else, the empty
// text included, is refused (13006, 13007, 13008), and so is a double
// beyond the doubles' range (13009): "12abc" never reads as 12, nor "2" as
// false. Of the references, only the five entities that XML predefines
// (&amp; &lt; &gt; &quot; &apos;) and character references to characters
// that XML allows are read; any other entity reference raises 13010 (nothing
// that a DTD declares is expanded), and a character reference such as &#1;,
// &#xD800; or &#xFFFE; raises 13011. A struct that names a member twice
// keeps the last member of that name, as other XML-RPC readers do (earlier
// releases kept the first); an error in any of them still fails the read.
//
// Date-times: a <dateTime.iso8601> is "ddddddddThh:mm:ss" or a date alone
// "dddddddd" (the forms that the C library's scan of those fields also
// reads), then optionally fractional seconds (".25") after a time of day,
// then optionally a zone: "Z", "+hh:mm", "-hh:mm", "+hhmm" or "-hhmm".
// Anything else after them raises 13020, quoting the text. The struct tm
// holds the fields as written; the zone and the fraction are kept beside
// it as they were written (GetTimeZone, GetFractionalSeconds), written back
// the same, and compared by operator==. The library never converts between
// zones. WordPress's zero date "00000000T00:00:00Z" reads with its "Z".
#ifndef ORVNET_XMLRPC_XMLRPCVALUE_H
#define ORVNET_XMLRPC_XMLRPCVALUE_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../OrvNetExport.h"

namespace Orv_Net_XMLRPC {

class ValueBase;
class ValueAccess;
class MemberPosition;

// How values are written and read with respect to the extensions of
// XML-RPC that servers in the field use. By default there are none, and
// the text is exactly the one that the original definition gives.
struct XMLRPCTextSettings {
  // With extensions on, readers also accept:
  //   <nil/> and <ex:nil/> as the empty value;
  //   <i8> and <ex:i8> as a 64-bit integer (TypeInt64);
  //   i1, i2 as int, biginteger as TypeInt64 (13005 beyond 64 bits), float
  //   and bigdecimal as double, each also with the "ex:" prefix;
  //   an <int> or <i4> beyond the 32-bit range as TypeInt64 (13005 beyond
  //   64 bits) instead of raising 13000;
  // and an empty value is written as <nil/>. Off, those names raise 10414
  // as any other unknown name, and an empty value writes the empty text.
  bool extensions = false;

  // The default of treeMemoryLimit, 640 MiB.
  static constexpr std::size_t kDefaultTreeMemoryLimit = std::size_t{640} << 20;
  // The bound on the memory that one value read from text may take (a value
  // text read by FromXML, a response's result or fault): each value is
  // counted at 32 bytes, a string, binary data, date-time, struct or array
  // 64 more, each member 64 more, and the bytes of strings, binary data and
  // member names on top. A text whose tree would pass it is refused with
  // 13012, which names the bound, and the value is left as it was. The
  // default, 640 MiB, reads the records, numbers and nested values that
  // servers send in any response within the default response limit of
  // HTTPClientSettings (256 MiB), and refuses trees of mostly empty or tiny
  // values before the reading passes four times that limit; a caller that
  // raises responseLimit raises this with it. SIZE_MAX removes the bound.
  std::size_t treeMemoryLimit = kDefaultTreeMemoryLimit;
};

class ORVNET_API XMLRPCValue {
 public:
  // The kind that a value holds. The numbers are part of the interface.
  enum Type {
    TypeInt = 0,       // a signed 32-bit integer
    TypeBoolean = 1,   // true or false
    TypeString = 2,    // narrow text, taken byte for byte
    TypeDouble = 3,    // a 64-bit IEEE 754 double
    TypeDateTime = 4,  // a C struct tm, with a zone and fraction as written
    TypeBinary = 5,    // a vector of bytes
    TypeStruct = 6,    // members ordered by name, names unique (read: the last wins)
    TypeArray = 7,     // elements in the order of insertion
    TypeEmpty = 8,     // nothing held
    TypeInt64 = 9      // a signed 64-bit integer, written as <i8>
  };

  // A struct member as the iteration over a struct gives it.
  using Member = std::pair<const std::string, XMLRPCValue>;
  class MemberIterator;
  class ConstMemberIterator;
  // A pair of iterators for range-for.
  template <typename Iterator>
  class Range;

  // The deepest nesting of structs and arrays that FromXML reads; a deeper
  // text raises the struct's or the array's read message (11813, 10056)
  // saying that the nesting is too deep. Deep enough for any real document,
  // shallow enough that reading stays far inside a thread's stack.
  static constexpr unsigned int kMaxReadDepth = 256;

  // An empty value (TypeEmpty).
  XMLRPCValue();
  // An integer (TypeInt).
  XMLRPCValue(int value);
  // A boolean (TypeBoolean).
  XMLRPCValue(bool value);
  // A 64-bit integer (TypeInt64), whatever the number: std::int64_t is
  // long on this platform, so XMLRPCValue(5L) is one too.
  XMLRPCValue(std::int64_t value);
  // Integers of the other widths: an int (TypeInt) where the number lies
  // in the 32-bit range, else a 64-bit integer (TypeInt64), so that
  // XMLRPCValue(5u), XMLRPCValue(5LL) and XMLRPCValue(v.size()) are ints
  // and XMLRPCValue(3000000000u) an i8. An unsigned number above
  // 9223372036854775807, which no XML-RPC integer holds, raises 13050,
  // quoting it.
  XMLRPCValue(unsigned int value);  // an int up to 2147483647
#if __SIZEOF_LONG__ == 8
  // std::int64_t is long here: the other signed type of 64 bits.
  XMLRPCValue(long long value);  // an int in the 32-bit range
#else
  // std::int64_t is long long here: the other, 32-bit, long.
  XMLRPCValue(long value);  // an int
#endif
  XMLRPCValue(unsigned long value);       // std::size_t; 13050 beyond i8
  XMLRPCValue(unsigned long long value);  // 13050 beyond i8
  // A string (TypeString). A text that, trimmed of white space, does not
  // begin with '<' and end with '>' is taken unchanged; any other text is
  // read as XML and the text of its top-level <string> element is taken
  // (decoded, its white space kept), so XMLRPCValue("<b>x</b>") raises
  // and XMLRPCValue("<string>a</string>") holds "a". Null gives the empty
  // text. Raises 11718 when such XML text cannot be read or holds no
  // <string> element. To take any text as it stands, pass a std::string.
  XMLRPCValue(const char* text);
  // A string (TypeString) holding text as it stands, every byte, NUL
  // included; never read as XML. Only text that XML can carry is written
  // (see "Text" above): bytes belong in a binary value.
  XMLRPCValue(const std::string& text);
  // The same for a std::string_view: a copy of its bytes as they stand.
  // A string literal still chooses the const char* form above.
  XMLRPCValue(std::string_view text);
  // A double (TypeDouble).
  XMLRPCValue(double value);
  // A date-time holding a copy of all nine fields (TypeDateTime), with no
  // zone and no fractional seconds, whatever tm_gmtoff and tm_zone hold.
  XMLRPCValue(const struct tm& value);
  // Binary data: a copy of the length bytes at data (TypeBinary). data may
  // be null when length is 0. A negative length throws the out-of-memory
  // exception and a null data with a positive length the platform's HRESULT
  // exception (COleException, E_INVALIDARG); nothing is read in either case.
  XMLRPCValue(const unsigned char* data, int length);
  // Binary data: a copy of the bytes (TypeBinary).
  XMLRPCValue(const std::vector<unsigned char>& bytes);
  // An empty struct (TypeStruct).
  static XMLRPCValue EmptyStruct();
  // An empty array (TypeArray).
  static XMLRPCValue EmptyArray();
  // Binary data (TypeBinary) holding the bytes that Base64 text stands for
  // (white space between the characters is allowed, trailing '=' may be
  // left out; null or white space alone gives no bytes). Raises 13004 when
  // the text is no Base64.
  static XMLRPCValue FromBase64(const char* text);

  // A deep copy.
  XMLRPCValue(const XMLRPCValue& other);
  // Takes over what other holds; other is left empty.
  XMLRPCValue(XMLRPCValue&& other) noexcept;
  // Makes this value a deep copy of other. other may live inside this value
  // (a member or element of it): the copy is taken before anything is
  // released. Assigning a value to itself changes nothing.
  XMLRPCValue& operator=(const XMLRPCValue& other);
  // Takes over what other holds, leaving other empty; other may live inside
  // this value.
  XMLRPCValue& operator=(XMLRPCValue&& other) noexcept;
  // Makes this value binary data holding a copy of bytes, which may be this
  // value's own bytes.
  XMLRPCValue& operator=(const std::vector<unsigned char>& bytes);
  // Releases everything the value holds.
  ~XMLRPCValue();

  // Queries, none of which raises:
  Type GetType() const;
  bool IsInt() const;
  bool IsBoolean() const;
  bool IsString() const;
  bool IsDouble() const;
  bool IsDateTime() const;
  bool IsBinary() const;
  bool IsStruct() const;
  bool IsArray() const;
  bool IsEmpty() const;
  bool IsInt64() const;

  // Typed access: a reference to the held content, through which it may be
  // read and changed in place (a text set through the string reference is
  // taken unchanged). Each raises when the value holds another kind or none:
  operator int&();                         // 12447
  operator bool&();                        // 12565
  operator double&();                      // 12799
  operator struct tm &();                  // 12812
  operator std::string&();                 // 12596
  operator std::vector<unsigned char>&();  // 10057
  operator std::int64_t&();                // 13002
  // The text converted to wide text with the calling thread's ANSI code
  // page; raises 12596 when no string is held.
  operator std::wstring() const;

  // Typed reads, which also work through a const value: the held content,
  // or the typed access's message when the value holds another kind or
  // none. No kind is converted into another, except that AsInt64 widens an
  // int, so that one call reads a number from servers that send it now as
  // <int> and now as <i8>:
  int AsInt() const;                                  // 12447
  std::int64_t AsInt64() const;                       // 13002 unless an i8 or an int
  bool AsBool() const;                                // 12565
  double AsDouble() const;                            // 12799, for an int too
  const std::string& AsString() const;                // 12596
  const struct tm& AsDateTime() const;                // 12812; see GetTimeZone
  const std::vector<unsigned char>& AsBytes() const;  // 10057

  // A date-time's zone and fractional seconds, as they were read or set
  // (see the opening). Each raises 12812 unless a date-time is held:
  //
  //   XMLRPCValue start;
  //   start.FromXML("<dateTime.iso8601>20240101T12:00:00.25+01:00</dateTime.iso8601>");
  //   start.GetTimeZone();           // "+01:00"
  //   start.GetFractionalSeconds();  // "25"
  //   start.SetTimeZone("Z");        // written as 20240101T12:00:00.25Z
  //
  // The setters keep the fields, but a reference that operator struct tm&
  // gave before may end: a date-time with neither zone nor fraction is
  // kept in less room, and moves when it gains one.
  //
  // The zone: "" for none, "Z", "+hh:mm", "-hh:mm", "+hhmm" or "-hhmm".
  std::string GetTimeZone() const;
  // Sets the zone to one of those texts ("" removes it); the fields stay
  // as they are. Raises 13021 for any other text.
  void SetTimeZone(const std::string& zone);
  // The digits of the fractional seconds, without their period: "25" for
  // 12:00:00.25, "" for none.
  std::string GetFractionalSeconds() const;
  // Sets them to digits ("" removes them). Raises 13022 for a text that is
  // not digits, 13023 for a date without a time of day (a negative hour,
  // minute or second); ToXML raises 13023 too when the time of day is taken
  // away after the fraction is set.
  void SetFractionalSeconds(const std::string& digits);

  // Compare the held content; each raises the message of the matching
  // typed access when the value holds another kind or none:
  bool operator==(int value) const;         // 12447
  bool operator==(bool value) const;        // 12565
  bool operator==(const char* text) const;  // 12596; case-sensitive
  bool operator==(double value) const;      // 12799; IEEE 754
  // 12812; all nine fields, and the value has no zone and no fraction, as
  // XMLRPCValue(value) would hold: 12:00:00Z never equals a struct tm.
  bool operator==(const struct tm& value) const;
  bool operator==(std::int64_t value) const;  // 13002
  // Equal kinds with equal content, structs member by member in name order,
  // arrays element by element; an empty value equals only an empty value.
  // Doubles compare by IEEE 754 (a NaN equals nothing); date-times by their
  // nine fields and their zone and fraction as written, so "+01:00",
  // "+0100" and "Z" differ, and so do ".5" and ".50". Never raises.
  bool operator==(const XMLRPCValue& other) const;
  // The negation of operator==(const XMLRPCValue&).
  bool operator!=(const XMLRPCValue& other) const;

  // The member called name (null: the empty name), inserted empty when
  // missing. An empty value first becomes an empty struct. Raises 12813
  // when the value holds another kind.
  XMLRPCValue& operator[](const char* name);
  // The element at index. An empty value first becomes an empty array (and
  // stays one when the index then raises). Raises 10353 when the value holds
  // another kind, 10192 when index is not less than Length().
  XMLRPCValue& operator[](unsigned int index);
  // As above with index taken as unsigned: a negative index raises 10192.
  XMLRPCValue& operator[](int index);
  // The number of elements. Raises 10353 unless an array is held (an empty
  // value is not turned into one).
  unsigned int Length() const;
  // Appends a deep copy of element, taken before the append (so a value may
  // append itself). An empty value first becomes an empty array. Raises
  // 10353 when the value holds another kind.
  void AddElement(const XMLRPCValue& element);

  // Walking a struct, whose members come in the struct's order (by name,
  // bytes compared unsigned):
  //
  //   for (const auto& [name, member] : value.Members()) { ... }
  //
  // Each member is a Member, whose value may be changed in place. Iterators
  // and references stay valid while other members are inserted or removed,
  // and an iterator goes on from its member in name order; removing a
  // member ends those of that member. A member whose name sorts after the
  // last is added without a search, any other after a lookup; a removal
  // moves the members after it in the order. Each raises 12813 unless a struct is held (an empty
  // value is not turned into one):
  Range<MemberIterator> Members();
  Range<ConstMemberIterator> Members() const;
  // The number of members.
  unsigned int MemberCount() const;
  // Whether a member called name (null: the empty name) is there.
  bool HasMember(const char* name) const;
  // The member called name, or null when there is none; never inserts:
  XMLRPCValue* FindMember(const char* name);
  const XMLRPCValue* FindMember(const char* name) const;
  // The member called name; raises 13003, naming it, when there is none.
  const XMLRPCValue& GetMember(const char* name) const;
  // Removes the member called name; false when there was none.
  bool RemoveMember(const char* name);

  // Walking an array: its elements in order, which may be changed in place.
  // The iterators are pointers, valid until the array grows. Raises 10353
  // unless an array is held:
  Range<XMLRPCValue*> Elements();
  Range<const XMLRPCValue*> Elements() const;

  // The XML-RPC text of the held kind: one type element such as
  // "<int>5</int>", never wrapped in <value>; the empty text for an empty
  // value. The caller owns the result. Raises 13001 when the value holds
  // an infinity or a NaN (at any depth), which XML-RPC has no text for;
  // 13030 (a character that XML does not allow) or 13031 (bytes that are
  // not UTF-8) for a string, 13032 or 13033 for a member name, that XML
  // cannot carry, with its place: value["list"][2] is the third element
  // of the member "list"; 13023 for a date-time with a fraction but no
  // time of day.
  std::string ToXML() const;
  // ToXML with settings: with extensions on, an empty value (also at any
  // depth) is written as <nil/>.
  std::string ToXML(const XMLRPCTextSettings& settings) const;
  // The bytes of a binary value as Base64 text, as ToXML writes them.
  // Raises 10057 unless binary data is held.
  std::string ToBase64() const;
  // Replaces what the value holds by the value that text (one type element,
  // optionally after an XML declaration) describes. On failure the value is
  // left exactly as it was. Raises 12814 when text is not well-formed XML
  // (or nests deeper than the XML reader accepts), 10414 when its first
  // top-level node names no value type (a comment or <value> included, and
  // when there is no node at all), 13000 for an <int> or <i4> whose number
  // lies outside the 32-bit range, 13006 to 13009 for a number or a boolean
  // whose text is not whole, 13010 and 13011 for a reference that XML does
  // not define (see "Reading is whole" above), 13012 for a tree that would
  // pass the settings' treeMemoryLimit, and the messages of the kinds'
  // readers.
  // A text whose declaration names ISO-8859-1, windows-1252 or US-ASCII is
  // read converted to UTF-8, as the client reads a response (13040 to 13042
  // as XMLRPCClient.h lists them); any other text is read as its bytes
  // stand.
  void FromXML(const char* text);
  // FromXML with settings: with extensions on, the names and numbers that
  // XMLRPCTextSettings lists are read too.
  void FromXML(const char* text, const XMLRPCTextSettings& settings);

 private:
  friend class ValueAccess;  // the value kinds, their readers and writers

  // Raises message id as an orvan::COrvException; never returns.
  [[noreturn]] static void ThrowExceptionFromResID(unsigned int id);

  // What the value holds, as m_type says: an int, a boolean, a double or a
  // 64-bit integer in place; any other kind behind a pointer to it, which
  // the value owns (null when empty).
  union Content {
    ValueBase* kind = nullptr;
    int i;
    bool b;
    double d;
    std::int64_t i64;
  };
  Content m_content;
  Type m_type;
};

// Prints value for a person to read, laid out as orvnet-call lays out
// results, with no line feed after it:
//
//   {
//     name: "nöpe\x1b[2J"
//     ok: true
//     pids: [
//       41
//       i8 5000000000
//     ]
//     started: dateTime 2024-01-01T12:00:00.25+01:00
//   }
//
// A struct opens with "{" and an array with "[", each member or element
// on a line of its own, indented by two spaces for each level (up to the
// 64th, whose indentation deeper levels keep), and closes on a line of its
// own; an empty one prints as "{}" or "[]". A member's name stands bare
// before ": ", or quoted as a string is when it is empty or holds a space,
// a control character, a double quote, a backslash, a colon or bytes that
// are not UTF-8. The scalars:
//   int          42
//   i8           i8 5000000000
//   boolean      true, false
//   double       the shortest text that reads back as the same double,
//                with a period or an exponent: 2.5, 5.0, 1e+300; inf,
//                -inf, nan
//   string       between double quotes, a double quote and a backslash
//                after a backslash, line feed, carriage return and tab as
//                \n \r \t, the other control characters (U+0000 to
//                U+001F, U+007F) and the bytes that are not UTF-8 as \xhh,
//                U+0080 to U+009F as \u00hh; any other text as it stands
//   date-time    dateTime 1998-07-17T14:08:55, with the fraction and zone
//                as written; a date without a time of day as 1998-07-17
//   binary       base64 AQID (3 bytes)
//   empty value  (no value)
// Numbers print in this form whatever the stream's locale. The output is
// written as it is made: a value nested to any depth prints without
// recursion, and nothing but the stream's own buffer holds it. Raises
// nothing of its own: a stream that fails ends the printing and keeps its
// state (a stream set to throw throws, and a failed allocation as always).
ORVNET_API std::ostream& operator<<(std::ostream& out, const XMLRPCValue& value);

template <typename Iterator>
class XMLRPCValue::Range {
 public:
  // The iterators from first up to last:
  Range(Iterator first, Iterator last) : m_first(first), m_last(last) {}
  Iterator begin() const { return m_first; }
  Iterator end() const { return m_last; }

 private:
  Iterator m_first;
  Iterator m_last;
};

// A forward iterator over a struct's members.
class ORVNET_API XMLRPCValue::MemberIterator {
 public:
  // The iterator traits:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Member;
  using difference_type = std::ptrdiff_t;
  using pointer = Member*;
  using reference = Member&;

  // An iterator that points nowhere, equal only to another such.
  MemberIterator() = default;
  // The member it points to:
  Member& operator*() const { return *m_member; }
  Member* operator->() const { return m_member; }
  // Steps to the next member, or to the end:
  MemberIterator& operator++();
  MemberIterator operator++(int) {
    MemberIterator before = *this;
    ++*this;
    return before;
  }
  // Whether both point to the same member, or both to the end:
  bool operator==(const MemberIterator& other) const { return m_member == other.m_member; }
  bool operator!=(const MemberIterator& other) const { return m_member != other.m_member; }

 private:
  friend class MemberPosition;  // sets the fields below
  friend class ConstMemberIterator;

  Member* m_member = nullptr;     // null at the end
  const void* m_table = nullptr;  // the struct's member table
  // The position in that table, in the table's own form.
  alignas(void*) unsigned char m_position[sizeof(void*)] = {};
};

// A forward iterator over a struct's members, which it does not change.
class ORVNET_API XMLRPCValue::ConstMemberIterator {
 public:
  // The iterator traits:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Member;
  using difference_type = std::ptrdiff_t;
  using pointer = const Member*;
  using reference = const Member&;

  // An iterator that points nowhere, equal only to another such.
  ConstMemberIterator() = default;
  // The same position as other.
  ConstMemberIterator(const MemberIterator& other);
  // The member it points to:
  const Member& operator*() const { return *m_member; }
  const Member* operator->() const { return m_member; }
  // Steps to the next member, or to the end:
  ConstMemberIterator& operator++();
  ConstMemberIterator operator++(int) {
    ConstMemberIterator before = *this;
    ++*this;
    return before;
  }
  // Whether both point to the same member, or both to the end:
  bool operator==(const ConstMemberIterator& other) const { return m_member == other.m_member; }
  bool operator!=(const ConstMemberIterator& other) const { return m_member != other.m_member; }

 private:
  friend class MemberPosition;  // sets the fields below

  const Member* m_member = nullptr;  // null at the end
  const void* m_table = nullptr;     // the struct's member table
  // The position in that table, in the table's own form.
  alignas(void*) unsigned char m_position[sizeof(void*)] = {};
};

}  // namespace Orv_Net_XMLRPC

#endif
