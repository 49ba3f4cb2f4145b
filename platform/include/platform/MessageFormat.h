// Message formatting with numbered inserts, in the platform's style: %1 to
// %99 name inserts by position, each optionally followed by a printf-like
// conversion between exclamation marks (%1!S! narrow text, %1!s! wide text,
// %1!d! integer; flags, width and precision as printf takes them). %% is a
// percent sign, %n a line feed, %t a tab, %r a carriage return; %!, %. and
// "% " stand for the character itself, and %0 ends the message.
//
// Inserts are passed with their types, so a text can never make the
// formatter read memory that was not given: a reference to an insert that is
// missing stays in the output as written, and an insert whose conversion does
// not match its type is written according to its own type.
#ifndef ORVPLATFORM_MESSAGEFORMAT_H
#define ORVPLATFORM_MESSAGEFORMAT_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/PlatformExport.h"

namespace orvplatform {

// One insert: narrow text, wide text or a 32-bit integer. Holds a copy.
class ORVPLATFORM_API MessageInsert {
 public:
  enum class Kind { Narrow, Wide, Integer };

  MessageInsert(std::string_view narrow) : m_kind(Kind::Narrow), m_narrow(narrow) {}
  MessageInsert(const char* narrow) : MessageInsert(std::string_view(narrow ? narrow : "")) {}
  MessageInsert(const std::string& narrow) : MessageInsert(std::string_view(narrow)) {}
  MessageInsert(std::wstring_view wide) : m_kind(Kind::Wide), m_wide(wide) {}
  MessageInsert(const wchar_t* wide) : MessageInsert(std::wstring_view(wide ? wide : L"")) {}
  MessageInsert(const std::wstring& wide) : MessageInsert(std::wstring_view(wide)) {}
  MessageInsert(std::int32_t number) : m_kind(Kind::Integer), m_number(number) {}

  Kind GetKind() const { return m_kind; }
  const std::string& Narrow() const { return m_narrow; }
  const std::wstring& Wide() const { return m_wide; }
  std::int32_t Number() const { return m_number; }

 private:
  Kind m_kind;
  std::string m_narrow;
  std::wstring m_wide;
  std::int32_t m_number = 0;
};

// Formats format with the count inserts at inserts. Narrow inserts are
// widened with the calling thread's ANSI code page (CP_ACP).
ORVPLATFORM_API std::wstring FormatMessageText(std::wstring_view format,
                                               const MessageInsert* inserts, std::size_t count);

inline std::wstring FormatMessageText(std::wstring_view format,
                                      std::initializer_list<MessageInsert> inserts) {
  return FormatMessageText(format, inserts.begin(), inserts.size());
}

}  // namespace orvplatform

#endif
