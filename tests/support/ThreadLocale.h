// Switches the calling thread to a C locale for the lifetime of the object
// (uselocale), which also switches the calling thread's ANSI code page.
#ifndef ORVNET_TESTS_THREADLOCALE_H
#define ORVNET_TESTS_THREADLOCALE_H

#include <locale.h>

#include <stdexcept>
#include <string>

namespace orvtest {

class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name)
      : m_locale(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr))) {
    if (m_locale == static_cast<locale_t>(nullptr)) {
      throw std::runtime_error(std::string("locale not installed: ") + name);
    }
    m_previous = uselocale(m_locale);
  }
  ~ThreadLocale() {
    uselocale(m_previous);
    freelocale(m_locale);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t m_locale;
  locale_t m_previous;
};

}  // namespace orvtest

#endif
