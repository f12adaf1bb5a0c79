#!/usr/bin/env python3
"""Runs the README's in-place recipe (the shell function trovane_in_place,
taken from the README itself) against the program, under bash and dash: a
file is replaced only when something matched, keeps its mode, and is left
as it was, with no temporary file behind, on no match, on an error, and on
arguments that trovane would read as options or expand; the caller's
variables stay as they were.

    recipe_test.py --exe out/trovane --readme README.md
"""
import argparse
import os
import shutil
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


# What the caller's variables of the same names as the function's hold.
CALLER_VARS = 'a=A0; tmp=T0; rc=R0\n'
SHOW_VARS = 'status=$?; printf "%s|%s|%s" "$a" "$tmp" "$rc"; exit $status\n'


def run_case(func, exe_dir, shell, name, args, before, want_code, after):
    problems = []
    with tempfile.TemporaryDirectory(prefix="trovane-recipe-") as top:
        for f, data in before.items():
            path = os.path.join(top, f)
            with open(path, "wb") as out:
                out.write(data)
            os.chmod(path, 0o640)
        script = func + "\n" + CALLER_VARS + 'trovane_in_place "$@"\n' + SHOW_VARS
        env = dict(os.environ, PATH=exe_dir + os.pathsep + os.environ["PATH"])
        got = subprocess.run([shell, "-c", script, "recipe"] + args, cwd=top, env=env,
                             input=b"-n\nx\n", capture_output=True, timeout=60)
        if got.returncode != want_code:
            problems.append("exit code: want %d, got %d (%r)" % (want_code, got.returncode, got.stderr))
        if got.stdout != b"A0|T0|R0":
            problems.append("the caller's a, tmp, rc became %r" % got.stdout)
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
        shells = [s for s in ("bash", "dash") if shutil.which(s)]
        for shell in shells:
            for case in CASES:
                problems = run_case(func, bin_dir, shell, *case)
                if problems:
                    failed += 1
                    print("FAIL %s (%s)\n  %s" % (case[0], shell, "\n  ".join(problems)))
        total = len(CASES) * len(shells)
        print("%d of %d recipe cases passed (%s)" % (total - failed, total, ", ".join(shells)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
