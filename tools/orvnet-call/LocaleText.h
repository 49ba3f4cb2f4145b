// Text in the encoding of the locale that the tool runs in, which is the
// encoding of its command line and of its readable output, to and from the
// wide text that the library takes.
#ifndef ORVNET_TOOLS_LOCALETEXT_H
#define ORVNET_TOOLS_LOCALETEXT_H

#include <string>

namespace orvcall {

// text as wide text. what names the text in the UsageError raised when it
// is not valid in the locale's encoding or holds a NUL character.
std::wstring Widen(const std::string& text, const char* what);

// text in the locale's encoding; a character that it cannot represent
// becomes '?'.
std::string Narrow(const std::wstring& text);

}  // namespace orvcall

#endif
