// How the scalar kinds turn the text of their element into content, shared
// by the kinds' own readers and the single-pass document reader, so that
// both convert alike. Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_SCALARTEXT_H
#define ORVNET_XMLRPC_ENCODING_SCALARTEXT_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace Orv_Net_XMLRPC {

// The conversions that take a C string read only as far as the number
// goes, so the text may also be a piece of a larger buffer that a character
// ending the number (white space, '<') follows. Every conversion here
// follows the C locale, whatever locale the host program has set: the wire
// text of a number does not change with the user's language.

// As atoi converts: leading white space, a sign, digits, anything after
// them ignored; 0 without digits. A number outside the 32-bit range raises
// 13000 with the number's text, instead of wrapping into another number.
int IntFromText(const char* text);
// The same in 64 bits; a number outside their range raises 13005.
std::int64_t Int64FromText(const char* text);
// true for "1" or "true" (any case) with white space around, else false.
bool BooleanFromText(std::string_view text);
// As atof converts in the C locale; 0.0 without a number.
double DoubleFromText(const char* text);
// "%4d%02d%02d" or, with a 'T', "%4d%02d%02dT%02d:%02d:%02d"; raises 10318
// or 10352 when the fields are not all there. After the seconds may come
// fractional seconds and a zone (DateTimeValue::Suffix), after a date
// alone a zone; suffix is set to them, a view into text. White space may
// follow; anything else raises 13020 with the text.
struct tm DateTimeFromText(std::string_view text, std::string_view& suffix);
// The date or date and time of a text in exactly the form that the writer
// writes ("dddddddd" or "ddddddddTdd:dd:dd", then the suffix), as
// DateTimeFromText reads it; false, value and suffix untouched, for any
// other text.
bool DateTimeFromWrittenText(std::string_view text, struct tm& value, std::string_view& suffix);
// Decodes Base64 text into bytes; an empty or refused text leaves bytes as
// they were.
void BinaryFromText(std::string_view text, std::vector<unsigned char>& bytes);

// The kinds' element text written at at, as ToXML writes it; each returns
// the end of the text. at must have room for kLongestScalarText
// characters.
inline constexpr std::size_t kLongestScalarText = 400;
char* WriteIntText(char* at, int value);
char* WriteInt64Text(char* at, std::int64_t value);
// Fixed notation with a period: six decimals where they read back as the
// same double, else the shortest text that does. Raises 13001 for an
// infinity or a NaN, which XML-RPC cannot carry.
char* WriteDoubleText(char* at, double value);
// The date and the time of day, without the suffix that a DateTimeValue
// may hold after them.
char* WriteDateTimeText(char* at, const struct tm& value);

// Base64 text of bytes, appended to out, as ToXML writes it.
void AppendBase64Text(std::string& out, const std::vector<unsigned char>& bytes);
}  // namespace Orv_Net_XMLRPC

#endif
