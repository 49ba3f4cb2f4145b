// When a failed call is tried again, and how long the client waits first
// (XMLRPCRetryPolicy). Library-internal; the decisions are functions of
// their inputs alone, so that they can be checked on their own.
#ifndef ORVNET_XMLRPC_CLIENT_RETRY_H
#define ORVNET_XMLRPC_CLIENT_RETRY_H

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

#include "errors/GenericException.h"
#include "xmlrpc/XMLRPCClient.h"

namespace Orv_Net_XMLRPC {

// Whether a failure may be tried again.
enum class RetryKind {
  kNever,         // trying again would fail the same way, or is no transport matter
  kSafe,          // the server cannot have run the call
  kIfIdempotent,  // the server may have run it
};

// The kind of a transport failure with cause, and of an HTTP status.
RetryKind RetryKindOfCause(GenericException::Cause cause);
RetryKind RetryKindOfStatus(int status);

// Whether policy lets a failure of kind be tried again.
inline bool RetryAllowed(RetryKind kind, const XMLRPCRetryPolicy& policy) {
  return kind == RetryKind::kSafe || (kind == RetryKind::kIfIdempotent && policy.idempotent);
}

// The wait before try number retry + 1 (retry 1 follows the first try):
// between half and all of min(maxBackoff, initialBackoff * 2^(retry - 1)),
// where unit, from 0 to 1, places it.
std::chrono::milliseconds BackoffBefore(const XMLRPCRetryPolicy& policy, int retry, double unit);

// The wait that a Retry-After value asks for: delta-seconds, or an HTTP
// date (IMF-fixdate) counted from now; nothing when it is neither. A date
// in the past asks for no wait.
std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view value, std::time_t now);

// Raises 13250 or 13251 for a policy that means nothing.
void CheckRetryPolicy(const XMLRPCRetryPolicy& policy);

// A number from 0 to 1 from the calling thread's generator, for the
// backoff's jitter.
double JitterUnit();

}  // namespace Orv_Net_XMLRPC

#endif
