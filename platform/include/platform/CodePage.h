// Conversion between narrow (8-bit) and wide text in a code page.
//
// CP_ACP, the "calling thread's ANSI code page", is the character set of the
// calling thread's current C locale (uselocale, falling back to the global
// locale), and UTF-8 in the C and POSIX locales, which a program has until
// it chooses one: their ASCII alone would lose every other character.
// CP_UTF8 is UTF-8 whatever the locale says. As on the platform,
// characters that the target cannot represent do not fail a conversion:
// narrow to wide turns an invalid sequence into U+FFFD, wide to narrow writes
// the default character '?'. What remains to fail is bad arguments and a
// too-small buffer.
#ifndef ORVPLATFORM_CODEPAGE_H
#define ORVPLATFORM_CODEPAGE_H

#include "platform/PlatformExport.h"
#include "platform/Types.h"

namespace orvplatform {

inline constexpr unsigned int CP_ACP = 0;
inline constexpr unsigned int CP_UTF8 = 65001;

// Converts srcLength bytes at src (-1: up to and including its NUL) into
// dst. With dstLength 0 nothing is written and the number of wide characters
// needed is returned. Returns the number of characters written, or 0 with the
// last error set: ERROR_INVALID_PARAMETER for a null src, a negative length
// other than -1, a null dst with a positive dstLength, or an unknown code
// page; ERROR_INSUFFICIENT_BUFFER when dst is too small. flags must be 0.
ORVPLATFORM_API int MultiByteToWideChar(unsigned int codePage, DWORD flags, const char* src,
                                        int srcLength, wchar_t* dst, int dstLength);

// The converse: srcLength wide characters (-1: up to and including the NUL)
// into dst bytes, with the same conventions. A character that the code page
// cannot represent becomes defaultChar (null: '?'; must be null for
// CP_UTF8), and *usedDefault (when given) tells whether that happened.
ORVPLATFORM_API int WideCharToMultiByte(unsigned int codePage, DWORD flags, const wchar_t* src,
                                        int srcLength, char* dst, int dstLength,
                                        const char* defaultChar, bool* usedDefault);

// Whether codePage writes each ASCII character as the byte of the same value
// and reads that byte back as the character (CP_ACP: in the calling
// thread's locale of the moment). Text that is all ASCII then converts byte
// for byte, with the results that the functions above give.
ORVPLATFORM_API bool CodePageKeepsAscii(unsigned int codePage);

}  // namespace orvplatform

#endif
