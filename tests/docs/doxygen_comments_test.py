#!/usr/bin/env python3
"""The Doxygen filter of the public headers (docs/doxygen_comments.py): which
comment documents what, what it escapes, and that it keeps every line where
it was. The API reference's build checks that nothing is left undocumented;
these rows check that what is documented gets the right text.

    doxygen_comments_test.py DOCS_DIR
"""
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv.pop(1))
import doxygen_comments  # noqa: E402

# (what the row shows, header lines, the lines the filter must give)
CASES = [
    ("the opening documents the file",
     ["// Widgets.", "//", "// More.", "#ifndef W_H"],
     ["/// Widgets.", "///", "/// More. @file", "#ifndef W_H"]),
    ("a block documents the declaration below it",
     ["#endif", "// Makes one.", "Widget Make();"],
     ["#endif", "/// Makes one.", "Widget Make();"]),
    ("a blank line detaches a block",
     ["#endif", "// About what follows.", "", "Widget Make();"],
     ["#endif", "// About what follows.", "", "Widget Make();"]),
    ("a block without a colon documents one declaration",
     ["#endif", "// Makes one.", "Widget Make();", "Widget Copy();"],
     ["#endif", "/// Makes one.", "Widget Make();", "Widget Copy();"]),
    ("a block with a colon heads a group, each member's own text after it",
     ["#endif", "// Queries:", "bool IsA();", "bool IsB();  // 12", "bool IsC();"],
     ["#endif", "/// Queries:", "bool IsA();", "bool IsB();  ///< Queries: 12",
      "bool IsC();  ///< Queries."]),
    ("a trailing comment documents its line",
     ["enum Kind {", "  A = 1,  // the first", "  B = 2   // the second", "};"],
     ["enum Kind {", "  A = 1,  ///< the first", "  B = 2   ///< the second", "};"]),
    ("a multi-line declaration takes the trailing comment of its last line",
     ["#endif", "// Calls.", "void Call(int a,", "          int b);  // raises 7"],
     ["#endif", "/// Calls.", "void Call(int a,", "          int b);  ///< raises 7"]),
    ("markup is escaped, quoted text is not",
     ["#endif", '// Reads <value> and "<token>" with @ and # and \\.', "void Read();"],
     ["#endif", '/// Reads \\<value> and "<token>" with \\@ and \\# and \\\\.', "void Read();"]),
    ("an indented run between blank lines is a code example",
     ["// Calls:", "//", "//   Call(<1>);", "//", "// Then.", "#ifndef C_H"],
     ["/// Calls:", "/// @code", "///   Call(<1>);", "/// @endcode", "/// Then. @file",
      "#ifndef C_H"]),
    ("comments in a function body, after a brace or a preprocessor line stay",
     ["#endif", "// Twice.", "inline int Twice(int x) {", "  // doubled", "  return 2 * x;",
      "}", "}  // namespace w", "#endif  // W_H"],
     ["#endif", "/// Twice.", "inline int Twice(int x) {", "  // doubled", "  return 2 * x;",
      "}", "}  // namespace w", "#endif  // W_H"]),
    ("the class that the opening names takes the opening",
     ["// w::Widget: a widget.", "#ifndef W_H", "namespace w {", "class API Widget {", "};"],
     ["/// w::Widget: a widget. @file", "#ifndef W_H", "namespace w {",
      "/** @copydoc W.h */ class API Widget {", "};"]),
    ("a class with a block of its own keeps it",
     ["// w::Widget: a widget.", "#ifndef W_H", "// Its own.", "class Widget {", "};"],
     ["/// w::Widget: a widget. @file", "#ifndef W_H", "/// Its own.", "class Widget {", "};"]),
    ("a macro is documented like a declaration",
     ["#endif", "// The version.", "#define V \\", "  (1 + 2)", "#define W 3  // three"],
     ["#endif", "/// The version.", "#define V \\", "  (1 + 2)", "#define W 3  ///< three"]),
]


class FilterTest(unittest.TestCase):
    def test_cases(self):
        for name, header, expected in CASES:
            with self.subTest(name):
                self.assertEqual(doxygen_comments.filter_header(header, "W.h"), expected)


if __name__ == "__main__":
    unittest.main()
