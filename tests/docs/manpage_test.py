#!/usr/bin/env python3
"""orvnet-call's manual page against the tool itself: the page is clean for
groff (and for mandoc where it is installed); it explains every option,
typed argument and exit status that --help lists, and lists no option that
the tool does not know; and it carries the version that --version prints.

    manpage_test.py ORVNET_CALL MANPAGE VERSION

The options and prefixes are read from --help, so that one added to the
tool and left out of the page fails here.
"""
import os
import re
import shutil
import subprocess
import sys

TIMEOUT = 60
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def run(*command):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=TIMEOUT)


def sections(text, heading_pattern):
    """{heading: [lines]} of a text whose headings match heading_pattern."""
    found = {}
    current = None
    for line in text.splitlines():
        match = re.match(heading_pattern, line)
        if match:
            current = match.group(1)
            found[current] = []
        elif current is not None:
            found[current].append(line)
    return found


def main():
    tool, page, version = sys.argv[1:4]
    failures = []

    # The page is clean.
    lint = run("groff", "-man", "-ww", "-z", page)
    if lint.returncode != 0 or lint.stderr:
        failures.append("groff -man -ww -z: " + (lint.stderr.strip() or "exit %d" % lint.returncode))
    if shutil.which("mandoc"):
        lint = run("mandoc", "-Tlint", "-W", "warning", page)
        if lint.returncode != 0 or lint.stdout or lint.stderr:
            failures.append("mandoc -Tlint: " + (lint.stdout + lint.stderr).strip())

    rendered = run("groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-P-o", page)
    if rendered.returncode != 0:
        sys.exit("groff could not render %s: %s" % (page, rendered.stderr))
    man = sections(rendered.stdout, r"^([A-Z][A-Z ]+)$")
    for needed in ("NAME", "SYNOPSIS", "DESCRIPTION", "ARGUMENTS", "OPTIONS", "EXIT STATUS",
                   "ENVIRONMENT", "EXAMPLES"):
        if needed not in man:
            failures.append("the page has no section " + needed)

    help_run = run(tool, "--help")
    if help_run.returncode != 0:
        sys.exit("orvnet-call --help failed (%d): %s" % (help_run.returncode, help_run.stderr))
    help_text = help_run.stdout
    usage = sections(help_text, r"^(\w[\w ]*):")

    # Every option of --help is explained in OPTIONS, and every option that
    # OPTIONS explains (on its tag lines, flush at the left margin of the
    # section) is one that --help knows.
    help_options = set(OPTION.findall(help_text))
    options_text = "\n".join(man.get("OPTIONS", []))
    page_options = set(OPTION.findall(options_text))
    for option in sorted(help_options - page_options):
        failures.append("OPTIONS does not explain " + option)
    tags = [line for line in man.get("OPTIONS", []) if re.match(r"^ {7}-", line)]
    for option in sorted(set(OPTION.findall("\n".join(tags))) - help_options):
        failures.append("OPTIONS explains %s, which --help does not list" % option)

    # Every typed argument's prefix (an indented "x:..." line of --help) has
    # its entry in ARGUMENTS, and the other way round.
    prefix = re.compile(r"^\s+([a-z][a-z0-9]*):\S", re.M)
    help_prefixes = set(prefix.findall(help_text))
    if not help_prefixes:
        failures.append("--help lists no typed argument")
    arguments = "\n".join(man.get("ARGUMENTS", []))
    # A tag such as "i:number", or "env:type:variable".
    page_prefixes = set(re.findall(r"^ {14}([a-z][a-z0-9]*):\w+(?::\w+)*(?: {2,}|$)", arguments,
                                   re.M))
    for missing in sorted(help_prefixes - page_prefixes):
        failures.append("ARGUMENTS does not explain the prefix %s:" % missing)
    for extra in sorted(page_prefixes - help_prefixes):
        failures.append("ARGUMENTS explains the prefix %s:, which --help does not list" % extra)

    # The same exit statuses.
    help_statuses = set(re.findall(r"^\s+(\d+)\s", "\n".join(usage.get("Exit status", [])), re.M))
    page_statuses = set(re.findall(r"^ {7}(\d+)\s", "\n".join(man.get("EXIT STATUS", [])), re.M))
    if not help_statuses or help_statuses != page_statuses:
        failures.append("exit statuses: --help %s, the page %s"
                        % (sorted(help_statuses), sorted(page_statuses)))

    # One version everywhere.
    expected = "orvnet-call %s (library %s)\n" % (version, version)
    version_run = run(tool, "--version")
    if version_run.returncode != 0 or version_run.stdout != expected:
        failures.append("--version: exit %d, printed %r, expected %r"
                        % (version_run.returncode, version_run.stdout, expected))
    footer = [line for line in rendered.stdout.splitlines() if line.strip()][-1]
    if "OrvNet " + version not in footer:
        failures.append("the page's footer does not name OrvNet %s: %r" % (version, footer))

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("the page explains %d options, %d typed arguments and %d exit statuses"
          % (len(help_options), len(help_prefixes), len(help_statuses)))


if __name__ == "__main__":
    main()
