#!/usr/bin/env python3
"""Runs the README's recipes for many files and many machines, taken from
the README itself, against the program in a folder of log files: find with
xargs (the names, the exit codes), GNU parallel (every line, in order, the
job log's exit codes, and what goes wrong without -q), one huge file cut by
parallel, and the wrapper script of a cluster's streaming step. The
recipes that need GNU parallel are skipped, with a note, where it is
missing. The cluster commands themselves do not run here.

    many_files_test.py --exe out/trovane --readme README.md
"""
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap

XARGS_NAMES = "# the .log files below . that hold ERROR: 8 processes of 64 names each"
XARGS_CODES = "# the same; exit code 123 only when some trovane failed, not on no match"
PARALLEL_LINES = "# every line with the passwords masked, in the order of the names"
HUGE_FILE = "# a doubled word kept once, the file cut into one part for each core"
STREAM_STEP = "# refused-hosts: the host of each refused connection on standard input"

# The log files: a few that hold ERROR, among them names that a second
# expansion or a split at blanks would break, and many that do not, so
# that some batches of 64 names find nothing.
HITS = {"a.log": b"ERROR one\nlogin password=s1 ok\n", "b c.log": b"ERROR two password=s2\n",
        "what?.log": b"ERROR three\n", "whatX.log": b"ERROR four\n",
        "sub/-l.log": b"ERROR five\npassword=s5\n"}
QUIET = {"q%03d.log" % i: b"nothing %d\n" % i for i in range(400)}
OTHER = {"notes.txt": b"ERROR not a log\n", "dir.log/x": b"ERROR in a folder\n"}


def recipe(text, first):
    """The code block of the README that begins with the line `first`, up to
    the next blank line."""
    lines = text.splitlines()
    at = next(i for i, line in enumerate(lines) if line.strip() == first)
    end = next((i for i in range(at, len(lines)) if not lines[i].strip()), len(lines))
    return textwrap.dedent("\n".join(lines[at:end])) + "\n"


