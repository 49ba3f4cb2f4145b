// The calling thread's last system error: a numeric code and, where the
// failing stand-in knows more than the code says, a detail text (the host
// that did not resolve, why a certificate was refused). Every stand-in that
// fails sets it; nothing else changes it. Each thread has its own.
#ifndef ORVPLATFORM_SYSTEMERROR_H
#define ORVPLATFORM_SYSTEMERROR_H

#include <string>

#include "platform/PlatformExport.h"
#include "platform/Types.h"

namespace orvplatform {

// Codes that the stand-ins set. The numbers are the platform's own.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_INTERNET_SECURE_FAILURE = 12175;
// The server's public key is none of the pinned ones.
inline constexpr DWORD ERROR_INTERNET_SEC_INVALID_CERT = 12169;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
// The transport's bounds on a response, in the platform's range of HTTP
// errors.
inline constexpr DWORD ERROR_HTTP_HEADER_SIZE_OVERFLOW = 12182;
inline constexpr DWORD ERROR_HTTP_RESPONSE_TOO_LARGE = 12184;

// The calling thread's last error code.
ORVPLATFORM_API DWORD GetLastError() noexcept;
// Sets the code and clears the detail text.
ORVPLATFORM_API void SetLastError(DWORD code) noexcept;
// Sets the code together with a detail text that describes this occurrence.
ORVPLATFORM_API void SetLastError(DWORD code, std::wstring detail);

// A text describing the calling thread's last error, read at the moment of
// the call: the code's own description followed by the detail text, if any.
ORVPLATFORM_API std::wstring DescribeLastError();
// The fixed description of a code (also for codes that are not listed).
ORVPLATFORM_API std::wstring DescribeSystemError(DWORD code);

}  // namespace orvplatform

#endif
