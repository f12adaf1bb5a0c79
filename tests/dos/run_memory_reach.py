#!/usr/bin/env python3
"""Runs memreach.exe in DOSBox on two machines: the default one (640 KiB of
conventional memory, 16 MiB in all, an XMS driver) and one without XMS.
Flat mode must give the heap at least 500 KiB below 640 KiB on both, and
on the first the extended memory besides, to each of two runs in turn: the
first must have given its extended memory back when it ended.

    run_memory_reach.py path/to/memreach.exe
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cases import Case  # noqa: E402
from runners import dosbox  # noqa: E402

MACHINES = [
    ("default machine", "", ["500", "14000"]),
    ("no XMS driver", "[dos]\nxms=false\n", ["500", "0"]),
]


def main():
    exe = os.path.abspath(sys.argv[1])
    failed = 0
    for name, conf, limits in MACHINES:
        top = tempfile.mkdtemp(prefix="trovane-reach-")
        try:
            cases = [Case("memory-reach-%d" % i, limits) for i in (1, 2)]
            results = dosbox.run_all(exe, cases, top, "dos", conf)
        finally:
            shutil.rmtree(top, ignore_errors=True)
        for out, _, code in results:
            print("%s: %s(exit code %d)" % (name, out.decode("latin-1").strip() + " ", code))
            failed += code != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
