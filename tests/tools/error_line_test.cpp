// The error line that a script tests: the message number, the cause of a
// failed request in words, the message escaped on request, and the response
// described for the two messages about one.
#include "ErrorLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

using Cause = GenericException::Cause;
using orvcall::FormatErrorLine;
using orvcall::ResponseSummary;

TEST(ErrorLine, NamesEachCauseByItsOwnWord) {
  // Scripts may compare these words, so a changed word breaks them. A new cause needs its own row
  // here, as nothing in the test goes through the enumeration by itself.
  const struct {
    Cause cause;
    const char* word;
  } cases[] = {
      {Cause::Resolve, "resolve"},
      {Cause::Connect, "connect"},
      {Cause::TLSHandshake, "tls-handshake"},
      {Cause::Certificate, "certificate"},
      {Cause::ConnectTimeout, "connect-timeout"},
      {Cause::IdleTimeout, "idle-timeout"},
      {Cause::LeastRate, "least-rate"},
      {Cause::TotalTimeout, "total-timeout"},
      {Cause::ResponseLimit, "response-limit"},
      {Cause::NotDecodable, "not-decodable"},
      {Cause::Reset, "reset"},
      {Cause::Protocol, "protocol"},
      {Cause::NoDescriptor, "no-descriptor"},
      {Cause::ClosedAfterSent, "closed-after-sent"},
      {Cause::Deadline, "deadline"},
      {Cause::Cancelled, "cancelled"},
      {Cause::Other, "other"},
  };
  // Gathers the words to find duplicates: a set keeps equal ones once.
  std::set<std::string> words;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // Number and message are the same for each row, so only the word in parentheses can make a
    // difference.
    EXPECT_EQ(
        FormatErrorLine(12811, c.cause, L"A system error occurred: x", false, std::nullopt),
        std::string("orvnet-call: error 12811 (") + c.word + "): A system error occurred: x\n");
    words.insert(c.word);
  }
  // Fewer words than rows would mean that two causes share a word and a script could not tell them
  // apart.
  EXPECT_EQ(words.size(), std::size(cases));
  // No cause gives null and not an empty word; the line then has no parentheses after the number,
  // as the next test expects.
  EXPECT_EQ(orvcall::CauseWord(Cause::None), nullptr);
}

TEST(ErrorLine, GivesTheNumberAndTheMessageOnOneLine) {
  // Holds an escape character, a line feed and a blank at the end. Without escaping the line feed
  // becomes a space and the escape character stays raw; with it they are written as \n and \x1b.
  // The blank at the end goes in both cases, and the quotes stay as they are.
  const std::wstring message = L"The text \"a\x1b\" is\nnot an integer ";
  const struct {
    const char* name;
    // With 0 the words "error N" are left out altogether, and the message follows the tool's name.
    unsigned int id;
    bool escape;
    const char* line;
  } cases[] = {
      {"as it came", 13006, false,
       "orvnet-call: error 13006: The text \"a\x1b\" is not an integer\n"},
      {"escaped", 13006, true,
       "orvnet-call: error 13006: The text \"a\\x1b\" is\\nnot an integer\n"},
      {"no number", 0, false, "orvnet-call: The text \"a\x1b\" is not an integer\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatErrorLine(c.id, Cause::None, message, c.escape, std::nullopt), c.line);
  }
}

TEST(ErrorLine, DescribesTheResponseOfTheMessagesAboutOne) {
  // Its Content-Type is left unset, which the line must report as "no Content-Type".
  ResponseSummary page;
  page.statusCode = 502;
  page.bodyEmpty = false;
  page.firstLine = "<html>";
  ResponseSummary none;  // the transport failed: no response came
  const struct {
    // The number decides as well as the response: 12816 and 12858 describe the page, while 13006
    // leaves it out even when it is given.
    unsigned int id;
    // There are two ways to have no response, an empty optional and a summary without a status,
    // and both must add nothing to the message.
    std::optional<ResponseSummary> response;
    const char* end;
  } cases[] = {
      {12816, page, "m; the response: status 502, no Content-Type, first line \"<html>\"\n"},
      {12858, page, "m; the response: status 502, no Content-Type, first line \"<html>\"\n"},
      {12858, std::nullopt, "m\n"},
      {12816, none, "m\n"},
      {13006, page, "m\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FormatErrorLine(c.id, Cause::None, L"m", false, c.response),
              "orvnet-call: error " + std::to_string(c.id) + ": " + c.end);
  }
}

}  // namespace
