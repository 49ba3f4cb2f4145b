/*
 * Builds the tool's error line for standard error from a message number, a cause, the message text
 * and, where one came, the response. FormatErrorLine appends the parts in a fixed order, taking
 * the cause's word from CauseWord and the message from ServerLine. It keeps no state, so the same
 * arguments give the same line.
 */
#include "ErrorLine.h"

#include <errors/MessageIds.h>

#include "Output.h"

namespace orvcall {

namespace {

// The library's messages about a response that came: one that is no
// XML-RPC, and an HTTP status that is no success.
constexpr unsigned int kResponseUnreadable = orvan::msg::kResponseReadFailed;
constexpr unsigned int kHTTPErrorStatus = orvan::msg::kHTTPErrorStatus;

}  // namespace

const char* CauseWord(GenericException::Cause cause) {
  using Cause = GenericException::Cause;
  // There is no default label, so a compiler that checks switches over enums can point out a cause
  // that has no word here yet.
  switch (cause) {
    case Cause::None:
      return nullptr;
    case Cause::Resolve:
      return "resolve";
    case Cause::Connect:
      return "connect";
    case Cause::TLSHandshake:
      return "tls-handshake";
    case Cause::Certificate:
      return "certificate";
    case Cause::ConnectTimeout:
      return "connect-timeout";
    case Cause::IdleTimeout:
      return "idle-timeout";
    case Cause::LeastRate:
      return "least-rate";
    case Cause::TotalTimeout:
      return "total-timeout";
    case Cause::ResponseLimit:
      return "response-limit";
    case Cause::NotDecodable:
      return "not-decodable";
    case Cause::Reset:
      return "reset";
    case Cause::Protocol:
      return "protocol";
    case Cause::NoDescriptor:
      return "no-descriptor";
    case Cause::ClosedAfterSent:
      return "closed-after-sent";
    case Cause::Deadline:
      return "deadline";
    case Cause::Cancelled:
      return "cancelled";
    case Cause::Other:
      break;
  }
  // Other, and a cause that a later library adds.
  return "other";
}

std::string FormatErrorLine(unsigned int messageId, GenericException::Cause cause,
                            const std::wstring& message, bool escape,
                            const std::optional<ResponseSummary>& response) {
  std::string line = "orvnet-call: ";
  // With number 0 the cause is dropped together with the number, and the message follows the
  // prefix directly.
  if (messageId != 0) {
    line += "error " + std::to_string(messageId);
    if (const char* word = CauseWord(cause)) {
      line += std::string(" (") + word + ")";
    }
    line += ": ";
  }
  line += ServerLine(message, escape);
  // A response with status code 0 counts as none. The optional is tested before it is
  // dereferenced, since reading an empty one is undefined.
  if ((messageId == kResponseUnreadable || messageId == kHTTPErrorStatus) && response &&
      response->statusCode != 0) {
    line += "; the response: " + DescribeResponse(*response);
  }
  return line + "\n";
}

}  // namespace orvcall
