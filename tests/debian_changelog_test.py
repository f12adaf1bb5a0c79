#!/usr/bin/env python3
"""Runs packaging/debian_changelog.py on small change logs: the Debian
change log it writes, the time it gives, and the change logs it refuses.

    debian_changelog_test.py
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "packaging", "debian_changelog.py")
WHO = "Ann Lee <ann@example.org>"

TWO_RELEASES = """# Changes

Text before the first release is no entry.

## 1.1.0 — 2027-03-01

- A fix whose text is long enough that it must be wrapped at eighty columns, with
  a second line in the source.
  - an item inside it
- Second item.

A paragraph of its own.

## 1.0.0 - 2026-12-22

First release.

## Links

- not a release
"""

WANT = """trovane (1.1.0) unstable; urgency=medium

  * A fix whose text is long enough that it must be wrapped at eighty columns,
    with a second line in the source.
    - an item inside it
  * Second item.
  * A paragraph of its own.

 -- Ann Lee <ann@example.org>  Mon, 01 Mar 2027 00:00:00 +0000

trovane (1.0.0) unstable; urgency=medium

  * First release.

 -- Ann Lee <ann@example.org>  Tue, 22 Dec 2026 00:00:00 +0000
"""

# (name, change log, version asked for, the refusal's text)
REFUSED = [
    ("newest-is-another-version", TWO_RELEASES, "1.0.0", "newest section"),
    ("no-release", "# Changes\n\n- nothing\n", "1.0.0", "newest section"),
    ("empty-release", "## 1.0.0 — 2026-12-22\n\n## 0.9.0 — 2026-01-01\n\n- x\n", "1.0.0",
     "says nothing"),
]


def run(*args):
    return subprocess.run([sys.executable, TOOL] + list(args), capture_output=True, text=True)


def main():
    problems = []
    with tempfile.TemporaryDirectory(prefix="trovane-changelog-") as top:
        source = os.path.join(top, "CHANGELOG.md")
        target = os.path.join(top, "changelog")
        with open(source, "w", encoding="utf-8") as f:
            f.write(TWO_RELEASES)
        got = run(source, "1.1.0", WHO, target)
        text = open(target, encoding="utf-8").read() if got.returncode == 0 else ""
        if text != WANT:
            problems.append("written: want\n%s\ngot (exit %d, %s)\n%s" % (
                WANT, got.returncode, got.stderr, text))
        if max(len(line) for line in WANT.splitlines()) > 80:
            problems.append("the expected text itself is wider than 80 columns")
        got = run("--epoch", source, "1.1.0")
        if got.stdout != "1803859200\n":    # 2027-03-01 00:00:00 UTC
            problems.append("--epoch: want 1803859200, got %r" % got.stdout)
        got = run("--epoch", source, "1.0.0")
        if got.returncode == 0 or "newest section" not in got.stderr:
            problems.append("--epoch for another version: want a refusal, got %d %r" % (
                got.returncode, got.stdout))
        for name, log, version, says in REFUSED:
            with open(source, "w", encoding="utf-8") as f:
                f.write(log)
            got = run(source, version, WHO, os.path.join(top, name))
            if got.returncode == 0 or says not in got.stderr or os.path.exists(os.path.join(top, name)):
                problems.append("%s: want a refusal saying %r, got exit %d, %r" % (
                    name, says, got.returncode, got.stderr))
    for p in problems:
        print("FAIL", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
