// What the tool tells of a response that it could not read as XML-RPC (a
// proxy's error page, a web server's index): its status, its Content-Type
// and its first line, so that the reader of the error sees what answered.
#ifndef ORVNET_TOOLS_RESPONSESUMMARY_H
#define ORVNET_TOOLS_RESPONSESUMMARY_H

#include <cstddef>
#include <optional>
#include <string>

#include "SecretMask.h"
#include "xmlrpc/XMLRPCClient.h"

namespace orvcall {

// The characters of a server's text that a description quotes; more are
// cut and shown as "...".
constexpr std::size_t kQuotedCharacters = 64;

struct ResponseSummary {
  int statusCode = 0;                      // 0: no response came
  std::optional<std::string> contentType;  // its value as sent; none without the header
  bool bodyEmpty = true;                   // the body holds nothing but white space
  std::string firstLine;                   // the first line that is not blank, its start
};

// The summary of exchange's response, its texts with the secrets of mask
// masked. Keeps only the start of a long first line, enough to quote.
ResponseSummary SummarizeResponse(const Orv_Net_XMLRPC::XMLRPCExchange& exchange,
                                  const SecretMask& mask);

// The summary for an error line, its server texts quoted, cut after
// kQuotedCharacters characters and escaped (TextEscapes.h):
//   status 200, Content-Type "text/html", first line "<!DOCTYPE html>"
// "no Content-Type" without the header, "an empty body" without a line.
std::string DescribeResponse(const ResponseSummary& summary);

}  // namespace orvcall

#endif
