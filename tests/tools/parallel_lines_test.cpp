// What --parallel reads (--parallel-max, a --url-file) and the line it
// writes for each server.
#include "ParallelLines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "UsageError.h"
#include "errors/GenericException.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCBatchResult;
using Orv_Net_XMLRPC::XMLRPCValue;
using Outcome = XMLRPCBatchResult::Outcome;

TEST(ParallelLines, ParallelMaxIsAWholeNumberWithinTheBound) {
  EXPECT_EQ(orvcall::ParseParallelMax("1"), 1U);
  EXPECT_EQ(orvcall::ParseParallelMax("1000"), 1000U);
  // Unlike the retries, 0 is refused here. The last number is greater than even an unsigned 64-bit
  // integer holds, so the overflow has to be noticed.
  for (const char* text : {"", "0", "-1", "+1", "1001", "2.5", "3 ", "x", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(orvcall::ParseParallelMax(text), orvcall::UsageError);
  }
}

TEST(ParallelLines, URLFileSkipsBlankAndCommentLines) {
  // Blanks, tabs and the carriage return of a Windows line end are cut from both ends, and a
  // comment may be indented. The last URL counts although no line feed follows it.
  std::istringstream in("http://a/\n\n  # not a server\n\t http://b:8080/RPC2 \r\n#x\nhttp://c");
  EXPECT_EQ(orvcall::ReadURLLines(in),
            (std::vector<std::string>{"http://a/", "http://b:8080/RPC2", "http://c"}));
}

TEST(ParallelLines, OneLinePerServerWithItsValueFaultOrError) {
  XMLRPCBatchResult value;
  value.outcome = Outcome::Value;
  value.value = XMLRPCValue(7);
  XMLRPCBatchResult fault;
  fault.outcome = Outcome::Fault;
  fault.faultCode = 4;
  fault.faultCodeValue = XMLRPCValue(4);
  fault.faultStringUTF8 = "no \"way\"\n";
  // No outcome is set for this result or the two after it, so one that was never given a value or
  // fault is reported as an error.
  XMLRPCBatchResult failed;
  failed.messageId = 12811;
  failed.cause = GenericException::Cause::Deadline;
  failed.messageUTF8 = "ran out";
  // Has no cause, so the "cause" member is left out rather than written empty.
  XMLRPCBatchResult refused;
  refused.messageId = 13120;
  refused.messageUTF8 = "bad URL";
  // Has no message number either, which leaves just the message in the error object.
  XMLRPCBatchResult unnumbered;
  unnumbered.messageUTF8 = "out of memory";
  const struct {
    // Pointers, so that the rows refer to the results above instead of copying them.
    XMLRPCBatchResult* result;
    const char* line;
  } cases[] = {
      {&value, "{\"url\":\"http://a/\",\"value\":7}\n"},
      {&fault,
       "{\"url\":\"http://a/\",\"fault\":{\"faultCode\":4,\"faultString\":\"no "
       "\\\"way\\\"\\n\"}}\n"},
      {&failed,
       "{\"url\":\"http://a/\",\"error\":{\"number\":12811,\"cause\":\"deadline\","
       "\"message\":\"ran out\"}}\n"},
      {&refused, "{\"url\":\"http://a/\",\"error\":{\"number\":13120,\"message\":\"bad URL\"}}\n"},
      {&unnumbered, "{\"url\":\"http://a/\",\"error\":{\"message\":\"out of memory\"}}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The line feed inside the fault string must come out as \n in the JSON text: a raw one would
    // split the record, and a reader that goes line by line would get two broken halves.
    EXPECT_EQ(orvcall::FormatServerLine("http://a/", *c.result), c.line);
  }
}

}  // namespace
