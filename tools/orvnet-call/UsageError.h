// orvcall::UsageError: a command line, or a standard input of calls, that
// the tool cannot use.
#ifndef ORVNET_TOOLS_USAGEERROR_H
#define ORVNET_TOOLS_USAGEERROR_H

#include <stdexcept>

namespace orvcall {

// The text says what is wrong; the tool prints it on one line and exits
// with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orvcall

#endif
