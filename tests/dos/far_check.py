#!/usr/bin/env python3
"""Builds the DOS program's far part with build/dos/far_part.cmake from the
archives that the DOS build made, each time with one more object, and
checks what the script makes of it: a call, a function's address or data
that the far code takes from the near side without a gate or a line in
the crossing list fails the build with that symbol's name and leaves no
far part behind; calls through the gates pass, and the far part keeps no
global name but its gates and the shared data.

    far_check.py --built DOS_BUILD_DIR --top SOURCE_DIR --cc CC --ld LD
                 --objcopy OBJCOPY --nm NM --ar AR --cmake CMAKE
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# (name, source of the extra object, the symbol the build must name, or
# None where it must pass)
CASES = [
    ("nothing more", "", None),
    ("a call through a gate", "void *malloc(unsigned); void *one(void) { return malloc(1); }", None),
    ("a near call", "void dos_check_stack(void); void one(void) { dos_check_stack(); }",
     "dos_check_stack"),
    ("a near function's address", "void streams_flush_all(void); void (*one)(void) = streams_flush_all;",
     "streams_flush_all"),
    ("near data not shared", "extern int _dos_flat; int one(void) { return _dos_flat; }", "_dos_flat"),
]


def listed(top, kind):
    with open(os.path.join(top, "platform", "dos", "far_calls.h")) as f:
        return re.findall(r"^%s\((\w+)" % kind, f.read(), re.M)


def build(args, work, source):
    """Runs the script with an archive of `source` among the whole ones;
    returns (exit code, what it wrote, the far part's path)."""
    whole = [os.path.join(args.built, "libgnulib_regex.a"), os.path.join(args.built, "libfar_side.a")]
    if source:
        src, obj, lib = (os.path.join(work, n) for n in ("extra.c", "extra.o", "libextra.a"))
        with open(src, "w") as f:
            f.write(source + "\n")
        subprocess.run([args.cc, "-m16", "-march=i386", "-ffreestanding", "-fno-pic", "-Oz",
                        "-mregparm=3", "-mrtd", "-c", src, "-o", obj], check=True)
        subprocess.run([args.ar, "rcs", lib, obj], check=True)
        whole.append(lib)
    out = os.path.join(work, "regex.far.o")
    run = subprocess.run([args.cmake, "-DLD=" + args.ld, "-DOBJCOPY=" + args.objcopy,
                          "-DNM=" + args.nm,
                          "-DLIST=" + os.path.join(args.top, "platform", "dos", "far_calls.h"),
                          "-DOUT=" + out, "-DWHOLE=" + ";".join(whole),
                          "-DPULL=" + os.path.join(args.built, "libfar_pure.a"),
                          "-P", os.path.join(args.top, "build", "dos", "far_part.cmake")],
                         capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr, out


def global_names(args, path):
    nm = subprocess.run([args.nm, "-g", "--defined-only", path], capture_output=True, text=True,
                        check=True)
    return sorted(line.split()[-1] for line in nm.stdout.splitlines() if line.strip())


def check(args, name, source, crossing):
    work = tempfile.mkdtemp(prefix="trovane-far-")
    try:
        code, said, out = build(args, work, source)
        if crossing is None:
            if code != 0:
                return ["%s: the build failed: %s" % (name, said.strip())]
            keep = ["__far_gate_" + n for n in listed(args.top, "FAR_IN")]
            keep += listed(args.top, "FAR_SHARED")
            extra = [n for n in global_names(args, out) if n not in keep]
            return ["%s: global names besides the gates and shared data: %s" % (name, extra)] if extra else []
        problems = []
        if code == 0:
            problems.append("%s: the build passed" % name)
        elif not re.search(r"\b%s\b" % re.escape(crossing), said):
            problems.append("%s: the failure does not name %s: %s" % (name, crossing, said.strip()))
        if os.path.exists(out):
            problems.append("%s: a far part was left behind" % name)
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    for opt in ("built", "top", "cc", "ld", "objcopy", "nm", "ar", "cmake"):
        ap.add_argument("--" + opt, required=True)
    args = ap.parse_args()
    problems = []
    for name, source, crossing in CASES:
        problems += check(args, name, source, crossing)
    for p in problems:
        print("FAIL " + p)
    print("far part check: %d cases, %d problems" % (len(CASES), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
