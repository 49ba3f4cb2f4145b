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
  const std::wstring format = LoadMessageText(id);
  if (format.empty()) {
    // No text for this number: the exception then answers with its class
    // name, as for any message without text.
    return format;
  }
  return orvplatform::FormatMessageText(format, inserts);
}

void ThrowMessage(unsigned int id) {
  throw COrvException(LoadMessageText(id));
}

void ThrowMessage(unsigned int id, std::initializer_list<MessageInsert> inserts) {
  throw COrvException(FormatMessageById(id, inserts));
}

void ThrowGenericException(const std::wstring& message) {
  auto exception = std::make_unique<GenericException>();
  exception->m_message = message;
  throw exception.release();
}

void ThrowLastSystemError() {
  // Read the description first: loading the message text must not be able to
  // change what is described.
  const std::wstring description = utility::WinSysHelper::GetLastSystemError();
  ThrowGenericException(FormatMessageById(msg::kSystemError, {description}));
}

void ThrowConversionError(HRESULT hr) {
  if (hr == orvplatform::E_OUTOFMEMORY) {
    AfxThrowMemoryException();
  }
  AfxThrowOleException(hr);
}

}  // namespace orvan
