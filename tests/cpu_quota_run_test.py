#!/usr/bin/env python3
"""Runs trovane in a control group of its own with a quota of two CPUs and
counts its threads while it filters a pipe: at most two workers and the
reader beyond the threads of a run on one CPU, which starts none. The
same run outside the group is the control, which shows that the count
sees the workers.

Needs root and a writable cgroup cpu controller (v1, or v2 with cpu
enabled for child groups); exits with 77 (skipped) otherwise.

    cpu_quota_run_test.py --exe out/trovane
"""
import argparse
import os
import subprocess
import sys
import time

SKIP = 77
QUOTA = 2
PERIOD = 100000


def cpu_group_dir():
    """(folder of this process's cpu group, 1 for v1 or 2 for v2), or None."""
    groups = {}
    with open("/proc/self/cgroup") as f:
        for line in f:
            ident, controllers, path = line.rstrip("\n").split(":", 2)
            groups["v2" if ident == "0" and not controllers else controllers] = path
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            rest = fields[fields.index("-") + 1:]
            point, kind, options = fields[4], rest[0], rest[2].split(",")
            if kind == "cgroup" and "cpu" in options:
                path = next((p for c, p in groups.items() if "cpu" in c.split(",")), None)
                if path is not None and fields[3] == "/":
                    return point + path, 1
            if kind == "cgroup2" and "v2" in groups and fields[3] == "/":
                top = point + groups["v2"]
                try:
                    with open(os.path.join(top, "cgroup.subtree_control")) as s:
                        if "cpu" in s.read().split():
                            return top, 2
                except OSError:
                    pass
    return None


def make_group(parent, version):
    child = os.path.join(parent, "trovane-quota-%d" % os.getpid())
    os.mkdir(child)
    if version == 1:
        with open(os.path.join(child, "cpu.cfs_period_us"), "w") as f:
            f.write(str(PERIOD))
        with open(os.path.join(child, "cpu.cfs_quota_us"), "w") as f:
            f.write(str(QUOTA * PERIOD))
    else:
        with open(os.path.join(child, "cpu.max"), "w") as f:
            f.write("%d %d" % (QUOTA * PERIOD, PERIOD))
    return child


def threads_while_filtering(exe, group=None, cpus=None):
    """The most threads trovane runs while it filters a pipe that stays
    open; in `group`, or on the CPUs `cpus`, when given."""
    def enter():
        if group:
            with open(os.path.join(group, "cgroup.procs"), "w") as f:
                f.write(str(os.getpid()))
        if cpus:
            os.sched_setaffinity(0, cpus)
    p = subprocess.Popen([exe, "a", "b"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         preexec_fn=enter)
    most = 0
    try:
        # More than a chunk, so that the input is cut and the workers start.
        p.stdin.write(b"a line of text\n" * 200000)
        p.stdin.flush()
        deadline = time.time() + 10
        steady = 0
        while time.time() < deadline and steady < 20:
            now = len(os.listdir("/proc/%d/task" % p.pid))
            steady = steady + 1 if now == most else 0
            most = max(most, now)
            time.sleep(0.05)
    finally:
        p.stdin.close()
        p.wait(timeout=60)
    return most


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    a = ap.parse_args()
    exe = os.path.abspath(a.exe)
    if os.geteuid() != 0:
        print("skipped: making a control group needs root")
        return SKIP
    found = cpu_group_dir()
    if not found:
        print("skipped: no cgroup cpu controller to make a group in")
        return SKIP
    try:
        group = make_group(*found)
    except OSError as e:
        print("skipped: cannot make a group with a quota: %s" % e)
        return SKIP
    try:
        limited = threads_while_filtering(exe, group=group)
    finally:
        os.rmdir(group)
    alone = threads_while_filtering(exe, cpus={min(os.sched_getaffinity(0))})
    free = threads_while_filtering(exe)
    print("threads: %d on one CPU, %d under a quota of %d CPUs, %d without" % (
        alone, limited, QUOTA, free))
    failed = 0
    if limited > alone + QUOTA + 1:
        print("FAIL: more than %d workers under the quota" % QUOTA)
        failed = 1
    if limited <= alone:
        print("FAIL: no worker ran under the quota: the count sees nothing")
        failed = 1
    if len(os.sched_getaffinity(0)) > QUOTA and free <= alone + QUOTA + 1:
        print("FAIL: no more workers without the quota: the count proves nothing")
        failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
