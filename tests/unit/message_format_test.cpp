// The formatter of numbered inserts: what each insert writes, and that a
// text can never make it read an insert that was not given.
#include "platform/MessageFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ThreadLocale.h"

using orvplatform::FormatMessageText;
using orvplatform::MessageInsert;

namespace {

// An empty list arrives as a count of 0, whatever pointer data() then returns.
std::wstring Format(std::wstring_view format, const std::vector<MessageInsert>& inserts) {
  return FormatMessageText(format, inserts.data(), inserts.size());
}

// A row of the formatter's tables: a format, its inserts, what it writes.
struct FormatCase {
  const char* name;
  std::wstring format;
  // The type of the initializer (int, narrow or wide literal) fixes the kind of insert,
  // independently of the conversion in the format.
  std::vector<MessageInsert> inserts;
  std::wstring expected;
};

}  // namespace

TEST(MessageFormat, WritesInsertsAndEscapes) {
  // Precision acts before width: 7 under "05.3d" becomes 007, and the given precision turns the
  // zero padding into spaces, so the field of five is "  007". Digits after the percent sign are
  // read as one number, so "%10" is the tenth insert and not the first followed by 0. An unclosed
  // conversion counts as a bare insert, and its characters stay as text: "%1!d" with 5 gives
  // "5!d".
  const FormatCase cases[] = {
      {"plain text", L"no inserts", {}, L"no inserts"},
      {"narrow", L"read failed: %1!S!", {"bad tag"}, L"read failed: bad tag"},
      {"wide", L"error: %1!s!", {L"reset"}, L"error: reset"},
      {"integer", L"%1!d!", {42}, L"42"},
      {"negative integer", L"%1!d!", {-7}, L"-7"},
      {"smallest integer", L"%1!d!", {INT_MIN}, L"-2147483648"},
      {"integer then wide", L"status %1!d!: %2!s!", {404, L"Not Found"}, L"status 404: Not Found"},
      {"by position", L"%2!s! %1!s!", {L"world", L"hello"}, L"hello world"},
      {"no conversion", L"<%1>", {L"x"}, L"<x>"},
      {"repeated insert", L"%1%1", {L"ab"}, L"abab"},
      {"two-digit number", L"%10!d!", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, L"10"},
      {"percent", L"100%%", {}, L"100%"},
      {"line feed and tab", L"a%nb%tc", {}, L"a\nb\tc"},
      {"escaped marks", L"%!%.% ", {}, L"!. "},
      {"end of message", L"kept%0dropped", {}, L"kept"},
      {"trailing percent", L"50%", {}, L"50%"},
      {"unknown escape", L"%q", {}, L"%q"},
      {"unclosed conversion", L"%1!d", {5}, L"5!d"},
      {"width", L"[%1!5d!]", {42}, L"[   42]"},
      {"left aligned", L"[%1!-5d!]", {42}, L"[42   ]"},
      {"zero padded after the sign", L"[%1!05d!]", {-42}, L"[-0042]"},
      {"precision of an integer", L"%1!.3d!", {7}, L"007"},
      {"precision disables zero padding", L"[%1!05.3d!]", {7}, L"[  007]"},
      {"plus sign", L"%1!+d!", {5}, L"+5"},
      {"hexadecimal", L"%1!x! %1!#X!", {255}, L"ff 0XFF"},
      {"octal", L"%1!#o!", {8}, L"010"},
      {"unsigned", L"%1!u!", {-1}, L"4294967295"},
      {"size prefix", L"%1!ld! %1!I64d!", {3}, L"3 3"},
      {"character", L"%1!c!", {65}, L"A"},
      {"text precision", L"%1!.2s!", {L"abcdef"}, L"ab"},
      {"text width", L"[%1!-4S!]", {"ab"}, L"[ab  ]"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Format(c.format, c.inserts), c.expected);
  }
}

TEST(MessageFormat, NeverReadsAnInsertThatWasNotGiven) {
  // Two rules meet here. An insert beyond the list is copied out as written, conversion included.
  // An insert whose kind does not fit the conversion is written by its own kind, so "abc" under
  // "d" stays abc and no integer is taken for a pointer.
  const FormatCase cases[] = {
      {"no inserts at all", L"failed: %1!S!", {}, L"failed: %1!S!"},
      {"one too few", L"%1!d! %2!s!", {404}, L"404 %2!s!"},
      {"number beyond the list", L"%12", {1}, L"%12"},
      {"narrow conversion, integer insert", L"%1!S!", {5}, L"5"},
      {"integer conversion, narrow insert", L"%1!d!", {"abc"}, L"abc"},
      {"wide conversion, narrow insert", L"%1!s!", {"abc"}, L"abc"},
      {"integer conversion, wide insert", L"%1!x!", {L"abc"}, L"abc"},
      {"unknown conversion", L"%1!q!", {L"abc"}, L"abc"},
      {"null narrow text", L"[%1!S!]", {static_cast<const char*>(nullptr)}, L"[]"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Format(c.format, c.inserts), c.expected);
  }
  // With a null array the count of 3 has no effect; the insert is treated as not given.
  EXPECT_EQ(FormatMessageText(L"%1!s!", nullptr, 3), L"%1!s!");
}

TEST(MessageFormat, HugeWidthIsBounded) {
  // The limit covers the whole field, padding and digit together.
  EXPECT_EQ(Format(L"%1!999999999d!", {1}).size(), 1024u);
}

TEST(MessageFormat, NarrowInsertsAreWidenedInTheThreadsCodePage) {
  {
    orvtest::ThreadLocale german("de_DE.UTF-8");
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow, and \x9Fe would be one number.
    EXPECT_EQ(Format(L"%1!S!", {"Gr\xC3\xB6\xC3\x9F"
                                "e"}),
              L"Gr\u00F6\u00DFe");
    // The byte FF occurs nowhere in UTF-8. It alone is replaced, and the z after it survives.
    EXPECT_EQ(Format(L"%1!S!", {"a\xFFz"}), L"a\uFFFDz");
  }
  orvtest::ThreadLocale c("C");
  EXPECT_EQ(Format(L"%1!S!", {"caf\xE9"}), L"caf\uFFFD");
}
