#!/usr/bin/python3
"""Draws the benchmark's speed ratios over sed -E as an SVG bar chart.

    bench/chart.py results.json bench/ratios.svg

Reads the JSON that bench/bench.py --json writes. Uses the system's
python3-matplotlib (apt), hence the interpreter named above.
"""
import json
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402

SERIES = [("trovane", "trovane, all cores"), ("trovane-1", "trovane, one core"),
          ("perl", "perl -pe"), ("rg", "rg --passthru -r"), ("sd", "sd")]


def main():
    with open(sys.argv[1]) as f:
        data = json.load(f)
    rows = data["rows"]
    width = 0.8 / len(SERIES)
    plt.rcParams["svg.hashsalt"] = "trovane"   # the same figures give the same file
    fig, ax = plt.subplots(figsize=(11, 4.8))
    for k, (tool, label) in enumerate(SERIES):
        xs, ys = [], []
        for i, r in enumerate(rows):
            t = r["time"].get(tool)
            if t:
                xs.append(i + (k - (len(SERIES) - 1) / 2) * width)
                ys.append(r["time"]["sed"] / t)
        ax.bar(xs, ys, width, label=label)
    ax.axhline(1, color="black", linewidth=0.8)
    ax.set_yscale("log")
    ax.set_ylabel("times as fast as sed -E (log scale)")
    ax.set_xticks(range(len(rows)))
    ax.set_xticklabels([r["name"] for r in rows], rotation=20, ha="right")
    ax.legend(fontsize="small", ncol=3)
    ax.set_title("Speed over sed -E, %s" % data["machine"].split(";")[0], fontsize="medium")
    fig.tight_layout()
    fig.savefig(sys.argv[2], metadata={"Date": None})


if __name__ == "__main__":
    main()
