// The line that the tool writes on standard error for an error that the
// library raised, in a form that a script can test without reading the
// localized message:
//
//   orvnet-call: error NUMBER: MESSAGE
//   orvnet-call: error 12811 (CAUSE): MESSAGE       a failed request
//
// NUMBER is the message number (GetMessageId(); left out, with "error",
// when it is 0), CAUSE the word for GenericException::Cause (CauseWord).
// For 12816 (a response that is no XML-RPC) and 12858 (an HTTP status that
// is no success) the line goes on with "; the response: " and the
// response's description (DescribeResponse), when one came.
#ifndef ORVNET_TOOLS_ERRORLINE_H
#define ORVNET_TOOLS_ERRORLINE_H

#include <optional>
#include <string>

#include "ResponseSummary.h"
#include "errors/GenericException.h"

namespace orvcall {

// The word for cause, in small letters and hyphens, the same in every
// language: "resolve", "connect", "tls-handshake", "certificate",
// "connect-timeout", "idle-timeout", "least-rate", "total-timeout",
// "response-limit", "not-decodable", "reset", "protocol", "no-descriptor",
// "closed-after-sent", "deadline", "cancelled", "other"; null for
// Cause::None.
const char* CauseWord(GenericException::Cause cause);

// The line, ending with a line feed. message is written as ServerLine
// writes it with escape (Output.h); response is the last response that
// came, if any.
std::string FormatErrorLine(unsigned int messageId, GenericException::Cause cause,
                            const std::wstring& message, bool escape,
                            const std::optional<ResponseSummary>& response);

}  // namespace orvcall

#endif
