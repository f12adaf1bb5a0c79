"""Runs the cases in DOSBox, many cases to one DOSBox start.

The run's folder becomes drive C: and holds the program as C:\\TROVANE.EXE,
RUNERR.EXE (tests/dos/runerr.c) beside it, one 8.3 folder per case, and
C:\\IO with each case's standard input, output, error and exit code. The
I/O files stay out of the case folders, where wildcards would find them,
but for a case's own standard input or output file (stdin_file,
stdout_file), which is redirected in its folder.
One batch file runs the cases in turn; the DOS shell redirects standard
input and output, RUNERR standard error (the shell cannot), and an
`if errorlevel` chain writes the exit code. A case that hangs DOSBox is
reported as timed out, and the cases after it run in a new start.

RUNERR is taken from $TROVANE_DOS_RUNERR, else from dos/tests/runerr.exe
beside the program; without it, standard error is not compared.
"""
import os
import shutil
import subprocess

from runners.layout import lay_out

TAIL_MAX = 126          # the command tail of a DOS program
EXACT_CODES = list(range(10)) + [255]
OTHER_CODE = 99         # any exit code outside EXACT_CODES


class Unexpressible(Exception):
    """The arguments cannot be typed at the DOS prompt."""


def _runerr_for(exe):
    given = os.environ.get("TROVANE_DOS_RUNERR")
    if given:
        return given if os.path.exists(given) else None
    path = os.path.join(os.path.dirname(exe), "dos", "tests", "runerr.exe")
    return path if os.path.exists(path) else None


def quote(arg):
    """One argument as the program's start-up code (msvcrt's rules) splits
    it back out of the command tail, with its quotes balanced, since the
    shell takes unquoted | < > for its own."""
    if any(ord(c) < 0x20 or ord(c) > 0xff or c == "\x7f" for c in arg):
        raise Unexpressible("control or non-Latin-1 character in %r" % arg)
    if arg and not any(c in arg for c in ' \t"|<>'):
        return arg
    out = '"'
    slashes = 0
    for c in arg:
        if c == "\\":
            slashes += 1
            continue
        if c == '"':
            # 2n backslashes give n; "" inside quotes gives one quote.
            out += "\\" * (2 * slashes) + '""'
        else:
            out += "\\" * slashes + c
        slashes = 0
    return out + "\\" * (2 * slashes) + '"'


def command_tail(args):
    tail = "".join(" " + quote(a) for a in args)
    if len(tail) > TAIL_MAX:
        raise Unexpressible("command tail of %d characters" % len(tail))
    return tail


def _batch_lines(index, tail, use_runerr, case):
    io = "C:\\IO\\"
    n = "%04d" % index
    program = "\\RUNERR.EXE" if use_runerr else "\\TROVANE.EXE"
    lines = ["cd \\C%s" % n]
    if use_runerr:
        lines.append("set ERRFILE=%sE%s" % (io, n))
    # A case's own input or output file lies in its folder; output is
    # appended, as the file was laid out.
    stdin = case.stdin_file.replace("/", "\\") if case.stdin_file else io + "I" + n
    stdout = (">" + case.stdout_file.replace("/", "\\")) if case.stdout_file else io + "O" + n
    # % is the batch file's own character: %% stands for one.
    lines.append("%s%s <%s >%s" % (program, tail.replace("%", "%%"), stdin, stdout))
    # The shell opens a redirection even when the if fails, so every line
    # appends: only the line that holds writes.
    code_file = "%sX%s" % (io, n)
    for code in EXACT_CODES:
        if code == 0:
            cond = "if not errorlevel 1"
        elif code == 255:
            cond = "if errorlevel 255"
        else:
            cond = "if errorlevel %d if not errorlevel %d" % (code, code + 1)
        lines.append("%s echo %d >>%s" % (cond, code, code_file))
    lines.append("if errorlevel %d if not errorlevel 255 echo %d >>%s"
                 % (EXACT_CODES[-2] + 1, OTHER_CODE, code_file))
    return lines


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def _dosbox(drive, timeout, conf):
    env = dict(os.environ)
    env["SDL_VIDEODRIVER"] = "dummy"
    env["SDL_AUDIODRIVER"] = "dummy"
    cmd = ["dosbox", "-noconsole"]
    if conf:
        # Settings of a machine other than the default, over the defaults.
        path = os.path.join(os.path.dirname(drive), "dosbox.conf")
        with open(path, "w") as f:
            f.write(conf)
        cmd += ["-conf", path]
    cmd += ["-c", "mount c \"%s\"" % drive, "-c", "c:", "-c", "call \\RUN.BAT", "-c", "exit"]
    try:
        subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout, check=False)
        return True
    except subprocess.TimeoutExpired:
        return False


def _run_batch(drive, pending, use_runerr, conf):
    """Runs the (index, tail, case) triples of `pending` in one DOSBox start."""
    lines = ["@echo off", "set PROGRAM=C:\\TROVANE.EXE"]
    for index, tail, case in pending:
        lines += _batch_lines(index, tail, use_runerr, case)
    lines.append("cd \\")
    with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))
    return _dosbox(drive, 60 + 2 * len(pending), conf)


def _result(drive, index, use_runerr, case):
    n = "%04d" % index
    io = os.path.join(drive, "IO")
    code = _read(os.path.join(io, "X" + n))
    if code is None:
        return None
    if case.stdout_file:
        out = _read(os.path.join(drive, "C" + n, case.stdout_file)) or b""
    else:
        out = _read(os.path.join(io, "O" + n)) or b""
    err = _read(os.path.join(io, "E" + n)) if use_runerr else None
    return out, err, int(code.split()[0])


def run_all(exe, cases, top, platform, conf=""):
    """Runs the cases; `conf` holds DOSBox settings for another machine."""
    drive = os.path.join(top, "drive")
    os.makedirs(os.path.join(drive, "IO"))
    shutil.copyfile(exe, os.path.join(drive, "TROVANE.EXE"))
    runerr = _runerr_for(exe)
    if runerr:
        shutil.copyfile(runerr, os.path.join(drive, "RUNERR.EXE"))

    results = [None] * len(cases)
    pending = []
    for i, case in enumerate(cases):
        lay_out(case, os.path.join(drive, "C%04d" % i))
        with open(os.path.join(drive, "IO", "I%04d" % i), "wb") as f:
            f.write(case.stdin)
        try:
            pending.append((i, command_tail(case.args), case))
        except Unexpressible as e:
            results[i] = (b"", b"runner: not expressible at the DOS prompt: %s\n"
                          % str(e).encode(), -1)

    while pending:
        finished = _run_batch(drive, pending, bool(runerr), conf)
        left = []
        for index, tail, case in pending:
            got = _result(drive, index, bool(runerr), case)
            if got is not None:
                results[index] = got
            elif not left and not finished:
                results[index] = (b"", b"runner: DOSBox timed out in this case\n", -1)
            else:
                left.append((index, tail, case))
        if finished and left:
            for index, _, _ in left:
                results[index] = (b"", b"runner: DOSBox gave no exit code\n", -1)
            left = []
        pending = left
    return results
