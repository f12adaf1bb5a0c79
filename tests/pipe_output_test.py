#!/usr/bin/env python3
"""Lines that go out unchanged, in runs long enough for the system to copy
them from the file into the output pipe itself, come out as they were
read: from a file larger than the read block, from standard input opened
at an offset, from several files in one run, and with a last line that
lacks its newline. On one core (the plain line loop, which hands such
runs to the system) and on all.

    pipe_output_test.py --exe out/trovane
"""
import argparse
import os
import subprocess
import sys
import tempfile


def lines(count, every, tail_newline=True):
    """Lines of filler with MARK in every `every`-th one."""
    out = []
    for i in range(count):
        word = "MARK" if i % every == every - 1 else "text"
        out.append("%06d %s %s" % (i, word, "x" * (i % 50)))
    data = ("\n".join(out) + ("\n" if tail_newline else "")).encode()
    return data


def changed(data):
    """The expected output: MARK made mark, a newline after the last line."""
    out = data.replace(b"MARK", b"mark")
    return out if out.endswith(b"\n") or not out else out + b"\n"


def run(exe, args, stdin, one_core):
    pin = (lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})) if one_core else None
    p = subprocess.run([exe, "MARK", "mark"] + args, stdin=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, preexec_fn=pin, timeout=60)
    return p.stdout, p.stderr, p.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    exe = ap.parse_args().exe
    failures = 0
    with tempfile.TemporaryDirectory() as where:
        def write(name, data):
            path = os.path.join(where, name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        big = lines(20000, 700)                        # runs of about 40 KB, 1 MB in all
        tail = lines(3000, 1000, tail_newline=False)   # ends in a long run without a newline
        a = write("a.txt", big)
        b = write("b.txt", tail)
        offset = 123457                                # inside a line
        cases = [
            ("a file larger than a block", [a], None, changed(big)),
            ("two files", [a, b], None, changed(big) + changed(tail)),
            ("no newline at the end", [b], None, changed(tail)),
            ("standard input at an offset", [], offset, changed(big[offset:])),
        ]
        for name, args, at, want in cases:
            for one_core in (True, False):
                stdin = None
                if at is not None:
                    stdin = open(a, "rb")
                    stdin.seek(at)
                got, err, rc = run(exe, args, stdin, one_core)
                if stdin:
                    stdin.close()
                where_run = "one core" if one_core else "all cores"
                if (got, err, rc) != (want, b"", 0):
                    failures += 1
                    first = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]),
                                 min(len(got), len(want)))
                    print("FAIL %s, %s: exit %d, %d bytes for %d, first difference at %d, "
                          "stderr %r" % (name, where_run, rc, len(got), len(want), first, err[:200]))
                else:
                    print("ok   %s, %s" % (name, where_run))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