def make_files(top, files):
    for name, data in files.items():
        path = os.path.join(top, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def run(script, top, env, stdin=b"", stdout=subprocess.PIPE):
    return subprocess.run(["bash", "-c", script], cwd=top, env=env, input=stdin,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=300)


def find_order(top):
    """The log files in the order that find gives them."""
    p = subprocess.run(["find", ".", "-name", "*.log", "-type", "f", "-print0"], cwd=top,
                       capture_output=True, check=True)
    return [n for n in p.stdout.decode().split("\0") if n]


class Checks:
    def __init__(self):
        self.failed = []

    def expect(self, ok, what):
        if not ok:
            self.failed.append(what)


def check_xargs(readme, top, env, c):
    want = sorted("./" + n for n in HITS)
    names = run(recipe(readme, XARGS_NAMES), top, env)
    got = sorted(names.stdout.decode().splitlines())
    c.expect(got == want, "xargs names: want %r, got %r (%r)" % (want, got, names.stderr))
    # Batches without a match exit with 1, which xargs reports as 123.
    c.expect(names.returncode == 123, "xargs names: exit code %d, not 123" % names.returncode)

    codes = recipe(readme, XARGS_CODES)
    ok = run(codes, top, env)
    got = sorted(ok.stdout.decode().splitlines())
    c.expect(ok.returncode == 0 and got == want,
             "xargs codes: want exit 0 and %r, got %d and %r (%r)" % (want, ok.returncode, got, ok.stderr))
    with open("/dev/full", "wb") as full:
        failed = run(codes, top, env, stdout=full)
    c.expect(failed.returncode == 123 and b"Unable to write output" in failed.stderr,
             "xargs codes: an error gives exit %d (%r), not 123" % (failed.returncode, failed.stderr))


def masked(top, names):
    out = b""
    for name in names:
        with open(os.path.join(top, name), "rb") as f:
            for line in f.read().splitlines():
                out += re.sub(rb"password=[^ ]*", b"password=-", line) + b"\n"
    return out


def check_parallel(readme, top, env, c):
    script = recipe(readme, PARALLEL_LINES)
    got = run(script, top, env)
    with open(os.path.join(top, "masked.txt"), "rb") as f:
        out = f.read()
    c.expect(got.returncode == 0, "parallel: exit code %d (%r)" % (got.returncode, got.stderr))
    c.expect(out == masked(top, find_order(top)), "parallel: masked.txt is not every line in order")
    with open(os.path.join(top, "jobs.tsv")) as f:
        log = f.read()
    codes = [row.split("\t")[6] for row in log.splitlines()[1:]]
    c.expect("1" in codes and "0" in codes, "parallel: the job log holds no codes 0 and 1: %r" % codes)

    # A job that failed: the awk line reports it and fails.
    rows = log.splitlines()
    rows[1] = "\t".join(f if i != 6 else "2" for i, f in enumerate(rows[1].split("\t")))
    with open(os.path.join(top, "jobs.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")
    awk = script.splitlines()[-1]
    failed = run(awk, top, env)
    c.expect(failed.returncode == 1 and failed.stdout.startswith(b"failed: trovane "),
             "parallel: the awk line gave %d, %r for a failed job" % (failed.returncode, failed.stdout))

    # Without -q the shell splits the pattern at its blank.
    loose = run(script.replace(" -q ", " ", 1), top, env)
    with open(os.path.join(top, "masked.txt"), "rb") as f:
        c.expect(f.read() != out and b"regular string error" in loose.stderr,
                 "parallel without -q gave the same output")


def check_huge_file(readme, top, env, exe, c):
    words = [b"alpha", b"beta", b"gamma", b"delta"]
    with open(os.path.join(top, "huge.log"), "wb") as f:
        for i in range(60000):
            w = words[i % 4]
            f.write(b"%d %s %s and %s\n" % (i, w, w if i % 3 else words[(i + 1) % 4], w))
    got = run(recipe(readme, HUGE_FILE), top, env)
    alone = subprocess.run([exe, r"\b([a-z]+) \1\b", r"\1", "huge.log"], cwd=top,
                           capture_output=True)
    with open(os.path.join(top, "once.log"), "rb") as f:
        out = f.read()
    c.expect(got.returncode == 0 and out == alone.stdout and out.count(b"\n") == 60000,
             "huge file: exit %d, once.log %s trovane's own output (%r)" % (
                 got.returncode, "is" if out == alone.stdout else "is not", got.stderr))


def check_stream_step(readme, top, env, c):
    step = os.path.join(top, "refused-hosts")
    script = recipe(readme, "#!/bin/sh")
    c.expect(script.splitlines()[1] == STREAM_STEP, "stream step: the README's first script is another")
    with open(step, "w") as f:
        f.write(script)
    os.chmod(step, os.stat(step).st_mode | stat.S_IXUSR)
    lines = b"10:01 refused host=10.0.0.7 port=22\n10:02 accepted host=10.0.0.8\n"
    cases = [("hosts", lines, subprocess.PIPE, 0, b"10.0.0.7\n"),
             ("no match is no failure", b"10:02 accepted host=10.0.0.8\n", subprocess.PIPE, 0, b""),
             ("an error stays one", lines, "/dev/full", 2, None)]
    for name, data, out, want_code, want_out in cases:
        sink = open(out, "wb") if isinstance(out, str) else out
        got = subprocess.run([step], cwd=top, env=env, input=data, stdout=sink,
                             stderr=subprocess.PIPE, timeout=60)
        if sink is not out:
            sink.close()
        c.expect(got.returncode == want_code and (want_out is None or got.stdout == want_out),
                 "stream step, %s: want %d %r, got %d %r (%r)" % (
                     name, want_code, want_out, got.returncode, got.stdout, got.stderr))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--readme", required=True)
    a = ap.parse_args()
    exe = os.path.abspath(a.exe)
    readme = open(a.readme, encoding="utf-8").read()
    c = Checks()
    with tempfile.TemporaryDirectory(prefix="trovane-many-") as top:
        bin_dir = os.path.join(top, "bin")
        os.mkdir(bin_dir)
        os.symlink(exe, os.path.join(bin_dir, "trovane"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], HOME=top)
        work = os.path.join(top, "logs")
        make_files(work, {**HITS, **QUIET, **OTHER})
        check_xargs(readme, work, env, c)
        check_stream_step(readme, work, env, c)
        if shutil.which("parallel"):
            check_parallel(readme, work, env, c)
            check_huge_file(readme, work, env, exe, c)
        else:
            print("note: GNU parallel not found, its recipes are not run (scripts/setup.sh installs it)")
    for problem in c.failed:
        print("FAIL", problem)
    print("many files: %s" % ("%d problems" % len(c.failed) if c.failed else "every recipe did as the README says"))
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
