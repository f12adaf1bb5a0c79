#!/usr/bin/env python3
"""Writes CHANGELOG.md as a Debian change log: one entry for each
`## VERSION — YYYY-MM-DD` section, newest first as there, each paragraph
and list item of the section a `*` item wrapped to 80 columns, signed by
the maintainer on the section's date at midnight UTC.

    debian_changelog.py CHANGELOG.md VERSION MAINTAINER OUT
    debian_changelog.py --epoch CHANGELOG.md VERSION

The newest section must be VERSION, so that the package and its change
log cannot disagree. --epoch checks that alone and prints the newest
section's date in seconds since 1970, the time that the package's files
are given.
"""
import calendar
import re
import sys
import textwrap
import time

HEADING = re.compile(r"^## +([0-9][0-9A-Za-z.+~]*) +(?:—|-+) +(\d{4}-\d{2}-\d{2}) *$")
WIDTH = 80


def sections(text):
    """[(version, date, [item, ...]), ...] in the order of the file; an item
    is (depth, words), depth 0 for a paragraph or a list item, 1 for an item
    of a list inside one."""
    found = []
    items = None
    for line in text.splitlines():
        m = HEADING.match(line)
        if m:
            items = []
            found.append((m.group(1), m.group(2), items))
        elif line.startswith("#"):
            items = None    # a heading that is no version ends the section
        elif items is None:
            continue
        elif not line.strip():
            items.append(None)    # a blank line ends a paragraph
        elif re.match(r"^ {2,}[-*] ", line):
            items.append((1, line.split()[1:]))
        elif re.match(r"^[-*] ", line):
            items.append((0, line.split()[1:]))
        elif items and items[-1] is not None:
            items[-1][1].extend(line.split())
        else:
            items.append((0, line.split()))
    return [(v, d, [i for i in its if i]) for v, d, its in found]


def entry(version, date, items, maintainer):
    out = ["trovane (%s) unstable; urgency=medium" % version, ""]
    for depth, words in items:
        lead = "  " + "  " * depth + ("*" if depth == 0 else "-") + " "
        out += textwrap.wrap(" ".join(words), WIDTH, initial_indent=lead,
                             subsequent_indent=" " * len(lead),
                             break_long_words=False, break_on_hyphens=False)
    when = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.strptime(date, "%Y-%m-%d"))
    out += ["", " -- %s  %s" % (maintainer, when)]
    return "\n".join(out) + "\n"


def checked_sections(source, version):
    """The sections of the change log `source`, whose newest must be
    `version` and none empty; ends the program with a message otherwise."""
    found = sections(open(source, encoding="utf-8").read())
    if not found or found[0][0] != version:
        newest = found[0][0] if found else "none"
        sys.exit("debian_changelog: the newest section of %s is %s, not %s" % (source, newest, version))
    for v, _, items in found:
        if not items:
            sys.exit("debian_changelog: section %s of %s says nothing" % (v, source))
    return found


def main(argv):
    if len(argv) == 4 and argv[1] == "--epoch":
        found = checked_sections(argv[2], argv[3])
        print(calendar.timegm(time.strptime(found[0][1], "%Y-%m-%d")))
        return 0
    if len(argv) != 5:
        sys.exit(__doc__)
    source, version, maintainer, target = argv[1:]
    found = checked_sections(source, version)
    with open(target, "w", encoding="utf-8") as out:
        out.write("\n".join(entry(v, d, items, maintainer) for v, d, items in found))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
