#!/usr/bin/env python3
"""One version everywhere a release names it: the CMake project's, the top
released entry of CHANGELOG.md (its version and date), and the top entry of
the Debian changelog that the build makes from it for the packages.

    release_versions_test.py PROJECT_VERSION CHANGELOG.md DEBIAN_CHANGELOG
"""
import datetime
import re
import sys

RELEASE = re.compile(r"^## \[(\d+\.\d+\.\d+)\] - (\d{4}-\d{2}-\d{2})$", re.M)
DEBIAN_HEAD = re.compile(r"^orvnet \((\d+\.\d+\.\d+)\) \w+; urgency=\w+$")
DEBIAN_TRAILER = re.compile(r"^ -- .+  (\w{3}, \d{1,2} \w{3} \d{4}) \d{2}:\d{2}:\d{2} [+-]\d{4}$",
                            re.M)


def main():
    version, changelog, debian = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = []
    with open(changelog, encoding="utf-8") as text:
        releases = RELEASE.findall(text.read())
    with open(debian, encoding="utf-8") as text:
        debian_text = text.read()

    if not releases:
        failures.append(f"{changelog} has no release entry '## [X.Y.Z] - YYYY-MM-DD'")
    else:
        top, date = releases[0]
        if top != version:
            failures.append(f"{changelog}: the top release is {top}, the project's version "
                            f"{version}")
        newer = [v for v, _ in releases[1:] if tuple(map(int, v.split("."))) >=
                 tuple(map(int, top.split(".")))]
        if newer:
            failures.append(f"{changelog}: {top} stands above {', '.join(newer)}")

        head = DEBIAN_HEAD.match(debian_text.split("\n", 1)[0])
        if head is None:
            failures.append(f"{debian} opens with no entry: {debian_text[:80]!r}")
        elif head.group(1) != version:
            failures.append(f"{debian}: the top entry is {head.group(1)}, the project's "
                            f"version {version}")
        trailer = DEBIAN_TRAILER.search(debian_text)
        expected = datetime.date.fromisoformat(date)
        expected = f"{expected:%a}, {expected.day} {expected:%b %Y}"
        if trailer is None:
            failures.append(f"{debian}: the top entry has no trailer line")
        elif trailer.group(1) != expected:
            failures.append(f"{debian}: the top entry is dated {trailer.group(1)}, "
                            f"{changelog}'s {expected}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"version {version}: CMake, {changelog} and {debian} agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
