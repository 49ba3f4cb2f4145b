#!/usr/bin/env python3
"""Doxygen input filter for the public headers: doxygen_comments.py HEADER

The headers are written with plain // comments, and Doxygen reads only its
own comment forms. This filter turns the headers' conventions into those
forms and prints the header to standard output:

- the comment block that opens the file documents the header (@file), and
  also the class that it begins by naming ("orvan::COrvException: ...")
  when that class has no block of its own;
- a comment block right above a declaration documents it. A block that
  ends with a colon heads a group: it documents as well every declaration
  that follows without a blank line or another comment in between
  ("Queries, none of which raises:");
- a comment after the code on a declaration's last line documents that
  declaration (an enumerator, a constant); in a group it follows the
  group's text.

A block followed by a blank line is a note about what follows, not the
documentation of one declaration, and stays out of the reference; so do
comments inside function bodies and those after a closing brace or a
preprocessor line. No line is added or removed, so that Doxygen's warnings
name the lines of the header itself.

Inside documentation, characters that Doxygen would take for markup (<, @,
#, backslash) are escaped, except in "quoted text", which Doxygen takes as it
stands, and in code examples: lines indented further than their block,
between two blank comment lines.
"""
import os
import re
import sys

SCOPE_KEYWORDS = re.compile(r"\b(namespace|class|struct|enum|union)\b|\bextern\s+\"C\"")
ACCESS = re.compile(r"^(public|protected|private)\s*:")
DEFINE = re.compile(r"^#\s*define\s")


def split_comment(line):
    """(code, comment text or None): the // comment that is outside literals."""
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif line.startswith("//", i):
            return line[:i], line[i + 2:]
        elif line.startswith("/*", i):
            # A C comment: the rest of the line is left alone.
            return line, None
        i += 1
    return line, None


def escape(text):
    """Escapes markup outside "quoted text", which Doxygen leaves alone."""
    pieces = re.split(r'("[^"]*")', text)
    for i in range(0, len(pieces), 2):
        for c in "\\@<#":
            pieces[i] = pieces[i].replace(c, "\\" + c)
    return "".join(pieces)


class Block:
    """Consecutive comment-only lines: their indexes and texts."""

    def __init__(self):
        self.lines = []

    def add(self, index, text):
        self.lines.append((index, text))

    def heads_group(self):
        texts = [text.strip() for _, text in self.lines if text.strip()]
        return bool(texts) and texts[-1].endswith(":")

    def joined(self):
        words = " ".join(text.strip() for _, text in self.lines if text.strip())
        return escape(words)


def render_block(out, block, indent_of, file_doc=False):
    """Writes a block as /// lines, with code examples kept verbatim."""
    texts = [text for _, text in block.lines]
    indents = [len(t) - len(t.lstrip()) for t in texts if t.strip()]
    base = min(indents) if indents else 0
    code = [False] * len(texts)
    i = 0
    while i < len(texts):
        deeper = texts[i].strip() and len(texts[i]) - len(texts[i].lstrip()) >= base + 2
        after_blank = i > 0 and not texts[i - 1].strip()
        if deeper and after_blank and not texts[i].lstrip().startswith("- "):
            j = i
            while j < len(texts) and texts[j].strip() and \
                    len(texts[j]) - len(texts[j].lstrip()) >= base + 2:
                j += 1
            if j == len(texts) or not texts[j].strip():
                for k in range(i, j):
                    code[k] = True
                i = j
                continue
        i += 1
    for k, (index, text) in enumerate(block.lines):
        prefix = indent_of[index] + "///"
        if code[k]:
            body = text
        elif not text.strip() and k + 1 < len(texts) and code[k + 1]:
            body = " @code"
        elif not text.strip() and k > 0 and code[k - 1]:
            body = " @endcode"
        else:
            body = escape(text)
        if k == len(texts) - 1:
            if code[k]:
                body += " @endcode"
            if file_doc:
                body += " @file"
        out[index] = prefix + body


def opening_names(block):
    """The class that a header's opening names first ("ns::Name: ..."), or None."""
    if not block.lines:
        return None
    match = re.match(r"\s*(?:\w+::)*(\w+):\s", block.lines[0][1] + " ")
    return match.group(1) if match else None


