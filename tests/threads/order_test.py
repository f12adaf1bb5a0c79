#!/usr/bin/env python3
"""The threaded filter against the plain line loop, in the test build.

Runs the test build on one thread (its plain line loop) and on several,
with chunks of many sizes, and wants the same output, errors and exit code:
inputs from files and from pipes, several inputs, -l and -n, long lines
and NUL bytes, and errors in every place: a read error after any number of
bytes, an error of pattern work on some line, output that cannot be
written.

    order_test.py --exe out/tests/threads/trovane_threads [--quick] [--wine]

--quick runs two settings of the threads instead of five, for the slow
start of a program built with ThreadSanitizer or under Wine. --wine runs a
Windows build under Wine, all runs against one Wine server.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PATTERNS = [
    (r"([0-9])([0-9])", r"\2\1"),
    (r"refused host=([0-9.]+)", r"[\1]"),
    (r"^x", r"X"),
    (r"b*", r"-"),
    (r"\b([a-z]+) \1\b", r"<\1>"),
    (r"zzz-never", r"n"),
]


def make_input(rnd, lines):
    """Text lines with digits, words that repeat, NUL bytes, some long lines
    and, now and then, no newline at the end."""
    words = [b"refused host=10.0.0.1", b"x1", b"ab ab", b"bbb", b"12 34", b"\0\0z9",
             b"the the cat", b"", b"a"]
    out = []
    for _ in range(lines):
        if rnd.random() < 0.01:
            out.append(bytes(rnd.choice(b"ab 0123") for _ in range(rnd.randrange(3000, 90000))))
        else:
            out.append(b" ".join(rnd.choice(words) for _ in range(rnd.randrange(0, 6))))
    data = b"\n".join(out) + b"\n"
    return data[:-1] if rnd.random() < 0.3 else data


# What runs the program, the environment it starts from, and the line end
# of its messages.
RUNNER = []
BASE_ENV = dict(os.environ)
LINE_END = [b"\n"]


def run(exe, args, env, stdin_data=None, stdin_path=None, stdout=None):
    got = run_once(exe, args, env, stdin_data, stdin_path, stdout)
    if not RUNNER:
        return got
    from runners import wine
    if wine.wine_died(got[2], got[1]):
        print("wine died (%d) on %s; run once more" % (got[2], args))
        got = run_once(exe, args, env, stdin_data, stdin_path, stdout)
    return got


def run_once(exe, args, env, stdin_data=None, stdin_path=None, stdout=None):
    e = dict(BASE_ENV)
    e.update(env)
    stdin = open(stdin_path, "rb") if stdin_path else None
    try:
        p = subprocess.run(RUNNER + [exe] + args, input=stdin_data, stdin=stdin,
                           stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE,
                           env=e, timeout=120)
    finally:
        if stdin:
            stdin.close()
    return p.stdout, p.stderr, p.returncode


class Checker:
    def __init__(self, exe, settings):
        self.exe = exe
        self.settings = settings
        self.failures = 0
        self.runs = 0

    def same(self, what, args, extra=None, **kw):
        """Runs one thread and then several threads at several chunk sizes;
        returns what one thread gave."""
        extra = extra or {}
        want = run(self.exe, args, dict(extra, TROVANE_TEST_THREADS="1"), **kw)
        self.against(want, what, args, extra, **kw)
        return want

    def against(self, want, what, args, extra=None, **kw):
        """Runs several threads at several chunk sizes, each to give `want`."""
        extra = extra or {}
        for threads, chunk in self.settings:
            env = dict(extra, TROVANE_TEST_THREADS=str(threads), TROVANE_TEST_CHUNK=str(chunk))
            got = run(self.exe, args, env, **kw)
            self.runs += 1
            if got != want:
                self.failures += 1
                print("FAIL %s: %s threads=%d chunk=%d %s" % (what, args, threads, chunk, extra))
                for name, w, g in zip(("stdout", "stderr", "code"), want, got):
                    if w != g:
                        print("  %s: want %r\n  %s  got  %r" % (
                            name, w[:300] if name != "code" else w, " " * len(name),
                            g[:300] if name != "code" else g))
                return

    def faults(self, args, extra, threads, **kw):
        """The faults the test build notes in one run: `w` for each search
        failed on a worker, `r` for each allocation failed on the reader."""
        fd, log = tempfile.mkstemp(prefix="trovane-faults-")
        os.close(fd)
        try:
            run(self.exe, args, dict(extra, TROVANE_TEST_THREADS=str(threads),
                                     TROVANE_TEST_FAULT_LOG=log), **kw)
            with open(log, "rb") as f:
                return f.read()
        finally:
            os.unlink(log)

    def check(self, what, ok):
        """Counts a failure when `ok` is false."""
        if not ok:
            self.failures += 1
            print("FAIL %s" % what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--wine", action="store_true")
    a = ap.parse_args()
    if not a.wine:
        return check(a)
    from runners import wine
    env = wine._wine_env(wine._prefix_for(a.exe))
    BASE_ENV.clear()
    BASE_ENV.update(env)
    RUNNER.append("wine")
    LINE_END[0] = b"\r\n"
    try:
        wine._start_server(env["WINEPREFIX"], env)
        return check(a)
    finally:
        wine._stop_server(env)


def check(a):
    rnd = random.Random(12)
    settings = ((2, 1), (3, 7), (5, 64), (4, 4096), (15, 100000))
    c = Checker(os.path.abspath(a.exe), settings[1::3] if a.quick else settings)
    with tempfile.TemporaryDirectory(prefix="trovane-threads-") as d:
        files = []
        for i in range(3):
            path = os.path.join(d, "in%d.txt" % i)
            with open(path, "wb") as f:
                f.write(make_input(rnd, 400 + 300 * i))
            files.append(path)
        with open(files[0], "rb") as f:
            first = f.read()

        for pattern, tmpl in PATTERNS:
            for opts in ([], ["-l"], ["-n"]):
                c.same("file", opts + [pattern, tmpl, files[0]])
                c.same("pipe", opts + [pattern, tmpl], stdin_data=first)
            c.same("several", ["-a", "-n", pattern, tmpl] + files)
            c.same("several", [pattern, tmpl] + files)

        # Back-references, on lines after which a regex library whose answer
        # depends on the searches before answered the next line otherwise:
        # each worker searches with a compiled pattern of its own.
        history = b"".join(rnd.choice([b"q\n", b"yy\n", b"\n", b"a\n", b"aaa\n"])
                           for _ in range(300))
        for pattern, tmpl in ((r"(A*|y)\1^", r"<\0>"), (r"(A*|y)\1^$", r"<\0>"),
                              (r"(a|)\1\`a", r"\2-")):
            c.same("history", [pattern, tmpl], stdin_data=history)

        # A read error after any number of bytes: inside a line, at a line
        # end, in a long line, at the start.
        ends = [i + 1 for i, b in enumerate(first) if b == 10]
        cuts = [0, 1, ends[3], ends[3] + 2, ends[len(ends) // 2], len(first) - 1]
        cuts += [rnd.randrange(len(first)) for _ in range(6)]
        for cut in cuts:
            fail = {"TROVANE_TEST_READ_FAIL": str(cut)}
            for opts in ([], ["-l"], ["-n"]):
                c.same("read error", opts + [r"([0-9])([0-9])", r"\2\1", files[0]], fail)
                c.same("read error", opts + [r"a", r"A"], fail, stdin_data=first)
            c.same("read error", ["-n", "zzz", "x", files[1], files[0]], fail)

        # An error of pattern work on one line, which must come after all
        # output of the lines before it.
        err = os.path.join(d, "err.txt")
        with open(err, "wb") as f:
            lines = first.split(b"\n")
            lines.insert(len(lines) * 2 // 3, b"12 FAILHERE 34")
            f.write(b"\n".join(lines))
        # The failure is the regex library's: the patterns are ones that it
        # must answer (an assertion inside a group, which the program does
        # not decide without it), so that each search of such a line fails.
        fail = {"TROVANE_TEST_SEARCH_FAIL": "FAILHERE"}
        told = b"Out of memory while searching" + LINE_END[0]
        for opts in ([], ["-l"], ["-n"]):
            want = c.same("search error", opts + [r"(\b|\B)([0-9]) ", r"<\2>", err], fail)
            if opts != ["-n"]:
                c.check("search error is told", want[1] == told and want[2] == 2)
            c.same("search error", opts + [r"(\b|\B)[0-9]+", r"#"], fail, stdin_path=err)
        c.same("search error", ["-n", r"(\b|\B)1", r"x", files[0], err], fail)

        # Errors on the workers alone: each worker hands its chunk back and
        # stops, the main thread filters those lines, and the rest once no
        # worker is left; the output is as if nothing failed.
        for marker in ("FAILHERE", "ab"):
            fail = {"TROVANE_TEST_WORKER_FAIL": marker}
            for opts in ([], ["-l"], ["-n"]):
                want = c.same("worker error", opts + [r"(\b|\B)([0-9]) ", r"<\2>", err], fail)
                c.check("worker error leaves the main thread", want[2] in (0, 1) and not want[1])
            c.same("worker error", [r"(\b|\B)a", r"A"], fail, stdin_data=first)
            args = [r"(\b|\B)([0-9]) ", r"<\2>", err]
            c.check("worker error fails workers", b"w" in c.faults(args, fail, 3))
            c.check("worker error spares one thread", c.faults(args, fail, 1) == b"")

        # The reader finds no memory for a chunk, at once or later: the
        # workers are sent away, and the main thread reads on from there
        # itself, as one thread reads.
        for reads in (0, 1, 7, 60):
            short = {"TROVANE_TEST_READER_NO_MEMORY": str(reads)}
            for opts in ([], ["-l"], ["-n"]):
                c.same("reader short of memory", opts + [r"([0-9])([0-9])", r"\2\1", files[2]],
                       short)
            c.same("reader short of memory", [r"a", r"A"], short, stdin_data=first)
        short = {"TROVANE_TEST_READER_NO_MEMORY": "7"}
        c.check("reader short of memory happens",
                b"r" in c.faults([r"a", r"A", files[2]], short, 3))

        # A worker whose stack overflows, where the main thread's does not
        # (the test build injects it): the workers' stacks are as deep as the
        # main thread's, which would overflow there too, so the run ends as on
        # one thread at that place, with the output before it. While the
        # workers compile the pattern: before any output of the input.
        # What the library had built on a stopped worker is lost to it, and
        # the leak checker would report it.
        overflow = (b"", b"Stack overflow in the regular expression library" + LINE_END[0], 2)
        compiling = {"TROVANE_TEST_COMPILE_OVERFLOW": "1", "ASAN_OPTIONS": "detect_leaks=0"}
        for opts in ([], ["-n"]):
            c.against(overflow, "worker stack overflow", opts + [r"([0-9])", "X", files[1]],
                      compiling)
        c.against(overflow, "worker stack overflow", [r"a", "X"], compiling, stdin_data=first)

        # In a search, inside an allocation, which may leave the allocator's
        # lock for its memory held for good: nobody waits on it (the test
        # build ends the run with exit code 70 if one would), and the run
        # ends at that line.
        marked = os.path.join(d, "overflow.txt")
        before = os.path.join(d, "before.txt")
        lines = first.split(b"\n")
        at = len(lines) * 2 // 3
        with open(marked, "wb") as f:
            f.write(b"\n".join(lines[:at] + [b"12 OVERFLOWHERE 34"] + lines[at:]))
        with open(before, "wb") as f:
            f.write(b"\n".join(lines[:at]) + b"\n")
        inject = {"TROVANE_TEST_ALLOC_OVERFLOW": "OVERFLOWHERE", "ASAN_OPTIONS": "detect_leaks=0"}
        # Patterns that the library must answer, so that the search reaches it.
        for opts, pattern in (([], r"(\b|\B)([0-9]) "), (["-l"], r"(\b|\B)([0-9]) "),
                              (["-n"], r"(\b|\B)OVER(FLOW)")):
            out = run(c.exe, opts + [pattern, r"<\1>", before], {"TROVANE_TEST_THREADS": "1"})[0]
            want = (out, overflow[1], overflow[2])
            c.against(want, "overflow in an allocation", opts + [pattern, r"<\1>", marked], inject)
            c.against(want, "overflow in an allocation", opts + [pattern, r"<\1>"], inject,
                      stdin_path=marked)
        # Once -n has its name, the line is not searched on one thread: the
        # overflow of a worker that searched it all the same changes nothing.
        c.same("overflow in an allocation", ["-n", r"[0-9]", r"x", marked], inject)

        # Output that cannot be written.
        with open("/dev/full", "wb") as full:
            c.same("write error", [r"([0-9])", r"\1\1", files[1]], stdout=full)
            c.same("write error", [r"zzz-never", r"x", files[1]], stdout=full)

    print("%d threaded runs, %d differ" % (c.runs, c.failures))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
