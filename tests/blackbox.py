#!/usr/bin/env python3
"""Runs the black-box case table against one build of trovane.

    blackbox.py --exe out/trovane --platform host [--runner native] [-k SUBSTR] [--skip NAME]

Each case is run in a fresh directory holding the case's files. A runner
(tests/runners/<name>.py) knows how to start the program on its system;
this file compares what came back with the table.
"""
import argparse
import importlib
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases as case_table  # noqa: E402


def expected_for(case, platform):
    """The case's expectations on `platform`, or None when it does not run there.
    The DOS program's 64 KiB fallback (dos-small) runs only the rows that name it."""
    if platform == "dos-small" and platform not in case.platforms:
        return None
    over = case.platforms.get(platform, {})
    if over is None:
        return None
    exp = {"out": case.out, "err": case.err, "code": case.code}
    exp.update(over)
    return exp


def normalise(data, platform):
    # The Windows and DOS runtimes write LF as CR LF.
    if platform in ("win32", "dos", "dos-small"):
        data = data.replace(b"\r\n", b"\n")
    return data


def compare(case, exp, got, platform):
    out, err, code = got
    out = normalise(out, platform)
    if err is not None:
        err = normalise(err, platform)
    want_out = exp["out"]
    if case.sort_out:
        out = b"".join(sorted(out.splitlines(True)))
        want_out = b"".join(sorted(want_out.splitlines(True)))
    problems = []
    if out != want_out:
        problems.append("stdout: want %r\n            got  %r" % (want_out[:400], out[:400]))
    if exp["err"] is not None and err is not None and err != exp["err"]:
        problems.append("stderr: want %r\n            got  %r" % (exp["err"][:400], err[:400]))
    if code != exp["code"]:
        problems.append("exit code: want %d, got %d" % (exp["code"], code))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--platform", default="host", choices=["host", "win32", "dos", "dos-small"])
    ap.add_argument("--runner", default="native")
    ap.add_argument("-k", dest="filter", default="")
    ap.add_argument("--skip", action="append", default=[], help="leave out the case of this name")
    ap.add_argument("--keep", action="store_true", help="keep the case directories")
    args = ap.parse_args()

    runner = importlib.import_module("runners." + args.runner)
    exe = os.path.abspath(args.exe)
    chosen = []
    for case in case_table.CASES:
        if args.filter and args.filter not in case.name:
            continue
        if case.name in args.skip:
            continue
        exp = expected_for(case, args.platform)
        if exp is not None:
            chosen.append((case, exp))

    top = tempfile.mkdtemp(prefix="trovane-cases-")
    results = runner.run_all(exe, [c for c, _ in chosen], top, args.platform)
    failed = 0
    for (case, exp), got in zip(chosen, results):
        problems = compare(case, exp, got, args.platform)
        if problems:
            failed += 1
            print("FAIL %s\n  args %r\n  %s" % (case.name, case.args, "\n  ".join(problems)))
    passed = len(chosen) - failed
    skipped = len(case_table.CASES) - len(chosen)
    print("%s: %d passed, %d failed, %d skipped" % (args.platform, passed, failed, skipped))
    if not args.keep:
        import shutil
        shutil.rmtree(top, ignore_errors=True)
    return 1 if failed or not chosen else 0


if __name__ == "__main__":
    sys.exit(main())
