/*
 * Copies the exception's message into a caller's buffer, cut to fit and always terminated; with no
 * buffer it still succeeds.
 */
#include "errors/GenericException.h"

#include <algorithm>

GenericException::GenericException() = default;

GenericException::~GenericException() = default;

bool GenericException::GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                                       unsigned int* helpContext) const {
  if (helpContext != nullptr) {
    *helpContext = 0;
  }
  if (buffer == nullptr || capacity == 0) {
    return true;
  }
  // One place is kept for the terminator: capacity 4 takes three characters.
  const std::size_t n = std::min<std::size_t>(m_message.size(), capacity - 1);
  m_message.copy(buffer, n);
  buffer[n] = L'\0';
  return true;
}
