#!/usr/bin/env python3
"""orvnet-call's bash completion against the tool's own option table: every
long option that the table takes is offered, and none that it does not;
an option's value is completed as the option wants it (files, folders,
environment variables, the --multicall-form words), and nothing is offered
as an option after "--".

    orvnet_call_completion_test.py COMMANDLINE_CPP COMPLETION_FILE
"""
import os
import re
import subprocess
import sys
import tempfile


def table_options(source):
    """The long options that kLongOptions takes, without the ones that it
    knows only to refuse (listed after the comment that says so)."""
    table = re.search(r"kLongOptions\[\] = \{(.*?)\n\};", source, re.S).group(1)
    taken = table.split("Known only to refuse")[0]
    return (set(re.findall(r'\{"([a-z0-9-]+)",', taken)),
            set(re.findall(r'\{"([a-z0-9-]+)",', table.split("Known only to refuse")[1])))


def complete(completion, words, cwd):
    """COMPREPLY for the command line words, the last one being completed."""
    script = ('source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _orvnet_call; '
              'printf "%s\\n" "${COMPREPLY[@]}"')
    result = subprocess.run(["bash", "-c", script, completion, "orvnet-call", *words],
                            capture_output=True, text=True, timeout=30, cwd=cwd,
                            env=dict(os.environ, ORVNET_COMPLETION_VARIABLE="1"))
    if result.returncode != 0:
        sys.exit("bash failed: " + result.stderr)
    return set(line for line in result.stdout.split("\n") if line)


def main():
    source_path, completion = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(source_path, encoding="utf-8") as f:
        taken, refused = table_options(f.read())
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "certs"))
        open(os.path.join(folder, "ca.pem"), "w").close()

        offered = complete(completion, ["--"], folder)
        missing = sorted("--" + name for name in taken if "--" + name not in offered)
        if missing:
            failures.append("options not offered: %s" % " ".join(missing))
        wrong = sorted("--" + name for name in refused if "--" + name in offered)
        if wrong:
            failures.append("options offered that the tool refuses: %s" % " ".join(wrong))
        short = complete(completion, ["-"], folder)
        if not {"-u", "-v", "-h"} <= short:
            failures.append("short options offered: %s" % sorted(short))

        cases = [
            (["--ca"], {"--cacert", "--capath"}),
            (["--cacert", ""], {"ca.pem", "certs"}),
            (["--cookie-jar", "c"], {"ca.pem", "certs"}),
            (["--capath", ""], {"certs"}),
            (["--multicall-form", ""], {"standard", "bare", "detect"}),
            (["--multicall-form", "b"], {"bare"}),
            (["--token-env", "ORVNET_COMPLETION_V"], {"ORVNET_COMPLETION_VARIABLE"}),
            (["--timeout", ""], set()),
            (["--", "http://h/", "--"], set()),
        ]
        for words, expected in cases:
            got = complete(completion, words, folder)
            if got != expected:
                failures.append("%s: offered %s, not %s" % (" ".join(words), sorted(got),
                                                             sorted(expected)))
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
