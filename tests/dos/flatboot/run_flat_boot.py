#!/usr/bin/env python3
"""Boots the flat-mode test sector (boot.S with the program's flat.S) in
Bochs, which enforces real-mode segment limits as a 386 does (DOSBox does
not), and checks what it reports on port E9h: a 32-bit offset past 64 KiB
faults before the entry, and reaches its bytes through DS and SS after it.

    run_flat_boot.py path/to/flatboot.bin
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

WANT = ["64k-limit", "flat", "ds-ok", "ss-ok", "done"]
FLOPPY = 1474560

BOCHSRC = """megs: 16
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/vgabios/vgabios.bin
floppya: 1_44=floppy.img, status=inserted
boot: floppy
display_library: sdl2
port_e9_hack: enabled=1
log: bochs.log
panic: action=fatal
info: action=ignore
debug: action=ignore
clock: sync=none
sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy
speaker: enabled=0
"""


def run(sector, top, timeout=60):
    with open(sector, "rb") as f:
        image = f.read()
    with open(os.path.join(top, "floppy.img"), "wb") as f:
        f.write(image + bytes(FLOPPY - len(image)))
    with open(os.path.join(top, "bochsrc"), "w") as f:
        f.write(BOCHSRC)
    with open(os.path.join(top, "go.rc"), "w") as f:
        f.write("c\n")     # a build with the debugger stops before the first instruction
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    out_path = os.path.join(top, "out.txt")
    with open(out_path, "wb") as out:
        p = subprocess.Popen(["bochs", "-q", "-f", "bochsrc", "-rc", "go.rc"], cwd=top, env=env,
                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    deadline = time.time() + timeout
    lines = []
    try:
        while time.time() < deadline and p.poll() is None:
            with open(out_path, "rb") as f:
                lines = [l.strip() for l in f.read().decode("latin-1").splitlines()]
            if "done" in lines:
                break
            time.sleep(0.2)
    finally:
        p.kill()
        p.wait()
    return lines


def main():
    top = tempfile.mkdtemp(prefix="trovane-flatboot-")
    try:
        lines = run(os.path.abspath(sys.argv[1]), top)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    got = [l for l in lines if l in WANT + ["no-limit", "fault"]]
    print("bochs reported: %s" % " ".join(got))
    if got != WANT:
        print("flat boot: want %s; Bochs wrote:" % " ".join(WANT))
        print("\n".join(lines[-15:]))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
