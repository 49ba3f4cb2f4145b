// Narrow/wide conversion in UTF-8 and in the calling thread's locale.
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <string>
#include <vector>

#include "ThreadLocale.h"
#include "platform/SystemError.h"

using namespace orvplatform;

namespace {

// Tests the two conversion functions with UTF-8 and with CP_ACP, which follows the calling
// thread's locale or, if it has none, the global one. The two helpers call each function twice,
// first for the size and then for the text, and most tests compare their results. The convention
// tests call the functions directly to check return values, the last error and the buffer limits.
// Tests that change a locale must put it back, since later conversions depend on it.
std::wstring Widen(unsigned int codePage, const std::string& bytes) {
  const int size =
      MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  EXPECT_GT(size, 0) << "last error " << GetLastError();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  // The second call must report the size the first one promised. The length is passed explicitly,
  // so NULs inside the text are converted and no terminator is counted.
  EXPECT_EQ(size, MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      wide.data(), size));
  return wide;
}

// Converts in two steps as Widen does. The default character goes to the size query as well,
// because it can affect the length; the flag is asked for only in the real conversion.
std::string Narrow(unsigned int codePage, const std::wstring& wide, bool* usedDefault = nullptr,
                   const char* defaultChar = nullptr) {
  const int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, defaultChar, nullptr);
  EXPECT_GT(size, 0) << "last error " << GetLastError();
  std::string narrow(static_cast<std::size_t>(size), '\0');
  EXPECT_EQ(size, WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                      narrow.data(), size, defaultChar, usedDefault));
  return narrow;
}

// The first Latin-1 locale installed here, if any.
locale_t OpenLatin1Locale() {
  // Takes the first name that newlocale can open. The caller owns the result and must free it;
  // null means that none is installed.
  for (const char* name : {"de_DE.ISO-8859-1", "de_DE", "en_US.ISO-8859-1", "en_US", "fr_FR"}) {
    locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (locale != static_cast<locale_t>(nullptr)) {
      return locale;
    }
  }
  return static_cast<locale_t>(nullptr);
}

// The replacement character, as a wchar_t so that it fits into the braced character lists below.
constexpr wchar_t R = 0xFFFD;

}  // namespace

