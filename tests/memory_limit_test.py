#!/usr/bin/env python3
"""Under an address-space limit the threaded filter gets through wherever
one thread does, with the same output, messages and exit code.

    memory_limit_test.py --exe out/trovane [--threads-exe out/tests/threads/trovane_threads]

For each case the least limit at which one thread gets through is found
(to a MiB); the program then runs on all cores at limits from a few
MiB above that to several times it, the input from a file and from a pipe,
and must give what one thread gives at the same limit. The test build runs
15 workers whatever the machine has. The cases: short lines that all
match (each worker's stack and chunks count), long lines (chunks as large
as a line: what is in flight must not grow with the slots times the line),
and lines longer than what the workers leave to the main thread: a new
line (a worker finds no memory for it, then the main thread too) and a
line read (the reader finds none). Last, a pattern whose compiling
outgrows the limit.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile

MIB = 1 << 20
ABOVE = (2, 8, 20, 60, 150)    # MiB above the least limit of one thread


def digits():
    return b"".join(b"%d\n" % i for i in range(1, 200001))


def long_lines(count, size):
    line = (b"0123456789" * (size // 10)) + b"\n"
    return line * count


CASES = [
    ("short lines", [r"([0-9])([0-9])", r"\2\1"], digits),
    ("long lines", ["5", "five"], lambda: long_lines(12, 1 << 20)),
    # Each 5 becomes 100 bytes: the new line needs ten times the old.
    ("a new line longer than the workers leave", ["5", "x" * 100], lambda: long_lines(1, 4 << 20)),
    ("a line longer than the workers leave", ["z", "y"], lambda: long_lines(1, 40 << 20)),
]


class Program:
    def __init__(self, exe, env_one, env_all):
        self.exe = exe
        self.env_one = env_one
        self.env_all = env_all

    def run(self, args, path, data, limit, one):
        """Runs at `limit` bytes of address space (None: none), on one
        thread or all, from the file at `path` or, with data, a pipe."""
        def start():
            if limit:
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            if one and self.env_one is None:
                os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
        env = dict(os.environ)
        env.update((self.env_one or {}) if one else self.env_all)
        p = subprocess.run([self.exe] + args + ([] if data else [path]),
                           input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=env, preexec_fn=start, timeout=300)
        return p.stdout, p.stderr, p.returncode

    def least_limit(self, args, path, want):
        """The least limit, to a MiB, at which one thread gives `want`."""
        low, high = 4 * MIB, 1024 * MIB
        if self.run(args, path, None, high, True) != want:
            raise RuntimeError("%s %s: one thread fails at 1 GiB" % (self.exe, args))
        while high - low > MIB:
            mid = (low + high) // 2
            if self.run(args, path, None, mid, True) == want:
                high = mid
            else:
                low = mid
        return high


def check(prog, name, args, path, data):
    """Counts the limits at which all cores fail to give one thread's answer."""
    want = prog.run(args, path, None, None, True)
    least = prog.least_limit(args, path, want)
    failures = 0
    for above in ABOVE:
        limit = least + above * MIB
        for piped in (None, data):
            one = prog.run(args, path, piped, limit, True)
            if one[2] not in (0, 1):
                continue    # one thread failed here after all: nothing to hold all cores to
            got = prog.run(args, path, piped, limit, False)
            if got != one:
                failures += 1
                print("FAIL %s, %s, %s at %d MiB (one thread from %.1f MiB): code %d, %r" % (
                    os.path.basename(prog.exe), name, "pipe" if piped else "file",
                    limit // MIB, least / MIB, got[2], got[1][:200]))
    return failures


def check_compiling(prog):
    """A huge interval, which the library compiles as that many copies of
    what it repeats, outgrows the limit while compiling: the library's
    message and exit code 2, on one thread and on all cores, not a crash
    or the system's kill."""
    want = (b"", b"regular string error: Memory exhausted", 2)
    failures = 0
    for one in (True, False):
        got = prog.run(["a{1,8000}", "x"], None, b"aaa\n", 200 * MIB, one)
        if got != want:
            failures += 1
            print("FAIL %s, a huge interval on %s: code %d, %r" % (
                os.path.basename(prog.exe), "one thread" if one else "all cores",
                got[2], got[1][:200]))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--threads-exe")
    a = ap.parse_args()
    programs = [Program(os.path.abspath(a.exe), None, {})]
    if a.threads_exe:
        programs.append(Program(os.path.abspath(a.threads_exe), {"TROVANE_TEST_THREADS": "1"},
                                {"TROVANE_TEST_THREADS": "15", "TROVANE_TEST_CHUNK": "65536"}))
    failures = 0
    with tempfile.TemporaryDirectory(prefix="trovane-memory-") as d:
        for name, args, make in CASES:
            data = make()
            path = os.path.join(d, "input.txt")
            with open(path, "wb") as f:
                f.write(data)
            for prog in programs:
                failures += check(prog, name, args, path, data)
    for prog in programs:
        failures += check_compiling(prog)
    print("%d failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
