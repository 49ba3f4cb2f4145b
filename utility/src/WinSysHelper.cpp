/*
 * Forwards to the platform layer; call it before another call changes the error.
 */
#include "utility/WinSysHelper.h"

#include "platform/SystemError.h"

namespace orvan::utility {

std::wstring WinSysHelper::GetLastSystemError() {
  return orvplatform::DescribeLastError();
}

}  // namespace orvan::utility
