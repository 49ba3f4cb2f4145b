// The platform's exception base classes. Exceptions of this family are
// thrown by pointer to a heap object; the catcher owns the object and
// releases it with Delete(), which frees it only when its auto-delete flag is
// set (as the default constructor sets it).
#ifndef ORVPLATFORM_CEXCEPTION_H
#define ORVPLATFORM_CEXCEPTION_H

#include <new>
#include <utility>

#include "PlatformExport.h"
#include "Types.h"

// The root object class of the platform's class library.
class ORVPLATFORM_API CObject {
 public:
  virtual ~CObject();

 protected:
  // Only derived classes make, copy and assign the root, which holds no data:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// The base of the platform's exceptions: thrown by pointer, released by the
// catcher with Delete().
class ORVPLATFORM_API CException : public CObject {
 public:
  // Sets the auto-delete flag: the object was made with new and Delete()
  // releases it.
  CException();
  // For objects that live elsewhere (on the stack, as members): with false,
  // Delete() does nothing.
  explicit CException(bool autoDelete);
  ~CException() override;

  // Releases a heap object whose auto-delete flag is set; never throws.
  void Delete() noexcept;

  // Copies a description of the error into buffer (at most capacity - 1
  // characters and a terminating zero) and stores a help-context id through
  // helpContext when it is not null. The base has no description: it stores
  // an empty text and returns false. capacity must be at least 1.
  virtual bool GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                               unsigned int* helpContext = nullptr) const;

  // Whether Delete() frees the object: true for objects made with new.
  bool m_bAutoDelete;
};

// Thrown when memory runs out.
class ORVPLATFORM_API CMemoryException : public CException {
 public:
  CMemoryException();
  bool GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                       unsigned int* helpContext = nullptr) const override;
};

// Carries a COM-style result code, m_sc.
class ORVPLATFORM_API COleException : public CException {
 public:
  // An exception that carries sc.
  explicit COleException(orvplatform::HRESULT sc);
  bool GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                       unsigned int* helpContext = nullptr) const override;

  // The result code.
  orvplatform::HRESULT m_sc;
};

// Throw a new heap object by pointer; they never return:
[[noreturn]] ORVPLATFORM_API void AfxThrowMemoryException();
[[noreturn]] ORVPLATFORM_API void AfxThrowOleException(orvplatform::HRESULT sc);

namespace orvplatform {

inline constexpr HRESULT S_OK = 0;                                           // success
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000EU);  // out of memory
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057U);   // invalid argument

// Runs operation and returns what it returns. A std::bad_alloc that leaves
// it becomes the platform's out-of-memory exception (CMemoryException, by
// pointer): the one form in which every layer reports that memory ran out.
template <typename Operation>
decltype(auto) WithMemoryException(Operation&& operation) {
  try {
    return std::forward<Operation>(operation)();
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}

// The result code of a system error code, as the platform forms it: a code
// of zero or less unchanged, otherwise 0x80070000 with the low 16 bits.
constexpr HRESULT HResultFromSystemError(DWORD code) {
  return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                         : static_cast<HRESULT>((code & 0x0000FFFFU) | 0x80070000U);
}

}  // namespace orvplatform

#endif
