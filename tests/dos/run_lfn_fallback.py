#!/usr/bin/env python3
"""Runs lfn_fallback.exe in DOSBox on its fixture and reports its checks.

    run_lfn_fallback.py path/to/lfn_fallback.exe
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import Case  # noqa: E402
from runners import dosbox  # noqa: E402

FIXTURE = {
    "A.TXT": b"alpha\r\n",
    "B.TXT": b"beta\r\n",
    "C.DAT": b"gamma\r\n",
    "SUB/D.TXT": b"delta\r\n",
}


def main():
    exe = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="trovane-lfn-")
    try:
        case = Case("lfn-fallback", [], files=FIXTURE)
        out, err, code = dosbox.run_all(exe, [case], top, "dos")[0]
    finally:
        shutil.rmtree(top, ignore_errors=True)
    sys.stdout.write(out.replace(b"\r\n", b"\n").decode("latin-1"))
    if err:
        sys.stdout.write(err.replace(b"\r\n", b"\n").decode("latin-1"))
    if code != 0 or b" 0 failed" not in out:
        print("lfn_fallback: exit code %d" % code)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
