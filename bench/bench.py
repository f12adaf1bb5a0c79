#!/usr/bin/env python3
"""Times trovane against sed -E, perl -pe and rg --passthru -r.

Generates the corpus (bench/gen_corpus.py), checks that the tools give the
same output where they agree by design, times every case with hyperfine,
measures peak memory with /usr/bin/time, and prints a Markdown table.

    bench/bench.py --trovane out/trovane [--runs 5] [--work /tmp/trovane-bench]
"""
import argparse
import hashlib
import json
import math
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# name, pattern, template. Templates use \1..\9 only; the other tools'
# forms are derived from them.
CASES = [
    ("sparse literal", r"refused host=([0-9.]+)", r"refused host=[\1]"),
    ("dense groups", r"([0-9])([0-9])", r"\2\1"),
    ("never matches", r"segfault at ([0-9a-f]+)", r"SEGV \1"),
    ("word alternation", r"\b(GET|PUT|POST)\b", r"<\1>"),
    (".* tail", r"user=.*", r"user=-"),
    ("classes only", r"[[:digit:]]{3,}", r"#"),
    ("alternation", r"timeout|refused|denied", r"FAIL"),
    ("anchored", r"^([0-9:.]+) ([A-Z]+)", r"\2 \1"),
    ("back-reference", r"\b([a-z]+) \1\b", r"\1"),
]
LONG_CASE = ("long line", r"([a-z])([0-9])", r"\2\1")
TOOLS = ["trovane", "sed", "perl", "rg"]


def perl_template(t):
    return re.sub(r"\\([1-9])", r"${\1}", t)


def commands(tool, trovane, pattern, template, path):
    """The command line of one tool for one case."""
    if tool == "trovane":
        return [trovane, pattern, template, path]
    d = next(c for c in "#,~!@%" if c not in pattern + template)
    if tool == "sed":
        return ["sed", "-E", "s%s%s%s%s%sg" % (d, pattern, d, template, d), path]
    if tool == "perl":
        return ["perl", "-pe", "s%s%s%s%s%sg" % (d, pattern, d, perl_template(template), d), path]
    cmd = ["rg", "--passthru", "--no-line-number", "--no-filename", "--color", "never"]
    if re.search(r"\\[1-9]", pattern):
        cmd.append("--pcre2")   # the default engine has no back-references
    return cmd + ["-r", perl_template(template), "-e", pattern, path]


def env():
    e = dict(os.environ)
    e["LC_ALL"] = "C"
    return e


def digest(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, env=env())
    return hashlib.sha256(p.stdout).hexdigest()[:12], p.returncode


def quote(a):
    if re.fullmatch(r"[A-Za-z0-9_./=:-]+", a):
        return a
    return "'" + a.replace("'", "'\\''") + "'"


def time_it(cmds, runs, warmup):
    """Median wall-clock seconds of each command. hyperfine times one run
    of every command per round, round after round, so that a change in the
    machine's load falls on all of them alike."""
    times = [[] for _ in cmds]
    for r in range(runs):
        with tempfile.NamedTemporaryFile(suffix=".json") as js:
            args = ["hyperfine", "-N", "--style", "none", "--output", "pipe", "-i",
                    "--warmup", str(warmup if r == 0 else 0), "--runs", "1",
                    "--export-json", js.name]
            args += [" ".join(quote(a) for a in c) for c in cmds]
            p = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True, env=env())
            if p.returncode:
                sys.exit("hyperfine failed:\n" + p.stderr)
            with open(js.name) as f:
                for i, res in enumerate(json.load(f)["results"]):
                    times[i].extend(res["times"])
    return [statistics.median(t) for t in times]


def peak_kb(cmd):
    """Maximum resident set size in KB, by GNU time."""
    with tempfile.NamedTemporaryFile() as tf:
        subprocess.run(["/usr/bin/time", "-o", tf.name, "-f", "%M"] + cmd,
                       stdout=subprocess.DEVNULL, env=env())
        with open(tf.name) as f:
            return int(f.read().split()[-1])


def geomean(xs):
    return math.exp(sum(math.log(x) for x in xs) / len(xs))


def machine():
    cpu = "unknown cpu"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    def ver(cmd):
        try:
            return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True).stdout.splitlines()[0].strip()
        except (OSError, IndexError):
            return "?"
    return ("%s, %d cores, %s %s; %s; %s; %s; %s; LC_ALL=C" % (
        cpu, os.cpu_count() or 0, platform.system(), platform.release(),
        ver(["sed", "--version"]), ver(["rg", "--version"]),
        ver(["perl", "-e", "print \"perl $^V\""]), ver(["hyperfine", "--version"])))


