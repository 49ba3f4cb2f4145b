/*
 * Implements an exception that carries a wide message, a message number and an owned chain of
 * inner exceptions. Copying duplicates the whole chain and destruction frees it. The class name,
 * which what() builds on first use and caches, stands in for an empty message in GetMessage, and
 * the full and UTF-8 texts inherit that fallback because they are built on GetMessage.
 */
#include "errors/COrvException.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "frame/TextConversion.h"
#include "platform/CodePage.h"

namespace orvan {

namespace {

// "class " and the readable name of a type, as the platform's type
// information spells it.
std::string ReadableClassName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence free as the deleter. If it fails, the
  // raw type name follows the prefix.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return std::string("class ") + (status == 0 && demangled ? demangled.get() : type.name());
}

}  // namespace

COrvException::COrvException(const std::wstring& message) : m_message(message) {
}

COrvException::COrvException(const std::wstring& message, unsigned int messageId)
    : m_message(message), m_messageId(messageId) {
}

COrvException::COrvException(const COrvException& other)
    : std::exception(other), m_message(other.m_message), m_messageId(other.m_messageId) {
  // The copy recurses down the chain, so each object owns its own inner exceptions and no two
  // destructors delete the same one.
  if (other.m_pInnerException != nullptr) {
    m_pInnerException = new COrvException(*other.m_pInnerException);
  }
}

COrvException& COrvException::operator=(const COrvException& other) {
  if (this != &other) {
    // Copy first, so that a failed copy leaves this object as it was.
    std::unique_ptr<COrvException> inner;
    if (other.m_pInnerException != nullptr) {
      inner = std::make_unique<COrvException>(*other.m_pInnerException);
    }
    std::wstring message = other.m_message;
    delete m_pInnerException;
    m_pInnerException = inner.release();
    m_message.swap(message);
    m_messageId = other.m_messageId;
    // The next what() builds the name again, so a pointer it returned earlier must not be used
    // after an assignment.
    m_className.clear();
  }
  return *this;
}

COrvException::~COrvException() {
  delete m_pInnerException;
}

const char* COrvException::what() const noexcept {
  if (m_className.empty()) {
    try {
      // typeid of *this gives the dynamic type, so a derived exception reports its own class name.
      m_className = ReadableClassName(typeid(*this));
    } catch (...) {
      // Building the name allocates and may throw, which noexcept forbids; a literal needs no
      // memory.
      return "class orvan::COrvException";
    }
  }
  return m_className.c_str();
}

COrvException* COrvException::GetInnerException() const {
  return m_pInnerException;
}

std::wstring COrvException::GetMessage() const {
  if (!m_message.empty()) {
    return m_message;
  }
  // Each byte of the class name becomes one wide character.
  const std::string name = what();
  std::wstring widened;
  widened.reserve(name.size());
  for (unsigned char c : name) {
    widened.push_back(static_cast<wchar_t>(c));
  }
  return widened;
}

std::wstring COrvException::GetFullMessage() const {
  std::wstring full = GetMessage();
  // Outermost first: "A" with an inner "B" gives "A B".
  for (const COrvException* inner = m_pInnerException; inner != nullptr;
       inner = inner->GetInnerException()) {
    full += L' ';
    full += inner->GetMessage();
  }
  return full;
}

std::string COrvException::GetMessageUTF8() const {
  return ToNarrow(GetMessage(), orvplatform::CP_UTF8);
}

unsigned int COrvException::GetMessageId() const noexcept {
  return m_messageId;
}

void COrvException::SetMessage(const std::wstring& message) {
  if (&message != &m_message) {
    m_message = message;
  }
}

}  // namespace orvan
