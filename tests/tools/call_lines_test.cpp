// The calls of --multicall as the tool reads them from its standard input:
// each line's call, the parameters in both forms, the secrets of env:
// arguments, and the line and column of what is refused.
#include "CallLines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "UsageError.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCValue;
using orvcall::CallBatch;
using orvcall::ReadCallLines;

// Read hands a text to ReadCallLines through a string stream, as if it came from standard input,
// and gets back a CallBatch: the calls in line order and the secrets found on the way. The tests
// of accepted input look into that batch, with ParamsXML turning a call's parameters into one
// comparable text. The tests of refused input expect a UsageError instead, and compare its
// wording, since that is where the line is named. Tests that use env: arguments set the variable
// before Read runs and unset it afterwards.
CallBatch Read(const std::string& text) {
  std::istringstream in(text);
  return ReadCallLines(in);
}

// The element names in the text show each parameter's type as well as its value, so an int 5 and a
// string "5" differ. The ";" closes every parameter, which makes their number visible; a call
// without parameters gives an empty text. A call index past the end throws from at().
std::string ParamsXML(const CallBatch& batch, std::size_t call) {
  std::string xml;
  for (const XMLRPCValue& param : batch.calls.at(call).params) {
    xml += param.ToXML() + ";";
  }
  return xml;
}

// The empty line and the line of white space give no call, and a CR before the line feed is no
// part of the JSON. Under "args" a string without a type prefix is typed by its look: "5" becomes
// an int, "x" stays a string.
TEST(CallLines, ReadsEachLineInOrder) {
  const CallBatch batch = Read(
      "{\"method\": \"add\", \"params\": [2, 3]}\n"
      "\n"
      "  \t\r\n"
      "{\"method\": \"echo\", \"args\": [\"b64:SGVsbG8=\", \"t:19980717\", \"5\", \"x\"]}\r\n"
      "{\"method\": \"caf\\u00e9\"}");  // the last line without its line feed
  // The size must be fatal when wrong, because the lines below index calls 0 to 2 unchecked.
  ASSERT_EQ(batch.calls.size(), 3u);
  EXPECT_EQ(batch.calls[0].methodName, L"add");
  EXPECT_EQ(ParamsXML(batch, 0), "<int>2</int>;<int>3</int>;");
  EXPECT_EQ(batch.calls[1].methodName, L"echo");
  EXPECT_EQ(ParamsXML(batch, 1),
            "<base64>SGVsbG8=</base64>;<dateTime.iso8601>19980717</dateTime.iso8601>;"
            "<int>5</int>;<string>x</string>;");
  EXPECT_EQ(batch.calls[2].methodName, L"caf\u00e9");
  EXPECT_TRUE(batch.calls[2].params.empty());
  EXPECT_TRUE(batch.secrets.empty());
}

TEST(CallLines, NothingGivesNoCall) {
  EXPECT_TRUE(Read("").calls.empty());
  EXPECT_TRUE(Read("\n\n").calls.empty());
}

TEST(CallLines, KeepsTheValuesOfEnvArgumentsAsSecrets) {
  ::setenv("ORVNET_CALL_LINES_TOKEN", "s3cret", 1);
  // The variable is looked up while the line is read, so it has to be set by now.
  const CallBatch batch =
      Read("{\"method\": \"login\", \"args\": [\"env:s:ORVNET_CALL_LINES_TOKEN\", \"s:user\"]}\n");
  ::unsetenv("ORVNET_CALL_LINES_TOKEN");
  // The call itself still carries the real value; being a secret does not alter what is sent.
  EXPECT_EQ(ParamsXML(batch, 0), "<string>s3cret</string>;<string>user</string>;");
  // Only the env: argument counts: "s:user" on the same line adds no secret.
  ASSERT_EQ(batch.secrets.size(), 1u);
  EXPECT_TRUE(batch.secrets[0] == XMLRPCValue(std::string("s3cret")));
}

