// Text that must not outlive its use (a key's passphrase, a password): its
// bytes are overwritten before its storage is given back, whenever it is
// replaced, cleared or destroyed.
#ifndef ORVPLATFORM_SECRETTEXT_H
#define ORVPLATFORM_SECRETTEXT_H

#include <string>
#include <string_view>

#include "platform/PlatformExport.h"

namespace orvplatform {

// Overwrites every byte of text, its unused capacity included, then
// empties it.
ORVPLATFORM_API void WipeText(std::string& text) noexcept;

// A string that wipes itself. Copies are independent and wipe themselves
// too.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : m_text(text) {}
  SecretText(const SecretText& other) = default;
  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      Assign(other.m_text);
    }
    return *this;
  }
  ~SecretText() { WipeText(m_text); }

  void Assign(std::string_view text) {
    WipeText(m_text);
    m_text.assign(text.data(), text.size());
  }
  const std::string& Text() const { return m_text; }
  bool Empty() const { return m_text.empty(); }
  bool operator==(const SecretText& other) const { return m_text == other.m_text; }
  bool operator!=(const SecretText& other) const { return m_text != other.m_text; }

 private:
  std::string m_text;
};

}  // namespace orvplatform

#endif
