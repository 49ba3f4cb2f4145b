// The values of --timeout, --retry and --header as the tool reads them.
#include "OptionValues.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "UsageError.h"

namespace {

using std::chrono::milliseconds;

TEST(OptionValues, TimeoutInMillisecondsRoundedUp) {
  // Rounding up keeps a short timeout from turning into 0: 0.0001 s is 0.1 ms and gives 1, and
  // 1.0005 s is 1000.5 ms and gives 1001. The largest row is 10^12 ms, beyond 32 bits, hence the
  // long long.
  const struct {
    const char* text;
    long long milliseconds;
  } cases[] = {{"5", 5000},   {"0.5", 500},     {".25", 250},  {"2.", 2000},
               {"0.0001", 1}, {"1.0005", 1001}, {"007", 7000}, {"1000000000", 1000000000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(orvcall::ParseTimeout(c.text), milliseconds(c.milliseconds));
  }
}

TEST(OptionValues, TimeoutRefusesWhatIsNoPositiveNumber) {
  // Several of these, such as "1e3", "0x10", "inf" and " 5", would pass a plain strtod, so the
  // reader has to be stricter. The last is just above the 1000000000 accepted before.
  for (const char* text : {"", "0", "0.0", "-1", "+1", "1e3", "0x10", "inf", "nan", ".", "1.2.3",
                           " 5", "5s", "1000000000.5"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(orvcall::ParseTimeout(text), orvcall::UsageError);
  }
}

TEST(OptionValues, RetriesAreAWholeNumberUpToTheBound) {
  EXPECT_EQ(orvcall::ParseRetries("0"), 0);
  EXPECT_EQ(orvcall::ParseRetries("3"), 3);
  EXPECT_EQ(orvcall::ParseRetries("1000"), 1000);
  // 1001 is one past the bound; the last number does not fit a 32-bit int and must be refused, not
  // wrapped into range.
  for (const char* text : {"", "-1", "+1", "1001", "2.5", "3 ", "x", "99999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(orvcall::ParseRetries(text), orvcall::UsageError);
  }
}

TEST(OptionValues, HeaderTakenApartAtTheFirstColon) {
  // Blanks and tabs around the value are dropped, and later colons belong to it: "X-Time: 12:30
  // \t" gives "12:30". An empty value is allowed.
  const struct {
    const char* text;
    const char* name;
    const char* value;
  } cases[] = {{"X-Api-Key: abc", "X-Api-Key", "abc"},
               {"Cookie:a=b; c=d", "Cookie", "a=b; c=d"},
               {"X-Time: 12:30 \t", "X-Time", "12:30"},
               {"X-Empty:", "X-Empty", ""},
               {"X-Spaces:   ", "X-Spaces", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [name, value] = orvcall::ParseHeader(c.text);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(value, c.value);
  }
  // Without a colon, or with nothing before it, there is no header name, and that is refused.
  for (const char* text : {"X-No-Colon", ": value", ""}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(orvcall::ParseHeader(text), orvcall::UsageError);
  }
}

}  // namespace
