// Descriptions of system errors.
#ifndef ORVUTILITY_WINSYSHELPER_H
#define ORVUTILITY_WINSYSHELPER_H

#include <string>

#include "utility/UtilityExport.h"

namespace orvan::utility {

class ORVUTILITY_API WinSysHelper {
 public:
  // A text describing the calling thread's last system error, read now.
  static std::wstring GetLastSystemError();
};

}  // namespace orvan::utility

#endif
