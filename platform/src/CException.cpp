/*
 * Implements exception objects that the throw helpers allocate with new and throw as pointers, to
 * be released through Delete. The GetErrorMessage variants hand a fixed text to one shared
 * routine, which cuts it to the caller's buffer.
 */
#include "platform/CException.h"

#include <new>

CObject::~CObject() = default;

CException::CException() : m_bAutoDelete(true) {
}

CException::CException(bool autoDelete) : m_bAutoDelete(autoDelete) {
}

CException::~CException() = default;

void CException::Delete() noexcept {
  if (m_bAutoDelete) {
    // Requires an object created with new; no member may be touched afterwards.
    delete this;
  }
}

namespace {

bool CopyDescription(const wchar_t* text, wchar_t* buffer, unsigned int capacity,
                     unsigned int* helpContext) {
  // Cleared before the buffer check, so it is zeroed even when the call returns false.
  if (helpContext != nullptr) {
    *helpContext = 0;
  }
  if (buffer == nullptr || capacity == 0) {
    return false;
  }
  unsigned int i = 0;
  // Keeps one place for the terminator: capacity 4 yields "Out" from "Out of memory.", still
  // returning true.
  for (; text[i] != L'\0' && i + 1 < capacity; ++i) {
    buffer[i] = text[i];
  }
  buffer[i] = L'\0';
  return true;
}

}  // namespace

bool CException::GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                                 unsigned int* helpContext) const {
  // The result is dropped: the buffer becomes empty, yet false reports no description.
  CopyDescription(L"", buffer, capacity, helpContext);
  return false;
}

CMemoryException::CMemoryException() = default;

bool CMemoryException::GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                                       unsigned int* helpContext) const {
  return CopyDescription(L"Out of memory.", buffer, capacity, helpContext);
}

COleException::COleException(orvplatform::HRESULT sc) : m_sc(sc) {
}

bool COleException::GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                                    unsigned int* helpContext) const {
  return CopyDescription(L"A COM operation failed.", buffer, capacity, helpContext);
}

void AfxThrowMemoryException() {
  // A failure to allocate the exception itself surfaces as std::bad_alloc.
  throw new CMemoryException();
}

void AfxThrowOleException(orvplatform::HRESULT sc) {
  throw new COleException(sc);
}
