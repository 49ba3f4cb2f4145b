// The command line as the tool reads it: flags combined, values glued or
// following, "--", negative numbers as arguments, and every option it does
// not know named in the error.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "UsageError.h"

namespace {

using orvcall::Mode;
using orvcall::Options;
using orvcall::OutputForm;

// Parses "orvnet-call" and words as a command line.
class CommandLineTest : public ::testing::Test {
 protected:
  // Copies the words behind a program name, hands them to ParseOptions as a main-style argc and
  // argv, and returns its result: false when help was asked for, true when there are options to
  // act on. A UsageError passes through to the caller, so a test that calls this directly fails on
  // a refused line.
  bool Parse(std::initializer_list<const char*> words) {
    m_words.assign(1, "orvnet-call");
    m_words.insert(m_words.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // The pointers are taken only once m_words is complete, since a later insertion could
    // reallocate it and leave them dangling. The loop needs the reference: data() of a copy would
    // die with each round.
    for (std::string& word : m_words) {
      argv.push_back(word.data());
    }
    // As for main, argv ends in a null pointer that argc leaves out: three words give an argc of 4
    // and five entries.
    argv.push_back(nullptr);
    // Several command lines can be parsed in one test because each starts from default options;
    // otherwise a flag set by an earlier line would satisfy the checks of a later one.
    options = Options();
    return orvcall::ParseOptions(static_cast<int>(m_words.size()), argv.data(), options);
  }

  // The message of the UsageError that words raise, or "" when they raise none.
  std::string Refusal(std::initializer_list<const char*> words) {
    try {
      Parse(words);
    } catch (const orvcall::UsageError& e) {
      return e.what();
    }
    // Reached whether ParseOptions returned true or false, so an empty result says only that no
    // UsageError was raised.
    return "";
  }

  // Holds the outcome of the latest Parse only.
  Options options;

 private:
  // Owns the characters that argv points into. As a member it keeps them alive after Parse
  // returns, until the next Parse replaces them.
  std::vector<std::string> m_words;
};

using Words = std::vector<std::string>;

// Options may stand before, between and after the arguments, which keep their order. The time-out
// is given in seconds and held in milliseconds: 2 becomes 2000.
TEST_F(CommandLineTest, ReadsOptionsAndArgumentsInOrder) {
  ASSERT_TRUE(Parse({"--json", "http://h/", "--timeout", "2", "add", "-v", "1"}));
  EXPECT_EQ(options.positional, (Words{"http://h/", "add", "1"}));
  EXPECT_EQ(options.form, OutputForm::kJSON);
  EXPECT_TRUE(options.verbose);
  EXPECT_EQ(options.timeout->count(), 2000);
}

// In a cluster, u takes the rest of the word as its value, or the next word when nothing is left.
// One equals sign glued to the letter is dropped, so -u=ann gives ann, while a separate word =ann
// is kept whole. In -vh the h still asks for help, hence false.
TEST_F(CommandLineTest, CombinesShortFlagsAndTakesAValueAtTheirEnd) {
  ASSERT_TRUE(Parse({"-vu", "ann", "u", "m"}));
  EXPECT_TRUE(options.verbose);
  EXPECT_EQ(options.user, "ann");
  ASSERT_TRUE(Parse({"-vuann", "u", "m"}));
  EXPECT_EQ(options.user, "ann");
  ASSERT_TRUE(Parse({"-u=ann", "u", "m"}));
  EXPECT_EQ(options.user, "ann");
  ASSERT_TRUE(Parse({"-u", "=ann", "u", "m"}));
  EXPECT_EQ(options.user, "=ann");
  EXPECT_FALSE(Parse({"-vh", "u", "m"}));
}

TEST_F(CommandLineTest, TakesALongOptionsValueGluedOrFollowing) {
  ASSERT_TRUE(Parse({"--user=ann", "--password-env", "PW", "--header=X-A: 1", "--timeout=0.5",
                     "--multicall", "--multicall-form=bare", "u"}));
  EXPECT_EQ(options.user, "ann");
  EXPECT_EQ(options.passwordVariable, "PW");
  ASSERT_EQ(options.headers.size(), 1u);
  // The blank after the colon is not part of the header's value.
  EXPECT_EQ(options.headers[0].second, "1");
  EXPECT_EQ(options.timeout->count(), 500);
  EXPECT_EQ(options.mode, Mode::kMulticall);
  EXPECT_EQ(options.multicallForm, Orv_Net_XMLRPC::MulticallForm::kBare);
  ASSERT_TRUE(Parse({"--retry=2", "--retry-all-errors", "u", "m"}));
  EXPECT_EQ(options.retry, 2);
  EXPECT_TRUE(options.retryAllErrors);
  ASSERT_TRUE(Parse(
      {"--parallel", "--parallel-max=3", "--url", "a", "--url-file", "f", "--url=b", "m", "x"}));
  EXPECT_TRUE(options.parallel);
  EXPECT_EQ(options.parallelMax, 3U);
  // Repeated --url options add up in order, in both spellings.
  EXPECT_EQ(options.urls, (Words{"a", "b"}));
  EXPECT_EQ(options.urlFiles, (Words{"f"}));
  EXPECT_EQ(options.positional, (Words{"m", "x"}));
  // A value may itself begin with a hyphen.
  ASSERT_TRUE(Parse({"--user", "-ann", "-u", "--x", "u", "m"}));
  // A repeated --user or -u replaces the earlier value: -ann gives way to --x.
  EXPECT_EQ(options.user, "--x");
}

// Only the first -- ends the options; the second is an ordinary argument. The --json after it
// leaves the form at its default.
TEST_F(CommandLineTest, TakesWhatLooksLikeAnOptionAsAnArgumentAfterTheEnd) {
  ASSERT_TRUE(Parse({"u", "--", "-m", "--json", "--"}));
  EXPECT_EQ(options.positional, (Words{"u", "-m", "--json", "--"}));
  EXPECT_EQ(options.form, OutputForm::kReadable);
}

// A hyphen followed by a number is an argument wherever it stands, even first, yet -v between two
// of them is still read as a flag.
TEST_F(CommandLineTest, TakesNegativeNumbersAndALoneHyphenAsArguments) {
  ASSERT_TRUE(Parse({"-5", "u", "add", "-5", "-", "-2.5", "-v", "-1e3"}));
  EXPECT_EQ(options.positional, (Words{"-5", "u", "add", "-5", "-", "-2.5", "-1e3"}));
  EXPECT_TRUE(options.verbose);
}

// Both options end the reading at once, so the unknown --bogus behind them raises nothing. They
// differ in the result: help returns false, version returns true with its flag set.
TEST_F(CommandLineTest, StopsAtHelpAndVersion) {
  EXPECT_FALSE(Parse({"u", "--help", "--bogus"}));
  ASSERT_TRUE(Parse({"--version", "--bogus"}));
  EXPECT_TRUE(options.version);
}

TEST_F(CommandLineTest, NamesWhatItRefuses) {
  // The messages are compared whole. An unknown option is named without its value or its cluster:
  // --bogus=1 is reported as --bogus, and -vx as -x.
  const struct {
    std::initializer_list<const char*> words;
    const char* message;
  } cases[] = {
      {{"--bogus", "u", "m"}, "unknown option --bogus"},
      {{"--bogus=1", "u", "m"}, "unknown option --bogus"},
      {{"-x", "u", "m"}, "unknown option -x"},
      {{"-vx", "u", "m"}, "unknown option -x"},
      // A shortened name is refused: an option added later could make it
      // ambiguous.
      {{"--verb", "u", "m"}, "unknown option --verb"},
      {{"--multi", "u"}, "unknown option --multi"},
      {{"--json=1", "u", "m"}, "option --json takes no value"},
      {{"--help=1"}, "option --help takes no value"},
      {{"u", "m", "--user"}, "option --user needs a value"},
      {{"u", "m", "-vu"}, "option -u needs a value"},
      {{"u", "m", "--timeout"}, "option --timeout needs a value"},
      {{"--password", "x", "u", "m"},
       "the password is never taken from the command line; use --password-env VAR or type it "
       "when asked"},
      {{"--password=x", "u", "m"},
       "the password is never taken from the command line; use --password-env VAR or type it "
       "when asked"},
      {{"-vp", "u", "m"},
       "the password is never taken from the command line; use --password-env VAR or type it "
       "when asked"},
      {{"--xml", "--json", "u", "m"}, "--xml and --json exclude each other"},
      {{"--list", "--multicall", "u"}, "--list and --multicall exclude each other"},
      {{"--multicall-form", "wrapped", "u"},
       "--multicall-form takes standard, bare or detect, not wrapped"},
      {{"--retry-all-errors", "u", "m"}, "--retry-all-errors needs --retry N"},
      {{"--raw", "--json", "u", "m"}, "--raw and --json exclude each other"},
      {{"--xml", "u", "m", "--raw"}, "--raw and --xml exclude each other"},
      {{"--raw", "--list", "u"}, "--raw prints one call's result, not --list's"},
      {{"--multicall", "--raw", "u"}, "--raw prints one call's result, not --multicall's"},
      {{"--stream", "--raw", "u", "m"}, "--stream and --raw exclude each other"},
      {{"--xml", "--stream", "u", "m"}, "--stream and --xml exclude each other"},
      {{"--stream", "--list", "u"}, "--stream prints one server's results: not with --list"},
      {{"--stream", "--parallel", "--url", "u", "m"},
       "--stream prints one server's results: not with --parallel"},
      {{"u", "m", "--retry"}, "option --retry needs a value"},
      {{"--parallel-max", "2", "u", "m"}, "--parallel-max needs --parallel"},
      {{"--url", "u", "m"}, "--url or --url-file needs --parallel"},
      {{"--parallel", "--list", "u"},
       "--parallel calls one method: not with --list or --multicall"},
      {{"--parallel", "--parallel-max", "0", "m"},
       "--parallel-max takes a whole number of servers at once from 1 to 1000: 0"},
  };
  for (const auto& c : cases) {
    // All rows fail at the same source line, so the trace tells which one it was.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Refusal(c.words), c.message);
  }
  // A refusal in the middle of a cluster leaves nothing behind for the next
  // command line.
  EXPECT_EQ(Refusal({"-xv", "u", "m"}), "unknown option -x");
  ASSERT_TRUE(Parse({"-v", "u", "m"}));
  EXPECT_EQ(options.positional, (Words{"u", "m"}));
}

}  // namespace
