// Conversions between narrow and wide text in a code page, with the
// platform's exceptions for their failures. Library-internal.
#ifndef ORVNET_FRAME_TEXTCONVERSION_H
#define ORVNET_FRAME_TEXTCONVERSION_H

#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace orvan {

// text in codePage (CP_ACP: the calling thread's ANSI code page) as wide
// text, and back. Text of ASCII characters alone, in a code page that keeps
// them, is copied. A failure raises CMemoryException* when memory runs out,
// COleException* with the system's result code otherwise.
std::wstring ToWide(std::string_view text, unsigned int codePage = orvplatform::CP_ACP);
std::string ToNarrow(std::wstring_view text, unsigned int codePage = orvplatform::CP_ACP);

// Whether text is UTF-8 as the conversions above read it: it converts to
// wide text and back unchanged (an invalid sequence would come back as
// U+FFFD). Raises what the conversions raise.
bool IsUTF8(std::string_view text);

// code, a Unicode scalar value (below 0x110000, not a surrogate), as UTF-8
// appended to out.
void AppendUTF8(std::string& out, unsigned long code);

// text in ISO-8859-1, each byte the character of its value, as UTF-8
// appended to out.
void AppendLatin1AsUTF8(std::string_view text, std::string& out);

}  // namespace orvan

#endif
