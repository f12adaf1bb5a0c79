#!/usr/bin/python3
"""Draws the benchmark's speed ratios over sed -E as an SVG bar chart: all
cores above, every tool pinned to one core below.

    bench/chart.py results.json bench/ratios.svg

Reads the JSON that bench/bench.py --json writes. Uses the system's
python3-matplotlib (apt), hence the interpreter named above.
"""
import json
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402

# Tool, label, colour; the second set is timed with every tool on one core.
SERIES = [("trovane", "trovane, all cores", "C0"), ("trovane-1", "trovane, one core", "C1"),
          ("perl", "perl -pe", "C2"), ("rg", "rg --passthru -r", "C3"), ("sd", "sd", "C4")]
SERIES_ONE = [("trovane-1", "trovane", "C1"), ("perl-1", "perl -pe", "C2"),
              ("rg-1", "rg --passthru -r", "C3"), ("sd-1", "sd", "C4")]


def panel(ax, rows, series, sed, title):
    width = 0.8 / len(series)
    for k, (tool, label, colour) in enumerate(series):
        xs, ys = [], []
        for i, r in enumerate(rows):
            t = r["time"].get(tool)
            if t and sed in r["time"]:
                xs.append(i + (k - (len(series) - 1) / 2) * width)
                ys.append(r["time"][sed] / t)
        ax.bar(xs, ys, width, label=label, color=colour)
    ax.axhline(1, color="black", linewidth=0.8)
    ax.set_yscale("log")
    ax.set_ylabel("times as fast as sed -E")
    ax.set_xticks(range(len(rows)))
    ax.set_xticklabels([r["name"] for r in rows], rotation=20, ha="right")
    ax.legend(fontsize="small", ncol=3)
    ax.set_title(title, fontsize="medium")


def main():
    with open(sys.argv[1]) as f:
        data = json.load(f)
    rows = data["rows"]
    plt.rcParams["svg.hashsalt"] = "trovane"   # the same figures give the same file
    one_core = any("sed-1" in r["time"] for r in rows)
    fig, axes = plt.subplots(2 if one_core else 1, 1, figsize=(11, 9.6 if one_core else 4.8),
                             squeeze=False)
    machine = data["machine"].split(";")[0]
    panel(axes[0][0], rows, SERIES, "sed", "Speed over sed -E (log scale), %s" % machine)
    if one_core:
        panel(axes[1][0], rows, SERIES_ONE, "sed-1",
              "Every tool on one core: speed over sed -E on that core (log scale)")
    fig.tight_layout()
    fig.savefig(sys.argv[2], metadata={"Date": None})


if __name__ == "__main__":
    main()
