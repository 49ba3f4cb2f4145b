#!/usr/bin/env python3
"""orvnet-call speaks the language of its environment: LC_ALL, then
LC_MESSAGES, then LANG, as the C library orders them, English where none
names a language with a catalog. The URL is refused before any connection,
so no server is needed.

    orvnet_call_language_test.py ORVNET_CALL RESOURCES_DIR
"""
import os
import subprocess
import sys

URL = "http://127.0.0.1:99999/RPC2"
MESSAGE = 13129  # the port of the URL is out of range


def catalog_text(resources, language):
    path = os.path.join(resources, "OrvCommonResources.%s.msg" % language)
    with open(path, encoding="utf-8") as catalog:
        for line in catalog:
            number, _, text = line.rstrip("\n").partition(" ")
            if number == str(MESSAGE):
                return "orvnet-call: error %d: %s\n" % (MESSAGE, text.replace("%1!S!", '"%s"' % URL))
    sys.exit("no text %d in %s" % (MESSAGE, path))


def main():
    tool, resources = sys.argv[1], sys.argv[2]
    english, german = catalog_text(resources, "en"), catalog_text(resources, "de")
    base = {k: v for k, v in os.environ.items()
            if k not in ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE")}
    cases = [
        ({}, english),
        ({"LANG": "de_DE.UTF-8"}, german),
        ({"LC_MESSAGES": "de_DE.UTF-8"}, german),
        ({"LC_ALL": "de_DE.UTF-8"}, german),
        ({"LC_ALL": "C.UTF-8", "LANG": "de_DE.UTF-8"}, english),
        ({"LANG": "C.UTF-8", "LC_MESSAGES": "de_DE.UTF-8"}, german),
    ]
    failures = []
    for env, expected in cases:
        result = subprocess.run([tool, URL, "add"], capture_output=True, text=True,
                                encoding="utf-8", env=dict(base, **env), timeout=30)
        if result.returncode != 2 or result.stderr != expected:
            failures.append("%r: exit %d, %r (expected %r)" %
                            (env, result.returncode, result.stderr, expected))
    for failure in failures:
        print("FAIL " + failure)
    print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
