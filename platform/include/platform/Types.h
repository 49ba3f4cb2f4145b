// The platform's fixed-width integer names, as the stand-ins' signatures use
// them.
#ifndef ORVPLATFORM_TYPES_H
#define ORVPLATFORM_TYPES_H

#include <cstdint>

namespace orvplatform {

using DWORD = std::uint32_t;       // 32-bit unsigned
using DWORD_PTR = std::uintptr_t;  // pointer-sized unsigned, used for contexts
using HRESULT = std::int32_t;      // COM-style result code
using HINSTANCE = const void*;     // any address inside a loaded module names it

}  // namespace orvplatform

#endif
