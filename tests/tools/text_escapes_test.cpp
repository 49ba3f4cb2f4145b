// A server's text as the tool shows it: every control character that could
// command a terminal escaped, in each style, and other text as it stands.
#include "TextEscapes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvcall::EscapeStyle;

std::string Escaped(const std::string& text, EscapeStyle style) {
  std::string out;
  orvcall::AppendEscaped(out, text, style);
  return out;
}

TEST(TextEscapes, EscapesControlsInEachStyle) {
  const struct {
    const char* name;
    std::string text;
    const char* quoted;
    const char* bare;
    const char* document;
  } cases[] = {
      {"plain text", "a b", R"("a b")", "a b", "a b"},
      {"quote and backslash", R"(a"\b)", R"("a\"\\b")", R"(a"\b)", R"(a"\b)"},
      {"line breaks and tab", "a\nb\r\tc", R"("a\nb\r\tc")", R"(a\nb\r\tc)", "a\nb\\x0d\tc"},
      {"a title and a cleared screen", "bad\x1b]0;TITLE\x07\x1b[2J",
       R"("bad\x1b]0;TITLE\x07\x1b[2J")", R"(bad\x1b]0;TITLE\x07\x1b[2J)",
       R"(bad\x1b]0;TITLE\x07\x1b[2J)"},
      {"NUL and DEL", std::string("a\0\x7f", 3), R"("a\x00\x7f")", R"(a\x00\x7f)", R"(a\x00\x7f)"},
      {"C1 controls", "\xc2\x80\xc2\x9b\xc2\x9f", R"("\u0080\u009b\u009f")",
       R"(\u0080\u009b\u009f)", R"(\u0080\u009b\u009f)"},
      {"other characters stand", "\xc2\xa0\xc3\xb6\xe6\x9d\xb1\xf0\x9f\x98\x80",
       "\"\xc2\xa0\xc3\xb6\xe6\x9d\xb1\xf0\x9f\x98\x80\"",
       "\xc2\xa0\xc3\xb6\xe6\x9d\xb1\xf0\x9f\x98\x80",
       "\xc2\xa0\xc3\xb6\xe6\x9d\xb1\xf0\x9f\x98\x80"},
      {"bytes that are no UTF-8, one by one", "a\x9b\xff\xc3", R"("a\x9b\xff\xc3")",
       R"(a\x9b\xff\xc3)", R"(a\x9b\xff\xc3)"},
      {"an overlong form", "\xc0\x9b", R"("\xc0\x9b")", R"(\xc0\x9b)", R"(\xc0\x9b)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Escaped(c.text, EscapeStyle::kQuoted), c.quoted);
    EXPECT_EQ(Escaped(c.text, EscapeStyle::kBare), c.bare);
    EXPECT_EQ(Escaped(c.text, EscapeStyle::kDocument), c.document);
  }
  EXPECT_EQ(orvcall::EscapeControls("a\x1b"), R"(a\x1b)");
}

}  // namespace
