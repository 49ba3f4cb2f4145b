/*
 * Keeps a last error for each thread, made of a code and an optional detail text, and turns it
 * into a readable message. The two SetLastError overloads replace both parts together, so a detail
 * always belongs to the code beside it. DescribeLastError joins the fixed text for the code with
 * the detail. LastErrorScope copies both parts when it is created and puts them back when it ends,
 * which undoes whatever the work in between has set.
 */
#include "platform/SystemError.h"

#include <utility>

#include "LastErrorScope.h"

namespace orvplatform {

namespace {

// Each thread's last error, as the platform keeps it.
thread_local DWORD t_lastError = ERROR_SUCCESS;
thread_local std::wstring t_lastErrorDetail;

}  // namespace

namespace detail {

// Copies instead of moving, so the error can still be read and described inside the scope.
LastErrorScope::LastErrorScope() : m_code(t_lastError), m_detail(t_lastErrorDetail) {
}

// Must run on the thread that created the scope, since it writes that thread's variables. The swap
// needs no memory, and the detail set in the meantime is destroyed along with m_detail.
LastErrorScope::~LastErrorScope() {
  t_lastError = m_code;
  t_lastErrorDetail.swap(m_detail);
}

}  // namespace detail

DWORD GetLastError() noexcept {
  return t_lastError;
}

void SetLastError(DWORD code) noexcept {
  t_lastError = code;
  // Without this, the detail of an earlier error would be appended to the text of the new code.
  t_lastErrorDetail.clear();
}

void SetLastError(DWORD code, std::wstring detail) {
  t_lastError = code;
  t_lastErrorDetail = std::move(detail);
}

std::wstring DescribeSystemError(DWORD code) {
  // Written without a final full stop, so that a detail can follow after a
  // colon.
  switch (code) {
    case ERROR_SUCCESS:
      return L"The operation completed successfully";
    case ERROR_FILE_NOT_FOUND:
      return L"The system cannot find the file specified";
    case ERROR_TOO_MANY_OPEN_FILES:
      return L"The system cannot open the file";
    case ERROR_INVALID_HANDLE:
      return L"The handle is invalid";
    case ERROR_NOT_ENOUGH_MEMORY:
      return L"Not enough memory is available to complete the operation";
    case ERROR_INVALID_PARAMETER:
      return L"The parameter is incorrect";
    case ERROR_INSUFFICIENT_BUFFER:
      return L"The data area passed to a system call is too small";
    case ERROR_NO_UNICODE_TRANSLATION:
      return L"No mapping for the Unicode character exists in the target code page";
    case ERROR_INTERNET_TIMEOUT:
      return L"The operation timed out";
    case ERROR_INTERNET_INTERNAL_ERROR:
      return L"An internal error occurred in the HTTP transport";
    case ERROR_INTERNET_INVALID_URL:
      return L"The URL is invalid";
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return L"The server name could not be resolved";
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE:
      return L"The type of handle supplied is incorrect for this operation";
    case ERROR_INTERNET_CANNOT_CONNECT:
      return L"The attempt to connect to the server failed";
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return L"The connection with the server has been terminated";
    case ERROR_INTERNET_CONNECTION_RESET:
      return L"The connection with the server has been reset";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
      return L"The date in the certificate is invalid or has expired";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
      return L"The host name in the certificate is invalid or does not match";
    case ERROR_INTERNET_INVALID_CA:
      return L"The certificate authority is invalid or incorrect";
    case ERROR_INTERNET_SEC_INVALID_CERT:
      return L"The server's public key is not the pinned one";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return L"The server response could not be parsed";
    case ERROR_INTERNET_SECURE_FAILURE:
      return L"One or more errors were found in the security certificate presented by the server";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return L"The secure connection with the server could not be established";
    case ERROR_HTTP_HEADER_SIZE_OVERFLOW:
      return L"The header of the server's response is longer than the transport accepts";
    case ERROR_HTTP_RESPONSE_TOO_LARGE:
      return L"The server's response is larger than the response size limit";
    default:
      // A code without a text of its own is still reported by its number, so the result is never
      // empty.
      return L"System error " + std::to_wstring(code);
  }
}

// With ERROR_FILE_NOT_FOUND and the detail "a.cat" this gives "The system cannot find the file
// specified: a.cat"; without a detail the colon is left out too. The stored error is only read, so
// repeated calls give the same text.
std::wstring DescribeLastError() {
  std::wstring text = DescribeSystemError(t_lastError);
  if (!t_lastErrorDetail.empty()) {
    text += L": ";
    text += t_lastErrorDetail;
  }
  return text;
}

}  // namespace orvplatform
