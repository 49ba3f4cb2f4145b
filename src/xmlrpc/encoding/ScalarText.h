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

// Every conversion here follows the C locale, whatever locale the host
// program has set: the wire text of a number does not change with the
// user's language. The numbers and flags take their element's whole text:
// white space around it (as the C library has it) and nothing else beside
// it. A refused text raises its message with the text, trimmed, as
// ShownText shows it.

// An optional sign and decimal digits; anything else, the empty text
// included, raises 13006. A number outside the 32-bit range raises 13000
// with the number's text, instead of wrapping into another number.
int IntFromText(std::string_view text);
// The same in 64 bits; a number outside their range raises 13005.
std::int64_t Int64FromText(std::string_view text);
// true for "1" or "true", false for "0" or "false" (either word in any
// case); anything else raises 13008.
bool BooleanFromText(std::string_view text);
// A decimal number: an optional sign, digits with an optional point and
// decimals (digits on at least one side of it), an optional exponent ('e'
// or 'E', an optional sign, digits). Anything else, the empty text, the
// hexadecimal forms and the words for infinity and NaN included, raises
// 13007; a number beyond the doubles' range raises 13009. One too small
// for a double reads as the nearest one, as strtod reads it.
double DoubleFromText(std::string_view text);
// How a message shows a text that came from outside: its first 64 bytes
// (cut at a character's start), with "..." after them when there are more.
std::string ShownText(std::string_view text);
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
