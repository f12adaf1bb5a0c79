#!/usr/bin/env python3
"""Times the Windows program under Wine: on all cores against itself on
one, and on one core against the same code built for Linux.

Generates the corpus (bench/gen_corpus.py), joins four copies of its log
into one input of about 103 MB, builds bench/plain (the Windows program's
portable sources with gnulib's regex module, for Linux) unless --plain
names a build, checks that all give the same output (CR LF aside), and
times each case in turn, the programs interleaved, output to a file. The
start-up of each (a run on an empty file) is subtracted. Prints a Markdown
table of the minimum of the runs.

    bench/wine.py --exe out/trovane-win32.exe [--runs 5] [--work /tmp/trovane-wine-bench]
"""
import argparse
import hashlib
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))
from bench import CASES  # noqa: E402
from runners import wine  # noqa: E402

CHOSEN = ["sparse literal", "dense groups", "word alternation", "never matches"]


def build_plain(work):
    out = os.path.join(work, "plain")
    subprocess.run(["cmake", "-S", os.path.join(HERE, "plain"), "-B", out,
                    "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", out, "--parallel", "8"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(out, "trovane-plain")


def make_input(work):
    corpus = os.path.join(work, "corpus")
    log = os.path.join(corpus, "log.txt")
    if not os.path.exists(log):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py"), corpus], check=True)
    big = os.path.join(work, "log4.txt")
    if not os.path.exists(big):
        with open(log, "rb") as f:
            data = f.read()
        with open(big, "wb") as f:
            f.write(data * 4)
    empty = os.path.join(work, "empty.txt")
    open(empty, "wb").close()
    return big, empty


def run_once(cmd, out_path, env):
    with open(out_path, "wb") as out:
        t = time.perf_counter()
        subprocess.run(cmd, stdout=out, env=env, check=False)
        return time.perf_counter() - t


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read().replace(b"\r\n", b"\n")).hexdigest()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--plain", help="a Linux build of bench/plain (else built here)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default="/tmp/trovane-wine-bench")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    exe = os.path.abspath(a.exe)
    plain = a.plain or build_plain(a.work)
    big, empty = make_input(a.work)
    env = wine._wine_env(wine._prefix_for(exe))
    one = ["taskset", "-c", "0"]
    tools = [("all cores", ["wine", exe], env), ("one core", one + ["wine", exe], env),
             ("Linux, one core", one + [plain], None)]
    out = os.path.join(a.work, "out.txt")
    rows = []
    wine._start_server(env["WINEPREFIX"], env)
    try:
        starts = [min(run_once(cmd + ["x", "y", empty], out, e) for _ in range(a.runs))
                  for _, cmd, e in tools]
        for name, pattern, template in CASES:
            if name not in CHOSEN:
                continue
            best = [1e9] * len(tools)
            sums = []
            for r in range(a.runs):
                for i, (_, cmd, e) in enumerate(tools):
                    best[i] = min(best[i], run_once(cmd + [pattern, template, big], out, e))
                    if r == 0:
                        sums.append(digest(out))
            same = "same" if len(set(sums)) == 1 else "DIFFERS"
            rows.append((name, pattern, template, [b - s for b, s in zip(best, starts)], same))
    finally:
        wine._stop_server(env)
    print("Input: %s, %.1f MB; start-up subtracted (%s); minimum of %d runs\n" % (
        os.path.basename(big), os.path.getsize(big) / 1e6,
        ", ".join("%s %.3f s" % (t[0], s) for t, s in zip(tools, starts)), a.runs))
    print("| case | pattern → template | " + " | ".join(t[0] for t in tools) +
          " | one core / all cores | one core / Linux | output |")
    print("|---|---|" + "---|" * (len(tools) + 3))
    for name, pattern, template, t, same in rows:
        cells = " | ".join("%.3f s" % x for x in t)
        print("| %s | `%s` → `%s` | %s | %.1fx | %.2fx | %s |" % (
            name, pattern.replace("|", "\\|"), template, cells, t[1] / t[0], t[1] / t[2], same))


if __name__ == "__main__":
    main()
