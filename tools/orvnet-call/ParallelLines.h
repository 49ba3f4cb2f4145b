// What --parallel reads and writes: the URLs of a --url-file, and one JSON
// line per server, in the order of the URLs:
//
//   {"url":"http://a/RPC2","value":...}
//   {"url":"http://b/RPC2","fault":{"faultCode":4,"faultString":"..."}}
//   {"url":"http://c/RPC2","error":{"number":12811,"cause":"connect","message":"..."}}
//
// "cause" is CauseWord's word, left out for an error that is no failed
// request (and "number" for one without a number).
#ifndef ORVNET_TOOLS_PARALLELLINES_H
#define ORVNET_TOOLS_PARALLELLINES_H

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "xmlrpc/XMLRPCBatch.h"

namespace orvcall {

// Up to this many servers at once; curl's --parallel-max stops at 300, the
// batch at none, and the descriptors at about a thousand.
constexpr std::size_t kMaxParallel = 1000;
constexpr std::size_t kDefaultParallel = 50;

// N of --parallel-max, a whole number from 1 to kMaxParallel. Raises
// UsageError for anything else.
std::size_t ParseParallelMax(const std::string& text);

// The URLs of a --url-file: one a line, white space around it trimmed;
// blank lines and lines that begin with # are skipped.
std::vector<std::string> ReadURLLines(std::istream& in);

// The server's line, ending with a line feed.
std::string FormatServerLine(const std::string& url, Orv_Net_XMLRPC::XMLRPCBatchResult& result);

}  // namespace orvcall

#endif
