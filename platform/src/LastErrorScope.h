// Keeps the calling thread's last error, its code and its detail, across
// work that may set it, for the stand-ins that must never change the error
// they may be describing. Library-internal.
#ifndef ORVPLATFORM_LASTERRORSCOPE_H
#define ORVPLATFORM_LASTERRORSCOPE_H

#include <string>

#include "platform/Types.h"

namespace orvplatform::detail {

class LastErrorScope {
 public:
  LastErrorScope();
  ~LastErrorScope();
  LastErrorScope(const LastErrorScope&) = delete;
  LastErrorScope& operator=(const LastErrorScope&) = delete;

 private:
  DWORD m_code;
  std::wstring m_detail;
};

}  // namespace orvplatform::detail

#endif
