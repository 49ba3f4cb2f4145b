/*
 * Turns message numbers and system error codes into thrown exceptions. Texts are loaded by number,
 * formatted with inserts where given, and put into the exception together with the number.
 * ThrowMessage throws a COrvException by value, while the GenericException functions throw a
 * pointer, so handlers must catch the matching form. The system error path depends on the calling
 * thread's last error, which has to be read before other calls can replace it.
 */
#include "frame/ErrorReporting.h"

#include <memory>

#include "errors/COrvException.h"
#include "errors/GenericException.h"
#include "platform/CException.h"
#include "platform/Resources.h"
#include "platform/SystemError.h"
#include "utility/WinSysHelper.h"

namespace orvan {

using orvplatform::HRESULT;

std::wstring LoadMessageText(unsigned int id) {
  return orvplatform::LoadStringW(id);
}

std::wstring FormatMessageById(unsigned int id, std::initializer_list<MessageInsert> inserts) {
  std::wstring format = LoadMessageText(id);
  if (format.empty()) {
    // No text for this number: the exception then answers with its class
    // name, as for any message without text.
    return format;
  }
  return orvplatform::FormatMessageText(format, inserts);
}

void ThrowMessage(unsigned int id) {
  throw COrvException(LoadMessageText(id), id);
}

void ThrowMessage(unsigned int id, std::initializer_list<MessageInsert> inserts) {
  // A missing text does not stop the throw: the exception then has an empty message but still
  // carries id.
  throw COrvException(FormatMessageById(id, inserts), id);
}

void ThrowGenericException(unsigned int id, const std::wstring& message) {
  // release() gives up ownership, so the handler that catches the pointer has to dispose of the
  // object.
  throw std::make_unique<GenericException>(message, id).release();
}

GenericException::Cause CauseOfSystemError(orvplatform::DWORD code) {
  using Cause = GenericException::Cause;
  switch (code) {
    case orvplatform::ERROR_INTERNET_NAME_NOT_RESOLVED:
      return Cause::Resolve;
    case orvplatform::ERROR_INTERNET_CANNOT_CONNECT:
      return Cause::Connect;
    case orvplatform::ERROR_INTERNET_SECURE_FAILURE:
    case orvplatform::ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return Cause::TLSHandshake;
    case orvplatform::ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case orvplatform::ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case orvplatform::ERROR_INTERNET_INVALID_CA:
    case orvplatform::ERROR_INTERNET_SEC_INVALID_CERT:
      return Cause::Certificate;
    case orvplatform::ERROR_INTERNET_CONNECTION_RESET:
    case orvplatform::ERROR_INTERNET_CONNECTION_ABORTED:
      return Cause::Reset;
    case orvplatform::ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case orvplatform::ERROR_HTTP_HEADER_SIZE_OVERFLOW:
      return Cause::Protocol;
    case orvplatform::ERROR_HTTP_RESPONSE_TOO_LARGE:
      return Cause::ResponseLimit;
    case orvplatform::ERROR_TOO_MANY_OPEN_FILES:
      return Cause::NoDescriptor;
    default:
      return Cause::Other;
  }
}

void ThrowLastSystemError() {
  // CauseOfSystemError only compares the code, so the last error is unchanged when the overload
  // reads it again.
  ThrowLastSystemError(CauseOfSystemError(orvplatform::GetLastError()));
}

void ThrowLastSystemError(GenericException::Cause cause) {
  // Read the description first: loading the message text must not be able to
  // change what is described.
  const orvplatform::DWORD code = orvplatform::GetLastError();
  const std::wstring description = utility::WinSysHelper::GetLastSystemError();
  // The description is the single insert of the message. Code and cause are stored separately, so
  // they reach the handler even when the message text is missing and the formatted result is
  // empty.
  throw std::make_unique<GenericException>(FormatMessageById(msg::kSystemError, {description}),
                                           msg::kSystemError, code, cause)
      .release();
}

void ThrowConversionError(HRESULT hr) {
  // Lack of memory gets its own exception type; the Afx call throws, so the OLE exception is
  // raised only for other codes.
  if (hr == orvplatform::E_OUTOFMEMORY) {
    AfxThrowMemoryException();
  }
  AfxThrowOleException(hr);
}

}  // namespace orvan
