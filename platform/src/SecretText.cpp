#include "platform/SecretText.h"

#include <string.h>

namespace orvplatform {

void WipeText(std::string& text) noexcept {
  // The whole buffer: a shorter text assigned earlier may have left bytes
  // of a longer one beyond the end.
  text.resize(text.capacity());
  explicit_bzero(text.data(), text.size());
  text.clear();
}

}  // namespace orvplatform
