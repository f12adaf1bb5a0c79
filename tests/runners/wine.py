"""Runs each case under Wine, all of them against one Wine server.

Starting Wine costs seconds when no server is up and milliseconds when one
is, so the run starts a persistent server first and ends it at the end.
The prefix (Wine's C: drive and registry, about 600 MB) is made once and
kept beside the program: $TROVANE_WINEPREFIX, else wine-<program name> in
the program's folder. Case folders lie on Wine's drive Z:, which maps the
whole Linux tree.

Wine runs under the C.UTF-8 locale: it decodes the Linux command line and
file names as UTF-8, and gives programs the ANSI code page 1252. A case
marked `ansi` runs a copy of the program whose manifest lacks its UTF-8
code page, as a Windows that ignores that element runs it.
"""
import os
import re
import subprocess
import sys

from runners.layout import lay_out, limit_output, output_of, run_fed, stdin_for, stdout_for


def _prefix_for(exe):
    given = os.environ.get("TROVANE_WINEPREFIX")
    if given:
        return os.path.abspath(given)
    stem = os.path.splitext(os.path.basename(exe))[0]
    return os.path.join(os.path.dirname(exe), "wine-" + stem)


def _wine_env(prefix):
    env = dict(os.environ)
    env["WINEPREFIX"] = prefix
    env["WINEDEBUG"] = "-all"
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    # No Mono or Gecko set-up dialogs when the prefix is made.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    env.pop("DISPLAY", None)
    return env


def _wine(args, env, cwd=None, stdin=b"", stdout=subprocess.PIPE, stdin_file=None):
    return subprocess.run(["wine"] + args, cwd=cwd, env=env,
                          input=None if stdin_file else stdin, stdin=stdin_file,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=120,
                          preexec_fn=limit_output if stdout is not subprocess.PIPE else None)


CODE_PAGE_ELEMENT = re.compile(rb"<activeCodePage\b[^>]*>UTF-8</activeCodePage>")


def _without_code_page(exe, top):
    """A copy of exe whose manifest asks for no code page: the element is
    blanked out, so that nothing else in the file moves."""
    with open(exe, "rb") as f:
        data = f.read()
    found = CODE_PAGE_ELEMENT.findall(data)
    if len(found) != 1:
        raise RuntimeError("%s: %d UTF-8 code page elements, expected one" % (exe, len(found)))
    copy = os.path.join(top, "ansi-" + os.path.basename(exe))
    with open(copy, "wb") as f:
        f.write(CODE_PAGE_ELEMENT.sub(lambda m: b" " * len(m.group(0)), data))
    return copy


# Wine itself now and then dies by a host signal (SIGSEGV) while it ends a
# process whose other threads it kills, or the host's loader stops it with
# LOADER_FAULT, which the program under test never writes; a Windows
# program's own faults end it with an exception code instead. Such a death
# is run once more, and said so.
LOADER_FAULT = b"Inconsistency detected by ld.so"


def wine_died(code, stderr=b""):
    return code < 0 or LOADER_FAULT in stderr


def _run_case(exe, case, where, env):
    got = _run_case_once(exe, case, where, env)
    if wine_died(got[2], got[1]):
        print("%s: wine died (%d); run once more" % (case.name, got[2]), file=sys.stderr)
        got = _run_case_once(exe, case, where, env)
    return got


def _run_case_once(exe, case, where, env):
    if case.stdin_writer:
        return run_fed(["wine", exe] + case.args, case, 60, cwd=where, env=env)
    out_to = stdout_for(case, where)
    in_from = stdin_for(case, where)
    try:
        proc = _wine([exe] + case.args, env, cwd=where, stdin=case.stdin,
                     stdout=out_to or subprocess.PIPE, stdin_file=in_from)
    finally:
        for f in (out_to, in_from):
            if f:
                f.close()
    return output_of(case, where, proc.stdout or b""), proc.stderr, proc.returncode


def _quiet(args, env):
    # The server and the services that the first program starts outlive
    # it; they must not hold on to our pipes.
    subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, check=False)


def _start_server(prefix, env):
    os.makedirs(prefix, exist_ok=True)
    _quiet(["wineserver", "-p"], env)
    # Makes or updates the prefix now, so that Wine's notes about it do not
    # land in the first case's standard error.
    _quiet(["wine", "cmd", "/c", "exit"], env)


def _stop_server(env):
    _quiet(["wineserver", "-k"], env)
    _quiet(["wineserver", "-w"], env)


def _make_hidden(case, where, env):
    # Wine keeps the attribute in an extended attribute of the file; check
    # that it held, or a hidden-file case would pass on a visible file.
    for path in getattr(case, "hidden", ()):
        name = path.replace("/", "\\")
        _wine(["attrib", "+h", name], env, cwd=where)
        shown = _wine(["attrib", name], env, cwd=where).stdout
        drive = shown.find(b":\\")    # the flags stand before the full name
        if drive < 1 or b"H" not in shown[:drive - 1]:
            raise RuntimeError("cannot mark %s hidden under Wine (no extended attributes "
                               "on this file system?): %r" % (path, shown))


def run_all(exe, cases, top, platform):
    prefix = _prefix_for(exe)
    env = _wine_env(prefix)
    ansi_exe = None
    if any(getattr(case, "ansi", False) for case in cases):
        ansi_exe = _without_code_page(exe, top)
    results = []
    try:
        _start_server(prefix, env)
        for i, case in enumerate(cases):
            where = lay_out(case, os.path.join(top, "c%04d" % i))
            _make_hidden(case, where, env)
            results.append(_run_case(ansi_exe if getattr(case, "ansi", False) else exe,
                                     case, where, env))
    finally:
        _stop_server(env)
    return results


def run_program(exe, args, prefix):
    """Runs one program under Wine in `prefix`, with the cases' settings;
    returns its exit code, its output passed through."""
    env = _wine_env(os.path.abspath(prefix))
    try:
        _start_server(env["WINEPREFIX"], env)
        proc = subprocess.run(["wine", exe] + args, env=env, stdin=subprocess.DEVNULL,
                              timeout=120)
    finally:
        _stop_server(env)
    return proc.returncode