struct RefusedCase {
  const char* name;
  std::string text;
  std::string message;  // the whole text of the UsageError
};

TEST(CallLines, RefusesALineNamingIt) {
  const RefusedCase cases[] = {
      {"JSON at fault: line and column", "{\"method\": \"a\"}\n\n{\"method\": \"b\",}\n",
       "standard input, line 3, column 16: expected a member name in double quotes"},
      {"no object", "[1]\n",
       "standard input, line 1: a call is {\"method\": NAME, \"params\": [...]} or "
       "{\"method\": NAME, \"args\": [\"i:5\", ...]}"},
      {"another member", "{\"method\": \"a\", \"param\": []}\n",
       "standard input, line 1: a call has no member \"param\"; a call is {\"method\": NAME, "
       "\"params\": [...]} or {\"method\": NAME, \"args\": [\"i:5\", ...]}"},
      {"no method", "{\"params\": []}\n",
       "standard input, line 1: the member \"method\", a string, is missing"},
      {"a method that is no string", "{\"method\": 5}\n",
       "standard input, line 1: the member \"method\", a string, is missing"},
      {"both forms", "{\"method\": \"a\", \"params\": [], \"args\": []}\n",
       "standard input, line 1: a call has \"params\" or \"args\", not both"},
      {"params no array", "{\"method\": \"a\", \"params\": 5}\n",
       "standard input, line 1: \"params\" is an array of JSON values"},
      {"args no array", "{\"method\": \"a\", \"args\": \"i:5\"}\n",
       "standard input, line 1: \"args\" is an array of strings such as \"i:5\""},
      {"an arg that is no string", "{\"method\": \"a\", \"args\": [\"i:5\", 6]}\n",
       "standard input, line 1: argument 2 of \"args\" is no string"},
      {"an arg that does not fit its type", "{\"method\": \"a\", \"args\": [\"i:x\"]}\n",
       "standard input, line 1: argument 1 of \"args\": not a whole number: i:x"},
      {"an env: variable that is not set",
       "{\"method\": \"a\", \"args\": [\"env:s:ORVNET_CALL_LINES_UNSET\"]}\n",
       "standard input, line 1: argument 1 of \"args\": the environment variable "
       "ORVNET_CALL_LINES_UNSET is not set: env:s:ORVNET_CALL_LINES_UNSET"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Read(c.text);
      // This failure does not end the test, so the remaining cases still run.
      ADD_FAILURE() << "read without error";
    } catch (const orvcall::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A plain argument that does not fit is quoted in the message, as i:x is above. For an env:
// argument the message may name the variable but not its value, so the value here is malformed
// JSON, which forces an error while the secret is at hand.
TEST(CallLines, NeverShowsTheValueOfAnEnvArgument) {
  ::setenv("ORVNET_CALL_LINES_TOKEN", "{\"not\": s3cret}", 1);
  try {
    Read("{\"method\": \"a\", \"args\": [\"env:json:ORVNET_CALL_LINES_TOKEN\"]}\n");
    ADD_FAILURE() << "read without error";
  } catch (const orvcall::UsageError& e) {
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("ORVNET_CALL_LINES_TOKEN"), std::string::npos);
  }
  ::unsetenv("ORVNET_CALL_LINES_TOKEN");
}

// The brackets and quotes bring the second line to four bytes more than the bound. It is also no
// object, so the expected message shows that the length is judged before the content.
TEST(CallLines, RefusesALineLongerThanTheBound) {
  const std::string line = "[\"" + std::string(orvcall::kMaxCallLineBytes, 'x') + "\"]\n";
  try {
    Read("{\"method\": \"a\"}\n" + line);
    ADD_FAILURE() << "read without error";
  } catch (const orvcall::UsageError& e) {
    // The bound is spelled out here, so a new kMaxCallLineBytes needs this text checked too.
    EXPECT_EQ(std::string(e.what()), "standard input, line 2: longer than 64 MiB");
  }
}

}  // namespace
