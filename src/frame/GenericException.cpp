/*
 * Stores a message with its number, system error code and cause, all set at construction, and
 * hands them out unchanged, as UTF-8 or through a caller's buffer. An empty message stays empty
 * here.
 */
#include "errors/GenericException.h"

#include <algorithm>
#include <utility>

#include "frame/TextConversion.h"
#include "platform/CodePage.h"

GenericException::GenericException() = default;

GenericException::GenericException(std::wstring message, unsigned int messageId,
                                   std::uint32_t systemError, Cause cause)
    : m_message(std::move(message)),
      m_messageId(messageId),
      m_systemError(systemError),
      m_cause(cause) {
}

unsigned int GenericException::GetMessageId() const noexcept {
  return m_messageId;
}

std::uint32_t GenericException::GetSystemError() const noexcept {
  return m_systemError;
}

GenericException::Cause GenericException::GetCause() const noexcept {
  return m_cause;
}

std::string GenericException::GetMessageUTF8() const {
  return orvan::ToNarrow(m_message, orvplatform::CP_UTF8);
}

GenericException::~GenericException() = default;

bool GenericException::GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                                       unsigned int* helpContext) const {
  if (helpContext != nullptr) {
    *helpContext = 0;
  }
  if (buffer == nullptr || capacity == 0) {
    return true;
  }
  // One place is kept for the terminator, which copy does not write: capacity 4 and "abcdef" give
  // "abc" and a null. Longer text is cut silently, and the result is still true.
  const std::size_t n = std::min<std::size_t>(m_message.size(), capacity - 1);
  m_message.copy(buffer, n);
  buffer[n] = L'\0';
  return true;
}
