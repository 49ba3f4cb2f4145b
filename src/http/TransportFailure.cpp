#include "http/TransportFailure.h"

#include <cstdint>
#include <string>
#include <utility>

#include "frame/ErrorReporting.h"
#include "platform/SystemError.h"

namespace Orv_Net_HTTP {

namespace {

using orvplatform::RequestFailureCause;
using orvplatform::RequestFailureInfo;

// Message arguments are passed as text, so numbers are converted first.
std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// The catalog's words for what ended the request; empty when its cause has
// none of its own.
std::wstring DescribeCause(const RequestFailureInfo& info) {
  namespace msg = orvan::msg;
  switch (info.cause) {
    case RequestFailureCause::ConnectTimeout:
      return orvan::FormatMessageById(msg::kConnectTimedOut, {Number(info.limit), info.text});
    case RequestFailureCause::IdleTimeout:
      return orvan::FormatMessageById(msg::kIdleTimedOut, {Number(info.limit)});
    case RequestFailureCause::LeastRate:
      return orvan::FormatMessageById(msg::kBelowLeastRate,
                                      {Number(info.limit), Number(info.window)});
    case RequestFailureCause::TotalTimeout:
      return orvan::FormatMessageById(msg::kTotalTimedOut, {Number(info.limit)});
    case RequestFailureCause::ResponseTooLarge:
      return orvan::FormatMessageById(info.decoded ? msg::kDecodedPastLimit : msg::kBodyPastLimit,
                                      {Number(info.limit)});
    case RequestFailureCause::AnnouncedTooLarge:
      return orvan::FormatMessageById(msg::kAnnouncedPastLimit,
                                      {Number(info.announced), Number(info.limit)});
    case RequestFailureCause::NotDecodable:
      return orvan::FormatMessageById(msg::kBodyNotDecodable, {info.text});
    case RequestFailureCause::ClosedAfterSent:
      return orvan::FormatMessageById(msg::kClosedAfterSent, {});
    case RequestFailureCause::TooManyCookies:
      return orvan::FormatMessageById(msg::kTooManyCookies, {Number(info.limit)});
    case RequestFailureCause::Deadline:
      return orvan::FormatMessageById(msg::kDeadlinePassed, {});
    case RequestFailureCause::Cancelled:
      return orvan::FormatMessageById(msg::kCallsCancelled, {});
    case RequestFailureCause::Other:
      break;
  }
  return std::wstring();
}

// The cause that a bound names; Other for a failure that is no bound's,
// whose code then tells.
GenericException::Cause CauseOfBound(RequestFailureCause cause) {
  using Cause = GenericException::Cause;
  switch (cause) {
    case RequestFailureCause::ConnectTimeout:
      return Cause::ConnectTimeout;
    case RequestFailureCause::IdleTimeout:
      return Cause::IdleTimeout;
    case RequestFailureCause::LeastRate:
      return Cause::LeastRate;
    case RequestFailureCause::TotalTimeout:
      return Cause::TotalTimeout;
    case RequestFailureCause::ResponseTooLarge:
    case RequestFailureCause::AnnouncedTooLarge:
      return Cause::ResponseLimit;
    case RequestFailureCause::NotDecodable:
      return Cause::NotDecodable;
    case RequestFailureCause::ClosedAfterSent:
      return Cause::ClosedAfterSent;
    case RequestFailureCause::TooManyCookies:
      return Cause::Protocol;
    case RequestFailureCause::Deadline:
      return Cause::Deadline;
    case RequestFailureCause::Cancelled:
      return Cause::Cancelled;
    case RequestFailureCause::Other:
      break;
  }
  return Cause::Other;
}

}  // namespace

void ThrowRequestFailure(orvplatform::DWORD code, const RequestFailureInfo& info) {
  GenericException::Cause cause = orvan::CauseOfSystemError(code);
  if (info.cause != RequestFailureCause::Other) {
    cause = CauseOfBound(info.cause);
  }
  std::wstring detail = DescribeCause(info);
  if (!detail.empty()) {
    detail += L" (" + info.target + L")";
    orvplatform::SetLastError(code, std::move(detail));
  }
  orvan::ThrowLastSystemError(cause);
}

void ThrowRequestFailure(orvplatform::HINTERNET request) {
  const orvplatform::DWORD code = orvplatform::GetLastError();
  RequestFailureInfo info;
  // The query leaves the last error as it is for an open request.
  if (orvplatform::HttpQueryFailure(request, &info)) {
    ThrowRequestFailure(code, info);
  }
  orvan::ThrowLastSystemError();
}

}  // namespace Orv_Net_HTTP