def filter_header(lines, file_name):
    out = list(lines)
    indent_of = [line[:len(line) - len(line.lstrip())] for line in lines]
    parts = [split_comment(line) for line in lines]

    # The opening block documents the file.
    first = 0
    opening = Block()
    while first < len(lines) and parts[first][0].strip() == "" and parts[first][1] is not None:
        opening.add(first, parts[first][1])
        first += 1
    if opening.lines:
        render_block(out, opening, indent_of, file_doc=True)
    described_class = opening_names(opening)

    stack = []            # "scope", "enum" or "body" per open brace
    statement = ""        # code since the last ; { or }
    pending = Block()     # comment lines waiting for what follows them
    run_text = None       # the text of the block that heads a group
    in_declaration = False
    in_macro = False      # on the continued lines of a preprocessor line
    declarations_in_run = 0
    rendered_block = False  # whether the current declaration has a block above it

    def at_scope():
        return all(kind != "body" for kind in stack)

    for index in range(first, len(lines)):
        code, comment = parts[index]
        stripped = code.strip()

        if not stripped and not in_macro:
            if comment is not None and at_scope() and not in_declaration:
                pending.add(index, comment)
            else:
                # A blank line ends a block and a group.
                pending = Block()
                if not in_declaration:
                    run_text = None
            continue

        is_define = DEFINE.match(stripped) is not None
        if in_macro or not at_scope():
            pass
        elif (stripped.startswith("#") and not is_define) or stripped.startswith("}") or \
                ACCESS.match(stripped):
            pending = Block()
            run_text = None
        else:
            if not in_declaration:
                rendered_block = bool(pending.lines)
                if pending.lines:
                    render_block(out, pending, indent_of)
                    run_text = pending.joined() if pending.heads_group() else None
                    declarations_in_run = 0
                elif run_text is None:
                    declarations_in_run = 0
                in_declaration = True
            pending = Block()

        ends_declaration = False
        opens_scope = False
        if in_macro or stripped.startswith("#"):
            # A preprocessor line is no part of a statement; a macro ends with
            # its line, unless the line is continued.
            in_macro = code.rstrip().endswith("\\")
            ends_declaration = not in_macro
        else:
            # Follow the braces and the end of the statement.
            for c in code:
                if c == "{":
                    if (at_scope() and SCOPE_KEYWORDS.search(statement) and "(" not in statement
                            and "=" not in statement):
                        kind = "enum" if re.search(r"\benum\b", statement) else "scope"
                        opens_scope = True
                    else:
                        kind = "body"
                    stack.append(kind)
                    statement = ""
                elif c == "}":
                    if stack:
                        kind = stack.pop()
                        if kind == "body" and at_scope():
                            ends_declaration = True
                    statement = ""
                elif c == ";":
                    if at_scope():
                        ends_declaration = True
                    statement = ""
                else:
                    statement += c
            statement += " "
            if stack and stack[-1] == "enum" and not opens_scope and in_declaration:
                ends_declaration = True  # one enumerator a line

        if opens_scope:
            # The block above a class or namespace documents it alone; its
            # members start afresh. A class without a block of its own that
            # the header's opening names is documented by the opening.
            head = re.match(r"\s*(class|struct)\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?[:{]", code)
            if in_declaration and not rendered_block and head and head.group(2) == described_class:
                out[index] = indent_of[index] + "/** @copydoc " + file_name + " */ " + code.lstrip()
            in_declaration = False
            run_text = None
            continue

        if ends_declaration and in_declaration:
            in_declaration = False
            declarations_in_run += 1
            own = escape(comment.strip()) if comment is not None else None
            if declarations_in_run > 1 and run_text:
                heading = run_text.rstrip(":")
                text = heading + (": " + own if own else ".")
                out[index] = (code if own else code.rstrip() + "  ") + "///< " + text
            elif own:
                out[index] = code + "///< " + own
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.read().split("\n")
    sys.stdout.write("\n".join(filter_header(lines, os.path.basename(sys.argv[1]))))


if __name__ == "__main__":
    main()
