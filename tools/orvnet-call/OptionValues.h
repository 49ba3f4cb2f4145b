// The values of the options that take a number or a header: --timeout
// SECONDS, --retry N and --header 'Name: value'.
#ifndef ORVNET_TOOLS_OPTIONVALUES_H
#define ORVNET_TOOLS_OPTIONVALUES_H

#include <chrono>
#include <string>
#include <utility>

namespace orvcall {

// The longest --timeout, in seconds: about 31 years, far beyond any call,
// and small enough that its milliseconds fit every clock's count.
constexpr double kMaxTimeoutSeconds = 1e9;

// SECONDS, a positive decimal number (fractions allowed: 0.5, 2.25),
// rounded up to whole milliseconds. Raises UsageError for anything else,
// zero and numbers beyond kMaxTimeoutSeconds included.
std::chrono::milliseconds ParseTimeout(const std::string& text);

// The most --retry takes, as curl takes it.
constexpr int kMaxRetries = 1000;

// N of --retry, a whole number from 0 to kMaxRetries. Raises UsageError for
// anything else.
int ParseRetries(const std::string& text);

// 'Name: value' taken apart at the first colon; the white space around the
// value goes. Raises UsageError when there is no colon or no name; what the
// name and value may hold is the client's to check (XMLRPCClient::SetHeader).
std::pair<std::string, std::string> ParseHeader(const std::string& text);

}  // namespace orvcall

#endif
