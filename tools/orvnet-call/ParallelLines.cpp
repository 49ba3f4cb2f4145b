/*
 * Handles the text at both ends of a run over several servers: the limit on how many are called at
 * once, the URLs read from a stream, and a line of JSON for each result. FormatServerLine puts its
 * object together around WriteJSON and AppendJSONString, and shares FormatFaultCode and CauseWord
 * with the tool's other output, so that codes and cause words agree.
 */
#include "ParallelLines.h"

#include <charconv>

#include "ErrorLine.h"
#include "JSONWriter.h"
#include "Output.h"
#include "UsageError.h"

namespace orvcall {

std::size_t ParseParallelMax(const std::string& text) {
  std::size_t count = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, count);
  // count is unsigned, so from_chars takes no minus sign and "-1" fails through error, as does a
  // number too large for the type.
  if (text.empty() || text[0] == '+' || error != std::errc() || stop != end || count == 0 ||
      count > kMaxParallel) {
    throw UsageError("--parallel-max takes a whole number of servers at once from 1 to " +
                     std::to_string(kMaxParallel) + ": " + text);
  }
  return count;
}

std::vector<std::string> ReadURLLines(std::istream& in) {
  std::vector<std::string> urls;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    // '#' marks a comment only as the first character that is not blank, so a URL with a fragment
    // is kept whole. Counting '\r' as blank lets lines that end in CR LF work.
    if (first == std::string::npos || line[first] == '#') {
      continue;
    }
    const std::size_t last = line.find_last_not_of(" \t\r");
    urls.push_back(line.substr(first, last - first + 1));
  }
  return urls;
}

std::string FormatServerLine(const std::string& url, Orv_Net_XMLRPC::XMLRPCBatchResult& result) {
  using Outcome = Orv_Net_XMLRPC::XMLRPCBatchResult::Outcome;
  std::string out = "{\"url\":";
  AppendJSONString(out, url);
  switch (result.outcome) {
    case Outcome::Value:
      return out + ",\"value\":" + WriteJSON(result.value) + "}\n";
    case Outcome::Fault:
      out += ",\"fault\":{\"faultCode\":" +
             FormatFaultCode(result.faultCodeValue, result.faultCode, OutputForm::kJSON) +
             ",\"faultString\":";
      AppendJSONString(out, result.faultStringUTF8);
      return out + "}}\n";
    case Outcome::Error:
      break;
  }
  out += ",\"error\":{";
  // The number and the cause can each be left out and bring their own comma. The message is
  // written last in every case, so the object stays valid JSON.
  if (result.messageId != 0) {
    out += "\"number\":" + std::to_string(result.messageId) + ",";
  }
  if (const char* word = CauseWord(result.cause)) {
    out += std::string("\"cause\":\"") + word + "\",";
  }
  out += "\"message\":";
  AppendJSONString(out, result.messageUTF8);
  return out + "}}\n";
}

}  // namespace orvcall
