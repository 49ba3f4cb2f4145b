// The library's own version: the one it was built with, whatever headers
// the program that loads it was compiled with.
#include "OrvNetVersion.h"

namespace Orv_Net {

int GetVersion() noexcept {
  return ORVNET_VERSION;
}

const char* GetVersionString() noexcept {
  return ORVNET_VERSION_STRING;
}

}  // namespace Orv_Net
