#!/usr/bin/env python3
"""-n writes each name as soon as it is known, while the program still
waits on what comes after it: on the next input (a FIFO that no writer has
opened yet), or on the rest of a FIFO whose writer holds it open.

    names_flush_test.py --exe out/trovane [--exe ...]

Each program runs on all its cores and on one (the threaded filter takes
FIFOs, the plain line loop takes them on one core).
"""
import argparse
import os
import select
import subprocess
import sys
import tempfile

WAIT = 10    # seconds for what should come at once


def first_line(proc):
    """The first line the program writes, or None when none comes in time."""
    ready, _, _ = select.select([proc.stdout], [], [], WAIT)
    return proc.stdout.readline() if ready else None


def start(exe, args, where, one_core):
    pin = (lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})) if one_core else None
    # Unbuffered: a line read stays the only one taken from the pipe.
    return subprocess.Popen([exe] + args, cwd=where, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=pin, bufsize=0)


def finish(proc):
    out, err = proc.communicate(timeout=WAIT)
    return out, err, proc.returncode


def before_a_fifo_nobody_opened(exe, where, one_core):
    """f1's name comes out while the program waits to open the FIFO."""
    proc = start(exe, ["-n", "x", "y", "f1", "fifo"], where, one_core)
    seen = first_line(proc)
    with open(os.path.join(where, "fifo"), "wb"):
        pass    # the program now opens it, and reads its end
    rest = finish(proc)
    return seen == b"f1\n" and rest == (b"", b"", 0), (seen, rest)


def inside_a_fifo_held_open(exe, where, one_core):
    """The FIFO's name comes out while its writer still holds it open."""
    proc = start(exe, ["-n", "x", "y", "fifo", "f1"], where, one_core)
    with open(os.path.join(where, "fifo"), "wb") as w:
        w.write(b"a\nx\n" + b"b\n" * 100)
        w.flush()
        seen = first_line(proc)
    rest = finish(proc)
    return seen == b"fifo\n" and rest == (b"f1\n", b"", 0), (seen, rest)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", action="append", required=True)
    a = ap.parse_args()
    failures = 0
    for exe in a.exe:
        for one_core in (False, True):
            for check in (before_a_fifo_nobody_opened, inside_a_fifo_held_open):
                with tempfile.TemporaryDirectory(prefix="trovane-names-") as where:
                    with open(os.path.join(where, "f1"), "wb") as f:
                        f.write(b"x\n")
                    os.mkfifo(os.path.join(where, "fifo"))
                    ok, got = check(os.path.abspath(exe), where, one_core)
                if not ok:
                    failures += 1
                    print("FAIL %s %s%s: got %r" % (check.__name__, exe,
                                                    " on one core" if one_core else "", got))
    print("%d failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
