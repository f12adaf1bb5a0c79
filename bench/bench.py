#!/usr/bin/env python3
"""Times trovane against sed -E, perl -pe, rg --passthru -r and sd.

Generates the corpus (bench/gen_corpus.py), checks that the tools give the
same output where they agree by design, times every case with hyperfine
(every tool as it runs, and every tool pinned to one core with `taskset -c
CORE`, all in the same rounds), measures peak memory with /usr/bin/time,
times a 1 GiB input against `cat`, prints two Markdown tables (all cores,
one core) and writes the figures as JSON for bench/chart.py.

    bench/bench.py --trovane out/trovane [--runs 5] [--core 0] [--work /tmp/trovane-bench]

With --against OTHER it times only the two builds side by side instead,
in the same rounds, at all cores and on one, checks that they give the
same bytes, and counts the instructions each runs under callgrind on the
first 3 MB of the corpus (valgrind runs the threads one at a time): what a
change of compiler flags costs, where timings on a shared machine vary by
more than that.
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
TOOLS = ["trovane", "trovane-1", "sed", "perl", "rg", "sd"]
PEERS = ["sed", "perl", "rg", "sd"]
# The same tools pinned to one core: "NAME-1".
ONE_CORE = ["trovane-1"] + [p + "-1" for p in PEERS]
TIMED = TOOLS + ONE_CORE[1:]
# Cases of the 1 GiB input, beside `cat`.
BIG_CASES = ["never matches", "sparse literal", "dense groups"]
BIG_BYTES = 1 << 30


def perl_template(t):
    return re.sub(r"\\([1-9])", r"${\1}", t)


CORE = "0"   # the core of the one-core runs (--core)


def commands(tool, trovane, pattern, template, path):
    """The command line of one tool for one case; NAME-1 is NAME on one core."""
    if tool.endswith("-1"):
        cmd = commands(tool[:-2], trovane, pattern, template, path)
        return cmd and ["taskset", "-c", CORE] + cmd
    if tool == "trovane":
        return [trovane, pattern, template, path]
    if tool == "cat":
        return ["cat", path]
    if tool == "sd":
        # Multi-line mode: ^ and $ at every line, as the other tools have them.
        if re.search(r"\\[1-9]", pattern):
            return None   # its engine has no back-references
        return ["sd", "-p", "-f", "mc", pattern, perl_template(template), path]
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
    return ("%s, %d cores, %s %s; %s; %s; %s; %s; %s; LC_ALL=C" % (
        cpu, os.cpu_count() or 0, platform.system(), platform.release(),
        ver(["sed", "--version"]), ver(["rg", "--version"]),
        ver(["perl", "-e", "print \"perl $^V\""]), ver(["sd", "--version"]),
        ver(["hyperfine", "--version"])))


def load():
    """The machine's load averages as /proc/loadavg gives them."""
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "?"


def run_case(name, pattern, template, path, a, rows):
    cmds = [commands(t, a.trovane, pattern, template, path) for t in TIMED]
    tools = [t for t, c in zip(TIMED, cmds) if c]
    cmds = [c for c in cmds if c]
    sums = [digest(c) for c in cmds]
    agree = ["=" if s[0] == sums[0][0] else "DIFFERS" for s in sums]
    times = time_it(cmds, a.runs, a.warmup)
    # Pinning a tool does not change its memory.
    mem = [peak_kb(c) if t in TOOLS else 0 for t, c in zip(tools, cmds)]
    rows.append({"name": name, "pattern": pattern, "template": template,
                 "time": dict(zip(tools, times)),
                 "mem": {t: m for t, m in zip(tools, mem) if t in TOOLS},
                 "agree": dict(zip(tools, agree)), "load": load()})
    print("%-18s %s" % (name, "  ".join("%s %.3fs %s" % (t, s, g)
                                          for t, s, g in zip(tools, times, agree))),
          file=sys.stderr)


def big_input(a, log):
    """The corpus repeated to 1 GiB."""
    path = os.path.join(a.work, "big.txt")
    if os.path.exists(path) and os.path.getsize(path) == BIG_BYTES:
        return path
    with open(log, "rb") as f:
        block = f.read()
    with open(path, "wb") as out:
        left = BIG_BYTES
        while left:
            piece = block[:left]
            out.write(piece)
            left -= len(piece)
    return path


