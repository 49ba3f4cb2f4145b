// Base64 (RFC 4648, standard alphabet) of byte data.
#ifndef ORVUTILITY_BASE64UTIL_H
#define ORVUTILITY_BASE64UTIL_H

#include "utility/UtilityExport.h"

namespace orvan::utility {

class ORVUTILITY_API Base64Util {
 public:
  // Encodes length bytes at data (data may be null when length is 0). Returns
  // a new array whose first *count characters are the text, with trailing
  // '=' padding and no line breaks; the array also ends with a NUL, which
  // *count does not include. The caller releases it with delete[].
  static char* Encode(const unsigned char* data, unsigned int length, unsigned int* count);

  // Decodes length characters at text. Accepts every text that Encode
  // writes, white space anywhere between the characters, and texts without
  // their trailing '='. Returns a new array whose first *count bytes are the
  // data; any other character, or a length that cannot be a Base64 text,
  // gives a count of 0. The caller releases the array with delete[], also
  // when the count is 0.
  static unsigned char* Decode(const char* text, unsigned int length, unsigned int* count);

  // Decodes length characters at text in one pass when they are exactly
  // what Encode writes: a multiple of four characters of the alphabet, '='
  // only as the last one or two. Writes the bytes to data, which has room
  // for length / 4 * 3 of them, sets *count and returns true; returns false
  // for any other text (data may then have been written to), which Decode
  // reads instead. Gives the bytes that Decode gives.
  static bool DecodeWritten(const char* text, unsigned int length, unsigned char* data,
                            unsigned int* count);
};

}  // namespace orvan::utility

#endif
