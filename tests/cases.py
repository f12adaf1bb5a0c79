"""The black-box case table, shared by every build.

A row: the arguments, the files to create in the case's directory, standard
input, and the expected standard output, standard error and exit code.
`platforms` overrides expectations per build ("host", "win32", "dos"); an
override of None means the case does not apply to that build, with the
reason in a comment beside it. `sort_out` compares the output lines in any
order, for cases whose order comes from a directory search.
"""
from dataclasses import dataclass, field


@dataclass
class Case:
    name: str
    args: list
    out: bytes = b""
    err: bytes = b""
    code: int = 0
    stdin: bytes = b""
    files: dict = field(default_factory=dict)
    platforms: dict = field(default_factory=dict)
    sort_out: bool = False


USAGE = (b"Usage: trovane [options] regular_string replace_string [file] [file] [...]\n"
         b"         -a: print arguments to stderr\n"
         b"         -l: print only line with match\n"
         b"         -n: print name only\n")

CASES = [
    Case("swap-groups", ["([0-9]+)-([0-9]+)", r"\2-\1"], stdin=b"10-20\n", out=b"20-10\n"),
]


def _extend_from(module_name):
    # Build-specific rows live in modules of their own beside this one.
    import importlib
    try:
        module = importlib.import_module(module_name)
    except ModuleNotFoundError as e:
        if e.name != module_name:
            raise
        return
    CASES.extend(module.CASES)


for _extra in ("cases_win32", "cases_dos"):
    _extend_from(_extra)