def run_case(name, pattern, template, path, a, rows):
    cmds = [commands(t, a.trovane, pattern, template, path) for t in TOOLS]
    sums = [digest(c) for c in cmds]
    agree = ["=" if s[0] == sums[0][0] else "DIFFERS" for s in sums]
    times = time_it(cmds, a.runs, a.warmup)
    mem = [peak_kb(c) for c in cmds]
    rows.append((name, pattern, template, times, mem, agree))
    print("%-18s %s" % (name, "  ".join("%s %.3fs %s" % (t, s, g)
                                          for t, s, g in zip(TOOLS, times, agree))),
          file=sys.stderr)


def report(rows, long_rows, growth, a):
    out = ["Machine: " + machine(), ""]
    out.append("Corpus: `bench/gen_corpus.py` (%d log lines, %.1f MB); median of %d runs "
               "(one of each tool per round) after %d warm-up, output to a pipe." % (
                   a.lines, os.path.getsize(os.path.join(a.work, "log.txt")) / 1e6,
                   a.runs, a.warmup))
    out.append("")
    out.append("| case | pattern → template | trovane | sed -E | perl -pe | rg -r | sed / trovane | perl / trovane "
               "| rg / trovane | peak MB trovane / sed / perl / rg | output |")
    out.append("|---|---|---|---|---|---|---|---|---|---|---|")
    ratios = {t: [] for t in TOOLS[1:]}
    for name, pattern, template, times, mem, agree in rows:
        for i, t in enumerate(TOOLS[1:], 1):
            ratios[t].append(times[i] / times[0])
        same = [t for t, g in zip(TOOLS[1:], agree[1:]) if g == "="]
        diff = [t for t, g in zip(TOOLS[1:], agree[1:]) if g != "="]
        note = "same as " + ", ".join(same) if same else ""
        if diff:
            note += ("; " if note else "") + "differs: " + ", ".join(diff)
        out.append("| %s | %s | %.3f s | %.3f s | %.3f s | %.3f s | %.1fx | %.1fx | %.1fx | %s | %s |" % (
            name, "`%s` → `%s`" % (pattern.replace("|", "\\|"), template),
            times[0], times[1], times[2], times[3],
            times[1] / times[0], times[2] / times[0], times[3] / times[0],
            " / ".join("%.1f" % (k / 1024) for k in mem), note))
    out.append("| **geometric mean** | | | | | | **%.1fx** | **%.1fx** | **%.1fx** | | |" % (
        geomean(ratios["sed"]), geomean(ratios["perl"]), geomean(ratios["rg"])))
    out.append("")
    out.append("Long lines: one line of %.0f MB against the same bytes in lines of 64, "
               "pattern `%s`, template `%s` (%d matches):" % (
                   a.long_bytes / 1e6, LONG_CASE[1], LONG_CASE[2], a.long_bytes // 2))
    out.append("")
    out.append("| input | trovane | sed -E | sed / trovane | peak MB trovane / sed |")
    out.append("|---|---|---|---|---|")
    for name, times, mem in long_rows:
        out.append("| %s | %.3f s | %.3f s | %.1fx | %.1f / %.1f |" % (
            name, times[0], times[1], times[1] / times[0], mem[0] / 1024, mem[1] / 1024))
    if len(long_rows) == 2:
        out.append("")
        out.append("trovane on the long line takes %.2f times as long as on the same bytes "
                   "in lines." % (long_rows[0][1][0] / long_rows[1][1][0]))
    out.append("")
    out.append("Peak memory as the input grows (the corpus given 1, 4 and 16 times, "
               "pattern of the dense case): %s." % ", ".join(
                   "%dx %.1f MB" % (k, m / 1024) for k, m in growth))
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--trovane", default=os.path.join(HERE, "..", "out", "trovane"))
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "trovane-bench"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--lines", type=int, default=400000)
    ap.add_argument("--long-bytes", type=int, default=40 * 1000 * 1000)
    ap.add_argument("--only", help="run only the cases whose name holds this text")
    ap.add_argument("--output", help="also write the table to this file")
    a = ap.parse_args()
    a.trovane = os.path.abspath(a.trovane)

    subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py"), a.work,
                    "--lines", str(a.lines), "--long-bytes", str(a.long_bytes)], check=True)
    log = os.path.join(a.work, "log.txt")
    rows = []
    for name, pattern, template in CASES:
        if not a.only or a.only in name:
            run_case(name, pattern, template, log, a, rows)

    long_rows = []
    longf = os.path.join(a.work, "long.txt")
    for label, path in (("one long line", longf), ("lines of 64", longf + ".short")):
        cmds = [commands(t, a.trovane, LONG_CASE[1], LONG_CASE[2], path) for t in ("trovane", "sed")]
        if digest(cmds[0]) != digest(cmds[1]):
            print("long line: trovane and sed differ on " + label, file=sys.stderr)
        long_rows.append((label, time_it(cmds, a.runs, a.warmup), [peak_kb(c) for c in cmds]))

    growth = []
    for k in (1, 4, 16):
        growth.append((k, peak_kb([a.trovane, CASES[1][1], CASES[1][2]] + [log] * k)))

    text = report(rows, long_rows, growth, a)
    print(text)
    if a.output:
        with open(a.output, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
