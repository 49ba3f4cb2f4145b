#!/usr/bin/env python3
"""The installed header of message numbers against the catalogs: every
number it names has a text in every catalog, every text a catalog holds has
its name there (the HTTP status descriptions aside), and no
name or number stands twice.

    message_ids_test.py MESSAGE_IDS_HEADER RESOURCES_DIR
"""
import glob
import os
import re
import sys

ENTRY = re.compile(r"^inline constexpr unsigned int (k\w+) = (\d+);", re.M)
# 12858 among them is a message of its own, and 12846 no text at all.
STATUS_TEXTS = (set(range(12819, 12858)) | {12859}) - {12846}


def catalog_numbers(path):
    with open(path, encoding="utf-8") as catalog:
        return {int(line.split(" ", 1)[0]) for line in catalog if line[:1].isdigit()}


def main():
    header, resources = sys.argv[1], sys.argv[2]
    with open(header, encoding="utf-8") as text:
        entries = ENTRY.findall(text.read())
    failures = []
    names = [name for name, _ in entries]
    numbers = [int(number) for _, number in entries]
    for name in sorted({n for n in names if names.count(n) > 1}):
        failures.append("the name %s stands twice" % name)
    for number in sorted({n for n in numbers if numbers.count(n) > 1}):
        failures.append("the number %d stands twice" % number)
    named = set(numbers)
    catalogs = sorted(glob.glob(os.path.join(resources, "OrvCommonResources.*.msg")))
    if not catalogs or not named:
        failures.append("no catalogs or no names found")
    for path in catalogs:
        held = catalog_numbers(path) - STATUS_TEXTS
        for number in sorted(named - held):
            failures.append("%s has no text for %d" % (os.path.basename(path), number))
        for number in sorted(held - named):
            failures.append("%d of %s has no name in the header" % (number, os.path.basename(path)))
    for failure in failures:
        print("FAIL " + failure)
    checks = len(entries) * max(len(catalogs), 1)
    print("%d passed, %d failed" % (0 if failures else checks, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
