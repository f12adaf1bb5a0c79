"""Creates a case's files in a directory of its own."""
import os
import resource
import subprocess
import tempfile
import threading


def lay_out(case, where):
    os.makedirs(where)
    for path, data in case.files.items():
        full = os.path.join(where, path)
        if path.endswith("/"):
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    if case.stdout_file and case.stdout_file not in case.files:
        # As a shell's > does: the file exists, empty, before the program runs.
        open(os.path.join(where, case.stdout_file), "wb").close()
    return where


def stdin_for(case, where):
    """The bytes to pipe in, or an open file when the case reads one."""
    if case.stdin_file:
        return open(os.path.join(where, case.stdin_file), "rb")
    return None


def output_of(case, where, piped):
    """What the program wrote: the pipe's bytes, or the output file's."""
    if not case.stdout_file:
        return piped
    with open(os.path.join(where, case.stdout_file), "rb") as f:
        return f.read()


def stdout_for(case, where):
    """Where standard output goes, or None for a pipe."""
    if case.stdout_file:
        return open(os.path.join(where, case.stdout_file), "ab")
    if case.stdout_dev:
        return open(case.stdout_dev, "wb")
    return None


def limit_output():
    """Run in the child: a program that reads back its own output file is
    stopped at 1 MB instead of filling the disk."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))


def _feed(pipe, data, endless, closed):
    """Writes data to the pipe, once or until the reader closes it; then
    holds the pipe open until `closed` is set."""
    try:
        pipe.write(data)
        pipe.flush()
        while endless and not closed.is_set():
            pipe.write(data)
            pipe.flush()
    except OSError:    # the reader closed it: what an endless writer waits for
        return
    closed.wait()


def run_fed(cmd, case, timeout, **kw):
    """Runs cmd with standard input fed as case.stdin_writer says. Returns
    (stdout, stderr, exit code); a program that does not end while its
    input stays open is killed after `timeout` seconds, with that told in
    standard error."""
    closed = threading.Event()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=out, stderr=err, **kw)
        writer = threading.Thread(target=_feed, daemon=True,
                                  args=(proc.stdin, case.stdin or b"\n",
                                        case.stdin_writer == "endless", closed))
        writer.start()
        try:
            code = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            code = proc.wait()
            err.write(b"(did not end while its input stayed open)\n")
        closed.set()
        writer.join()
        try:
            proc.stdin.close()
        except OSError:
            pass
        out.seek(0)
        err.seek(0)
        return out.read(), err.read(), code
