// The character set an XML text is written in, and its conversion to UTF-8,
// for the readers, which read UTF-8 alone. Library-internal.
//
// The set is found in this order: a byte-order mark (UTF-16, or UTF-8
// whatever follows it); the encoding of the XML declaration at the text's
// start (after white space; the name without case); the charset that came
// with the text (a response's Content-Type); UTF-8. A text in UTF-8, and one
// that names no set at all, is read as it stands: finding that out looks at
// its declaration and at nothing after it.
#ifndef ORVNET_XMLRPC_ENCODING_DOCUMENTENCODING_H
#define ORVNET_XMLRPC_ENCODING_DOCUMENTENCODING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace Orv_Net_XMLRPC {

// The character sets that the library reads.
enum class DocumentCharset : unsigned char {
  kUTF8,         // read as it stands, whatever its bytes
  kLatin1,       // ISO-8859-1: each byte is the character of its value
  kWindows1252,  // ISO-8859-1 but 0x80 to 0x9F, as windows-1252 has them
  kASCII,        // US-ASCII: a byte above 0x7F is refused
  kUTF16LE,      // UTF-16, low byte first
  kUTF16BE,      // UTF-16, high byte first
};

// For a text that ends with its first zero byte, in place of its length.
inline constexpr std::size_t kZeroTerminated = static_cast<std::size_t>(-1);

// The character set of text (length bytes, or kZeroTerminated), with
// charset the name that came with it (empty: none). Looks at the text's
// first bytes only. Raises 13040, quoting the name (its first 64
// characters), for a name that none of the sets has, and 13042 for a
// UTF-16 name where the text does not begin as UTF-16 does.
DocumentCharset FindDocumentCharset(const char* text, std::size_t length, std::string_view charset);

// The text in UTF-8: null when it is UTF-8 already (nothing is copied;
// read text itself), else converted.c_str(), converted holding the text
// converted (a byte-order mark dropped). A zero byte ends a text in a set of
// single bytes; a UTF-16 text is length bytes long, or with an odd length
// one fewer when the last is zero (the HTTP client ends a body with a zero
// byte of its own). Raises what FindDocumentCharset raises, 13041 for
// bytes that are no character of the set (naming them and their offset),
// and the out-of-memory exception.
const char* DocumentInUTF8(const char* text, std::size_t length, std::string_view charset,
                           std::string& converted);

// The charset parameter of a Content-Type value ("text/xml;
// charset=ISO-8859-1"), its quotes taken off; empty when there is none.
std::string_view CharsetOfContentType(std::string_view contentType);

}  // namespace Orv_Net_XMLRPC

#endif