TEST(CodePageUtf8, DecodesWellFormedTextAndReplacesEachBadSubsequenceOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring expected;
  };
  // A sequence cut short gives one replacement for all its bytes: E2 82 before z becomes a single
  // R. Bytes that cannot begin or continue a sequence count one by one: C0 is never a lead byte
  // and AF then stands alone, so two; A0 may not follow ED, so ED A0 80 gives three. The letter
  // after an escape is z because it is no hex digit.
  const Case cases[] = {
      {"ascii", "abc", L"abc"},
      {"two bytes", "\xC3\xA9", L"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", L"\U0001F600"},
      {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"lone continuation byte", "a\x80z", {L'a', R, L'z'}},
      {"invalid lead byte", "a\xFFz", {L'a', R, L'z'}},
      {"truncated sequence before ascii", "\xE2\x82z", {R, L'z'}},
      {"truncated at the end", "ok\xF0\x9F\x98", {L'o', L'k', R}},
      {"overlong two-byte form", "\xC0\xAF", {R, R}},
      {"overlong three-byte form", "\xE0\x80\xAF", {R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"F5 lead byte", "\xF5\x80", {R, R}},
      {"bad byte ends a sequence", "\xC3\xC3\xA9", {R, L'\u00E9'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Widen(CP_UTF8, c.bytes), c.expected);
  }
}

TEST(CodePageUtf8, EncodesAndReplacesWhatHasNoUtf8Form) {
  struct Case {
    const char* name;
    std::wstring wide;
    std::string expected;
    bool replaced;
  };
  // Each wide character without a UTF-8 form becomes one "?". The casts are needed because such
  // values cannot be written as universal character names.
  const Case cases[] = {
      {"ascii", L"abc", "abc", false},
      {"two bytes", L"\u00E9", "\xC3\xA9", false},
      {"three bytes", L"\u20AC", "\xE2\x82\xAC", false},
      {"four bytes", L"\U0001F600", "\xF0\x9F\x98\x80", false},
      {"lone surrogate", {L'a', static_cast<wchar_t>(0xD800), L'b'}, "a?b", true},
      {"beyond Unicode", {static_cast<wchar_t>(0x110000)}, "?", true},
      {"negative wchar_t", {static_cast<wchar_t>(-1)}, "?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected value, so a call that never sets the flag fails.
    bool replaced = !c.replaced;
    EXPECT_EQ(Narrow(CP_UTF8, c.wide, &replaced), c.expected);
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST(CodePageUtf8, EveryScalarValueSurvivesARoundTrip) {
  std::wstring all;
  for (wchar_t c = 1; c <= 0x10FFFF; ++c) {
    // Surrogates have no UTF-8 form and would come back as "?". The other 1112063 characters go
    // through in a single string.
    if (c < 0xD800 || c > 0xDFFF) {
      all.push_back(c);
    }
  }
  EXPECT_EQ(Widen(CP_UTF8, Narrow(CP_UTF8, all)), all);
}

TEST(CodePageConventions, MinusOneLengthIncludesTheTerminator) {
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
  wchar_t wide[3] = {L'x', L'x', L'x'};
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 3), 3);
  EXPECT_EQ(std::wstring(wide, 3), std::wstring(L"ab\0", 3));

  // Two bytes for the character and one for the NUL.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
  char narrow[3] = {'x', 'x', 'x'};
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, narrow, 3, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(narrow, 3), std::string("\xC3\xA9\0", 3));
}

TEST(CodePageConventions, TooSmallBufferFailsWithoutWritingPastIt) {
  wchar_t wide[4] = {L'x', L'x', L'x', L'x'};
  // Cleared first, so that an error left by an earlier call cannot pass for this one.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Only the element just past the stated size is checked; what the first two hold after a failure
  // is left open.
  EXPECT_EQ(wide[2], L'x');

  // A character of several bytes is never cut: the buffer of 2 cannot take
  // "\xC3\xA9" after 'a'.
  char narrow[4] = {'x', 'x', 'x', 'x'};
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a\u00E9", 2, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(narrow[2], 'x');
}

TEST(CodePageConventions, BadArgumentsFailWithInvalidParameter) {
  // Static, so that the lambdas can use them without a capture; only a lambda without captures
  // converts to the plain function pointer in Case.
  static wchar_t wide[8];
  static char narrow[8];
  static const char defaultChar = '*';
  struct Case {
    const char* name;
    int (*call)();
  };
  // Each call has one bad argument and is otherwise valid. A length of 0 counts as an error, not
  // as an empty result, and an unknown code page fails even for plain ASCII text.
  const Case cases[] = {
      {"null source", [] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 8); }},
      {"length below -1", [] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 8); }},
      {"empty source", [] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8); }},
      {"null target with a size",
       [] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8); }},
      {"negative target size", [] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, -1); }},
      {"flags", [] { return MultiByteToWideChar(CP_UTF8, 1, "abc", 3, wide, 8); }},
      {"unknown code page", [] { return MultiByteToWideChar(1252, 0, "abc", 3, wide, 8); }},
      {"wide: null source",
       [] { return WideCharToMultiByte(CP_UTF8, 0, nullptr, 3, narrow, 8, nullptr, nullptr); }},
      {"wide: empty source",
       [] { return WideCharToMultiByte(CP_UTF8, 0, L"abc", 0, narrow, 8, nullptr, nullptr); }},
      {"wide: null target with a size",
       [] { return WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, nullptr, 8, nullptr, nullptr); }},
      {"wide: unknown code page",
       [] { return WideCharToMultiByte(437, 0, L"abc", 3, narrow, 8, nullptr, nullptr); }},
      {"wide: default character with UTF-8",
       [] { return WideCharToMultiByte(CP_UTF8, 0, L"abc", 3, narrow, 8, &defaultChar, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

// A program that never chose a locale loses no character: the C and POSIX
// locales convert as UTF-8, not as the ASCII that their character set is.
TEST(CodePageAnsi, CAndPosixLocalesConvertAsUtf8) {
  for (const char* name : {"C", "POSIX"}) {
    SCOPED_TRACE(name);
    orvtest::ThreadLocale c(name);
    EXPECT_EQ(Widen(CP_ACP, "n\xC3\xB6pe-\xE6\x9D\xB1"), L"n\u00F6pe-\u6771");
    EXPECT_EQ(Widen(CP_ACP, "caf\xE9"), (std::wstring{L'c', L'a', L'f', R}));
    bool replaced = true;
    EXPECT_EQ(Narrow(CP_ACP, L"n\u00F6pe-\u6771", &replaced), "n\xC3\xB6pe-\xE6\x9D\xB1");
    EXPECT_FALSE(replaced);
  }
}

TEST(CodePageAnsi, Utf8ThreadLocaleConvertsAsUtf8) {
  orvtest::ThreadLocale german("de_DE.UTF-8");
  // The stray FF is replaced just as with CP_UTF8.
  EXPECT_EQ(Widen(CP_ACP, "\xC3\xA4\xFF"), (std::wstring{L'\u00E4', R}));
  EXPECT_EQ(Narrow(CP_ACP, L"\u00E4\u20AC"), "\xC3\xA4\xE2\x82\xAC");
}

TEST(CodePageAnsi, ThreadWithoutOwnLocaleUsesTheGlobalOne) {
  const std::string previous = setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(setlocale(LC_CTYPE, "de_DE.ISO-8859-1"), nullptr);
  const std::string narrow = Narrow(CP_ACP, L"\u00E4");
  setlocale(LC_CTYPE, previous.c_str());
  EXPECT_EQ(narrow, "\xE4");
  EXPECT_EQ(Narrow(CP_ACP, L"\u00E4"), "\xC3\xA4");
}

TEST(CodePageAnsi, Latin1ThreadLocaleConvertsEveryByte) {
  const locale_t latin1 = OpenLatin1Locale();
  if (latin1 == static_cast<locale_t>(nullptr)) {
    GTEST_SKIP() << "no Latin-1 locale is installed";
  }
  // The results are collected first and checked only after the old locale is back. The order of
  // the two calls that follow matters: a locale must not be freed while the thread still uses it.
  const locale_t previous = uselocale(latin1);
  const std::wstring wide = Widen(CP_ACP, "caf\xE9");
  bool replaced = false;
  // Latin-1 holds the first character as the byte E9 but has no euro sign, so that one becomes "?"
  // and sets the flag.
  const std::string narrow = Narrow(CP_ACP, L"\u00E9\u20AC", &replaced);
  uselocale(previous);
  freelocale(latin1);
  EXPECT_EQ(wide, L"caf\u00E9");
  EXPECT_EQ(narrow, "\xE9?");
  EXPECT_TRUE(replaced);
}
