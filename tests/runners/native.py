"""Runs each case as a child process of this machine."""
import os
import subprocess

from runners.layout import lay_out, limit_output, output_of, stdin_for, stdout_for


def _closing_output():
    limit_output()
    os.close(1)


def run_all(exe, cases, top, platform):
    results = []
    for i, case in enumerate(cases):
        where = lay_out(case, os.path.join(top, "c%04d" % i))
        out_to = stdout_for(case, where)
        in_from = stdin_for(case, where)
        start = limit_output
        if case.stdout_closed:
            out_to = open(os.devnull, "wb")
            start = _closing_output
        try:
            proc = subprocess.run([exe] + case.args, cwd=where,
                                  input=None if in_from else case.stdin, stdin=in_from,
                                  stdout=out_to or subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=60, preexec_fn=start)
        finally:
            for f in (out_to, in_from):
                if f:
                    f.close()
        results.append((output_of(case, where, proc.stdout or b""), proc.stderr,
                        proc.returncode))
    return results
