"""Runs each case as a child process of this machine."""
import os
import subprocess

from runners.layout import lay_out


def run_all(exe, cases, top, platform):
    results = []
    for i, case in enumerate(cases):
        where = lay_out(case, os.path.join(top, "c%04d" % i))
        if case.stdout_dev:
            with open(case.stdout_dev, "wb") as dev:
                proc = subprocess.run([exe] + case.args, cwd=where, input=case.stdin,
                                      stdout=dev, stderr=subprocess.PIPE, timeout=60)
            out = b""
        else:
            proc = subprocess.run([exe] + case.args, cwd=where, input=case.stdin,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=60)
            out = proc.stdout
        results.append((out, proc.stderr, proc.returncode))
    return results
