#!/usr/bin/env python3
"""Runs the README's in-place recipe (the shell function trovane_in_place,
taken from the README itself) against the program: a file is replaced only
when something matched, keeps its mode, and is left as it was, with no
temporary file behind, on no match, on an error, and on arguments that
trovane would read as options or expand.

    recipe_test.py --exe out/trovane --readme README.md
"""
import argparse
import os
import stat
import subprocess
import sys
import tempfile
import textwrap

START = "    # trovane_in_place PATTERN TEMPLATE FILE\n"


def recipe(readme):
    text = open(readme).read()
    at = text.index(START)
    end = text.index("\n    }\n", at) + len("\n    }\n")
    return textwrap.dedent(text[at:end])


# (name, arguments, files before, the exit code, files after)
CASES = [
    ("match-replaces", ["colou?r", "color", "notes.txt"],
     {"notes.txt": b"colour\nred\n"}, 0, {"notes.txt": b"color\nred\n"}),
    ("no-match-keeps", ["blue", "x", "notes.txt"],
     {"notes.txt": b"red\n"}, 1, {"notes.txt": b"red\n"}),
    ("pattern-error-keeps", ["(", "x", "notes.txt"],
     {"notes.txt": b"(\n"}, 2, {"notes.txt": b"(\n"}),
    ("missing-file", ["a", "b", "gone.txt"], {}, 2, {}),
    # trovane would read both files into a*.txt
    ("wildcard-name-refused", ["a", "b", "a*.txt"],
     {"a*.txt": b"a\n", "ab.txt": b"a2\n"}, 2, {"a*.txt": b"a\n", "ab.txt": b"a2\n"}),
    # trovane would take -n as an option and read standard input
    ("option-pattern-refused", ["-n", "x", "notes.txt"],
     {"notes.txt": b"-n\n"}, 2, {"notes.txt": b"-n\n"}),
    ("option-name-refused", ["a", "b", "-l"], {"-l": b"a\n"}, 2, {"-l": b"a\n"}),
]


def run_case(func, exe_dir, name, args, before, want_code, after):
    problems = []
    with tempfile.TemporaryDirectory(prefix="trovane-recipe-") as top:
        for f, data in before.items():
            path = os.path.join(top, f)
            with open(path, "wb") as out:
                out.write(data)
            os.chmod(path, 0o640)
        script = func + '\ntrovane_in_place "$@"\n'
        env = dict(os.environ, PATH=exe_dir + os.pathsep + os.environ["PATH"])
        got = subprocess.run(["bash", "-c", script, "recipe"] + args, cwd=top, env=env,
                             input=b"-n\nx\n", capture_output=True, timeout=60)
        if got.returncode != want_code:
            problems.append("exit code: want %d, got %d (%r)" % (want_code, got.returncode, got.stderr))
        left = sorted(os.listdir(top))
        if left != sorted(after):
            problems.append("files: want %r, got %r" % (sorted(after), left))
        for f, data in after.items():
            path = os.path.join(top, f)
            if not os.path.exists(path):
                continue
            if open(path, "rb").read() != data:
                problems.append("%s: want %r, got %r" % (f, data, open(path, "rb").read()))
            if stat.S_IMODE(os.stat(path).st_mode) != 0o640:
                problems.append("%s: mode %o, not 640" % (f, stat.S_IMODE(os.stat(path).st_mode)))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--readme", required=True)
    a = ap.parse_args()
    # The recipe calls the program by its name.
    with tempfile.TemporaryDirectory(prefix="trovane-bin-") as bin_dir:
        os.symlink(os.path.abspath(a.exe), os.path.join(bin_dir, "trovane"))
        func = recipe(a.readme)
        failed = 0
        for case in CASES:
            problems = run_case(func, bin_dir, *case)
            if problems:
                failed += 1
                print("FAIL %s\n  %s" % (case[0], "\n  ".join(problems)))
        print("%d of %d recipe cases passed" % (len(CASES) - failed, len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
