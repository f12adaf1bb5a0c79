#!/usr/bin/env python3
"""Random differential of the DOS program against the host build: random
patterns with groups, alternation, intervals, word operators and
back-references, random templates and lines, all run in one DOSBox start.
Any difference in standard output (CR LF read as LF), standard error or
the exit code is a fault.

    differential.py --host out/trovane --dos out/trovane-dos.exe [--count N] [--seed S]

The generator keeps out of what the library itself cannot finish: nothing
that can match the empty string is repeated, and back-references stand
outside groups, with no group repeated beside them.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import Case  # noqa: E402
from runners import dosbox  # noqa: E402

ANCHORS = ["^", "$", r"\<", r"\>", r"\b", r"\B", r"\`", r"\'"]
ESCAPES = [r"\w", r"\W", r"\s", r"\S", r"\.", r"\*", r"\(", r"\|", "}", ")"]


def repeat(r):
    return r.choice(["*", "*", "+", "?", "{%d}" % r.randrange(3), "{%d,}" % r.randrange(3),
                     "{%d,%d}" % (r.randrange(2), 1 + r.randrange(3)),
                     "{%d,%d}" % (r.randrange(3), 3 + r.randrange(8))])


def atom(r, pool, depth, groups, backrefs):
    """A piece of pattern and whether it can match the empty string."""
    k = r.randrange(100)
    if k < 40:
        return r.choice(pool), False
    if k < 48:
        return "." if k < 44 else "[%s]" % "".join(r.sample(pool, 2)), False
    if k < 52:
        return "[^%s]" % r.choice(pool), False
    if k < 66 and depth < 3:
        groups[0] += 1
        text, empty = expr(r, pool, depth + 1, groups, backrefs)
        return "(" + text + ")", empty
    if k < 76:
        return r.choice(ESCAPES), False
    if k < 90:
        return r.choice(ANCHORS), True
    return r.choice(pool), False


def branch(r, pool, depth, groups, backrefs):
    text, empty = "", True
    for _ in range(r.randrange(3 if depth else 5)):
        if backrefs and not depth and groups[0] and r.randrange(100) < 30:
            text += "\\%d" % (1 + r.randrange(groups[0]))
            continue
        a, a_empty = atom(r, pool, depth, groups, backrefs)
        text += a
        if r.randrange(100) < 25 and not a_empty and not (a[0] == "(" and backrefs):
            op = repeat(r)
            text += op
            a_empty = a_empty or op in ("*", "?") or op.startswith("{0")
        empty = empty and a_empty
    return text, empty


def expr(r, pool, depth, groups, backrefs):
    text, empty = branch(r, pool, depth, groups, backrefs)
    while r.randrange(100) < (20 if depth else 25):
        b, b_empty = branch(r, pool, depth, groups, backrefs)
        text += "|" + b
        empty = empty or b_empty
    return text, empty


def make_case(r, index):
    pool = r.sample("abcdxy -_.", r.randrange(3, 7))
    backrefs = r.randrange(100) < 50
    pattern = expr(r, pool, 0, [0], backrefs)[0]
    template = "".join(r.choice(["x", "<", ">", "-", r"\0", r"\1", r"\2", r"\3", r"\\"])
                       for _ in range(r.randrange(5)))
    options = r.choice([[], [], [], ["-l"], ["-n"]])
    lines = [
        "".join(r.choice(pool) for _ in range(r.randrange(25))) for _ in range(r.randrange(1, 8))
    ]
    if pattern in ("-a", "-l", "-n"):
        pattern += "x"
    if template in ("-a", "-l", "-n", ""):
        template += "y"
    stdin = ("\n".join(lines) + "\n").encode()
    return Case("diff-%04d" % index, options + [pattern, template], stdin=stdin)


def run_host(exe, case):
    p = subprocess.run([exe] + case.args, input=case.stdin, capture_output=True, timeout=20)
    return p.stdout, p.stderr, p.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--dos", required=True)
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    r = random.Random(args.seed)
    cases = []
    while len(cases) < args.count:
        case = make_case(r, len(cases))
        try:
            dosbox.command_tail(case.args)
        except dosbox.Unexpressible:
            continue
        cases.append(case)
    top = tempfile.mkdtemp(prefix="trovane-diff-")
    try:
        got = dosbox.run_all(os.path.abspath(args.dos), cases, top, "dos")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    differences = 0
    for case, (out, err, code) in zip(cases, got):
        want = run_host(args.host, case)
        dos = (out.replace(b"\r\n", b"\n"), err.replace(b"\r\n", b"\n") if err is not None else None,
               code)
        if dos[0] != want[0] or dos[2] != want[2] or (dos[1] is not None and dos[1] != want[1]):
            differences += 1
            print("DIFF %s %r" % (case.name, case.args))
            print("  input %r" % case.stdin[:200])
            print("  host  %r %r %d" % (want[0][:200], want[1][:200], want[2]))
            print("  dos   %r %r %d" % (dos[0][:200], (dos[1] or b"")[:200], dos[2]))
    print("differential: %d patterns, %d passed, %d failed" % (len(cases), len(cases) - differences,
                                                             differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
