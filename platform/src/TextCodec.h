// Conversions shared by the stand-ins that must not touch the calling
// thread's last error (loading a string, formatting an insert): they cannot
// fail, they replace what they cannot convert. Internal to liborvplatform.
#ifndef ORVPLATFORM_SRC_TEXTCODEC_H
#define ORVPLATFORM_SRC_TEXTCODEC_H

#include <string>
#include <string_view>

namespace orvplatform::detail {

// UTF-8 to wide text; every maximal invalid subsequence becomes one U+FFFD.
void AppendUtf8AsWide(std::string_view text, std::wstring& out);

// Narrow text in the calling thread's ANSI code page (CP_ACP) to wide text;
// invalid sequences become U+FFFD.
void AppendAcpAsWide(std::string_view text, std::wstring& out);

// Wide text to UTF-8; surrogates and values beyond U+10FFFF become '?'.
void AppendWideAsUtf8(std::wstring_view text, std::string& out);

}  // namespace orvplatform::detail

#endif
