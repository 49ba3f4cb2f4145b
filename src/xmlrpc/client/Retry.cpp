#include "xmlrpc/client/Retry.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "frame/ErrorReporting.h"
#include "frame/MessageIds.h"

namespace Orv_Net_XMLRPC {

RetryKind RetryKindOfCause(GenericException::Cause cause) {
  using Cause = GenericException::Cause;
  switch (cause) {
    // Nothing reached a server that could run the call.
    case Cause::Resolve:
    case Cause::Connect:
    case Cause::TLSHandshake:
    case Cause::ConnectTimeout:
      return RetryKind::kSafe;
    // The request may have gone out and been run.
    case Cause::Reset:
    case Cause::ClosedAfterSent:
    case Cause::IdleTimeout:
    case Cause::LeastRate:
    case Cause::TotalTimeout:
      return RetryKind::kIfIdempotent;
    // A certificate, a limit, a broken answer or a want of descriptors
    // would end the next try the same way.
    case Cause::None:
    case Cause::Certificate:
    case Cause::ResponseLimit:
    case Cause::NotDecodable:
    case Cause::Protocol:
    case Cause::NoDescriptor:
    case Cause::Other:
    // The caller ended the call: trying again would go against that.
    case Cause::Deadline:
    case Cause::Cancelled:
      break;
  }
  return RetryKind::kNever;
}

RetryKind RetryKindOfStatus(int status) {
  switch (status) {
    case 503:  // the server did not take the request
      return RetryKind::kSafe;
    case 502:  // a gateway's server failed, or went silent, after it may
    case 504:  // have taken the request
      return RetryKind::kIfIdempotent;
    default:
      return RetryKind::kNever;
  }
}

std::chrono::milliseconds BackoffBefore(const XMLRPCRetryPolicy& policy, int retry, double unit) {
  const std::int64_t ceiling = policy.maxBackoff.count();
  std::int64_t base = policy.initialBackoff.count();
  for (int doubled = 1; doubled < retry && base < ceiling; ++doubled) {
    base = base > ceiling / 2 ? ceiling : base * 2;
  }
  base = std::min(base, ceiling);
  const double share = 0.5 + 0.5 * std::clamp(unit, 0.0, 1.0);
  return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(base) * share));
}

std::optional<std::chrono::milliseconds> RetryAfterWait(std::string_view value, std::time_t now) {
  const auto begin = value.find_first_not_of(" \t");
  const auto end = value.find_last_not_of(" \t");
  if (begin == std::string_view::npos) {
    return std::nullopt;
  }
  value = value.substr(begin, end - begin + 1);
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // More than a day's seconds is as good as no end.
    if (value.size() > 9) {
      return std::chrono::milliseconds::max();
    }
    return std::chrono::seconds(std::stoll(std::string(value)));
  }
  // "Sun, 06 Nov 1994 08:49:37 GMT", read in the C locale's names.
  const std::string text(value);
  tm when{};
  const char* rest = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &when);
  if (rest == nullptr || *rest != '\0') {
    return std::nullopt;
  }
  const std::time_t at = timegm(&when);
  return std::chrono::seconds(at > now ? at - now : 0);
}

void CheckRetryPolicy(const XMLRPCRetryPolicy& policy) {
  namespace msg = orvan::msg;
  if (policy.attempts < 1) {
    orvan::ThrowMessage(msg::kRetryAttemptsBelowOne, {static_cast<std::int32_t>(policy.attempts)});
  }
  const auto refuse = [](const char* field, std::chrono::milliseconds wait) {
    orvan::ThrowMessage(msg::kRetryWaitInvalid, {std::string(field), std::to_string(wait.count())});
  };
  if (policy.initialBackoff.count() < 0) {
    refuse("initialBackoff", policy.initialBackoff);
  }
  if (policy.maxBackoff.count() < 0) {
    refuse("maxBackoff", policy.maxBackoff);
  }
  if (policy.retryAfterCap.count() < 0) {
    refuse("retryAfterCap", policy.retryAfterCap);
  }
  if (policy.initialBackoff > policy.maxBackoff) {
    refuse("initialBackoff", policy.initialBackoff);
  }
}

double JitterUnit() {
  thread_local std::minstd_rand generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace Orv_Net_XMLRPC