def run_big(a, log):
    """trovane at all cores on one, and cat, on the 1 GiB input."""
    path = big_input(a, log)
    rows = []
    cases = {c[0]: c for c in CASES}
    cat = None
    for name in BIG_CASES:
        _, pattern, template = cases[name]
        cmds = [commands(t, a.trovane, pattern, template, path) for t in ("trovane", "cat")]
        times = time_it(cmds, max(3, a.runs // 3), 1)
        cat = times[1] if cat is None else min(cat, times[1])
        rows.append({"name": name, "pattern": pattern, "template": template,
                     "trovane": times[0], "mem": peak_kb(cmds[0]), "load": load()})
        print("1 GiB %-12s trovane %.3fs cat %.3fs" % (name, times[0], times[1]), file=sys.stderr)
    return {"bytes": BIG_BYTES, "cat": cat, "rows": rows}


def ratio(row, tool, sed="sed"):
    t = row["time"].get(tool)
    return row["time"][sed] / t if t else None


def report(rows, long_rows, growth, big, a):
    return "\n".join(case_table(rows, big, a) + one_core_table(rows, a)
                     + long_report(long_rows, growth, a)) + "\n"


def one_core_table(rows, a):
    """Every tool pinned to the same core, timed in the same rounds."""
    out = ["One core: every tool under `taskset -c %s`, in the same rounds as the table "
           "above (rg with `--pcre2` where the pattern has a back-reference)." % CORE, ""]
    out.append("| case | trovane-1 | sed -E | perl -pe | rg -r | sd | sed / trovane-1 "
               "| fastest peer / trovane-1 | fastest peer | output |")
    out.append("|---|---|---|---|---|---|---|---|---|---|")
    means = []
    for r in rows:
        tm = r["time"]
        peers = [p for p in ONE_CORE[1:] if p in tm]
        fastest = min(peers, key=lambda p: tm[p])
        means.append(ratio(r, "trovane-1", "sed-1"))
        diff = [t[:-2] for t in ONE_CORE[1:] if r["agree"].get(t) not in (None, "=")]
        cell = lambda t: "%.3f s" % tm[t] if t in tm else "n/a"
        out.append("| %s | %s | %.1fx | %.2fx | %s | %s |" % (
            r["name"], " | ".join(cell(t) for t in ONE_CORE), ratio(r, "trovane-1", "sed-1"),
            tm[fastest] / tm["trovane-1"], fastest[:-2],
            "differs: " + ", ".join(diff) if diff else "same"))
    out.append("| **geometric mean** | | | | | | **%.1fx** | | | |" % geomean(means))
    out.append("")
    return out


def case_table(rows, big, a):
    out = ["Machine: " + machine(), ""]
    out.append("Corpus: `bench/gen_corpus.py` (%d log lines, %.1f MB); median of %d runs "
               "(one of each tool per round) after %d warm-up, output to a pipe. "
               "`trovane` uses all cores, `trovane-1` runs under `taskset -c %s`. "
               "Load averages (1, 5, 15 min) at each case in the last column." % (
                   a.lines, os.path.getsize(os.path.join(a.work, "log.txt")) / 1e6,
                   a.runs, a.warmup, CORE))
    out.append("")
    out.append("| case | pattern → template | trovane | trovane-1 | sed -E | perl -pe | rg -r | sd "
               "| sed / trovane | sed / trovane-1 | fastest peer / trovane "
               "| peak MB trovane / trovane-1 / sed / perl / rg / sd | output | load |")
    out.append("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    means = {t: [] for t in ("trovane", "trovane-1")}
    for r in rows:
        tm = r["time"]
        for t in means:
            means[t].append(ratio(r, t))
        fastest = min(tm[p] for p in PEERS if p in tm)
        same = [t for t in TOOLS[1:] if r["agree"].get(t) == "="]
        diff = [t for t in TOOLS[1:] if r["agree"].get(t) not in (None, "=")]
        note = "same as " + ", ".join(same) if same else ""
        if diff:
            note += ("; " if note else "") + "differs: " + ", ".join(diff)
        cell = lambda t: "%.3f s" % tm[t] if t in tm else "n/a"
        out.append("| %s | %s | %s | %.1fx | %.1fx | %.1fx | %s | %s | %s |" % (
            r["name"], "`%s` → `%s`" % (r["pattern"].replace("|", "\\|"), r["template"]),
            " | ".join(cell(t) for t in TOOLS),
            ratio(r, "trovane"), ratio(r, "trovane-1"), fastest / tm["trovane"],
            " / ".join("%.1f" % (r["mem"][t] / 1024) if t in r["mem"] else "n/a" for t in TOOLS),
            note, r["load"]))
    out.append("| **geometric mean** | | | | | | | | **%.1fx** | **%.1fx** | | | | |" % (
        geomean(means["trovane"]), geomean(means["trovane-1"])))
    if big["rows"]:
        out.append("")
        out += big_table(big)
    out.append("")
    return out


def big_table(big):
    out = []
    out.append("1 GiB input (the corpus repeated), trovane at all cores against `cat` "
               "(%.3f s, the floor: reading the file and writing it to the pipe):" % big["cat"])
    out.append("")
    out.append("| case | trovane | trovane / cat | GB/s | peak MB | load |")
    out.append("|---|---|---|---|---|---|")
    for r in big["rows"]:
        out.append("| %s | %.3f s | %.2f | %.2f | %.1f | %s |" % (
            r["name"], r["trovane"], r["trovane"] / big["cat"], big["bytes"] / r["trovane"] / 1e9,
            r["mem"] / 1024, r["load"]))
    return out


def long_report(long_rows, growth, a):
    out = []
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
               "pattern of the dense case, all cores): %s." % ", ".join(
                   "%dx %.1f MB" % (k, m / 1024) for k, m in growth))
    return out


def instructions(cmd):
    """Instructions that cmd runs, by callgrind."""
    p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env())
    return int(re.search(r"Collected : (\d+)", p.stderr).group(1))


def head_of(log, size):
    """The first whole lines of log, about size bytes, in a file beside it."""
    path = log + ".head"
    with open(log, "rb") as f:
        data = f.read(size)
    with open(path, "wb") as out:
        out.write(data[:data.rindex(b"\n") + 1])
    return path


def compare_builds(a, log):
    """trovane against another build of it, case by case, at all cores and
    on one: a Markdown table of the times, the instruction counts and their
    ratios."""
    names = (a.trovane, a.against)
    head = head_of(log, 3 << 20)
    out = ["Machine: " + machine(), "",
           "`%s` (A) against `%s` (B), the mean of the medians of two halves of %d rounds "
           "(one run of each per round, A first in one half, B in the other); "
           "instructions under callgrind on the first 3 MB. "
           "Ratios above 1: A is slower." % (names[0], names[1], a.runs), "",
           "| case | A | B | A / B | A on one core | B on one core | A / B on one core "
           "| instructions A / B | output | load |",
           "|---|---|---|---|---|---|---|---|---|---|"]
    ratios = {"all": [], "one": [], "ins": []}
    for name, pattern, template in CASES:
        if a.only and a.only not in name:
            continue
        cmds = []
        for tool in ("trovane", "trovane-1"):
            cmds += [commands(tool, exe, pattern, template, log) for exe in names]
        sums = [digest(c) for c in cmds]
        same = "same" if len(set(sums)) == 1 else "DIFFERS"
        # The command run second in a round is a little faster here: the
        # builds take each place in half of the rounds.
        first = time_it(cmds, (a.runs + 1) // 2, a.warmup)
        swapped = time_it([cmds[1], cmds[0], cmds[3], cmds[2]], a.runs // 2 or 1, a.warmup)
        t = [(first[i] + swapped[i ^ 1]) / 2 for i in range(4)]
        ins = [instructions(commands("trovane", exe, pattern, template, head)) for exe in names]
        ratios["all"].append(t[0] / t[1])
        ratios["one"].append(t[2] / t[3])
        ratios["ins"].append(ins[0] / ins[1])
        out.append("| %s | %.3f s | %.3f s | %.3f | %.3f s | %.3f s | %.3f | %.4f | %s | %s |" % (
            name, t[0], t[1], t[0] / t[1], t[2], t[3], t[2] / t[3], ins[0] / ins[1], same, load()))
        print("%-18s %s" % (name, out[-1]), file=sys.stderr)
    out.append("| **geometric mean** | | | **%.3f** | | | **%.3f** | **%.4f** | | |" % (
        geomean(ratios["all"]), geomean(ratios["one"]), geomean(ratios["ins"])))
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--trovane", default=os.path.join(HERE, "..", "out", "trovane"))
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "trovane-bench"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--core", default="0", help="the core of the one-core runs")
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--lines", type=int, default=400000)
    ap.add_argument("--long-bytes", type=int, default=40 * 1000 * 1000)
    ap.add_argument("--only", help="run only the cases whose name holds this text")
    ap.add_argument("--output", help="also write the table to this file")
    ap.add_argument("--json", help="write the figures to this file, for bench/chart.py")
    ap.add_argument("--no-big", action="store_true", help="leave out the 1 GiB input")
    ap.add_argument("--against", help="time only trovane against this other build of it")
    a = ap.parse_args()
    a.trovane = os.path.abspath(a.trovane)
    global CORE
    CORE = a.core

    subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py"), a.work,
                    "--lines", str(a.lines), "--long-bytes", str(a.long_bytes)], check=True)
    log = os.path.join(a.work, "log.txt")
    if a.against:
        a.against = os.path.abspath(a.against)
        text = compare_builds(a, log)
        print(text)
        if a.output:
            with open(a.output, "w") as f:
                f.write(text)
        return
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

    big = {"bytes": BIG_BYTES, "cat": float("nan"), "rows": []} if a.no_big else run_big(a, log)
    text = report(rows, long_rows, growth, big, a)
    print(text)
    if a.output:
        with open(a.output, "w") as f:
            f.write(text)
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"machine": machine(), "rows": rows, "big": big,
                       "growth": growth}, f, indent=1)


if __name__ == "__main__":
    main()
