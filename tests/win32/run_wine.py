#!/usr/bin/env python3
"""Runs a Windows test program under Wine as the case runs do.

    run_wine.py --prefix WINEPREFIX PROGRAM [ARG...]

The exit code is the program's.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from runners import wine  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prefix", required=True)
    ap.add_argument("program")
    ap.add_argument("args", nargs="*")
    a = ap.parse_args()
    return wine.run_program(os.path.abspath(a.program), a.args, a.prefix)


if __name__ == "__main__":
    sys.exit(main())
