"""Rows of the case table that only the Windows build runs: what its C
runtime's text streams, the system's directory search and its path rules
give. The host and DOS builds skip them (their streams, wildcard rules and
searches differ), hence WIN32_ONLY on every row.
"""
from dataclasses import dataclass

from cases import Case

WIN32_ONLY = {"host": None, "dos": None}


@dataclass
class WinCase(Case):
    # Files of `files` that get the hidden attribute once laid out.
    hidden: tuple = ()


def win(name, args, **kw):
    return WinCase(name, args, platforms=WIN32_ONLY, **kw)


A65535 = b"a" * 65535   # a CR LF that straddles the first 64 KiB read

CASES = [
    # Text-mode input: CR LF is one line end, a lone CR is data, Ctrl-Z ends a file
    win("crlf-file-lines-end-before-cr", ["-l", "b$", "X", "f.txt"],
        files={"f.txt": b"ab\r\ncb\r\nbc\r\n"}, out=b"aX\ncX\n"),
    win("crlf-stdin-lines-end-before-cr", ["b$", "X"], stdin=b"ab\r\nc\r\n", out=b"aX\nc\n"),
    win("crlf-across-read-blocks", ["-l", "a$", "Z", "f.txt"],
        files={"f.txt": A65535 + b"\r\nb\r\n"}, out=A65535[:-1] + b"Z\n"),
    win("lone-cr-is-data", ["a.b", "X"], stdin=b"a\rb\r\r\n", out=b"X\r\n"),
    win("ctrl-z-ends-file", ["o", "0", "f.txt"],
        files={"f.txt": b"one\r\ntwo\x1athree\r\nfour\r\n"}, out=b"0ne\ntw0\n"),
    win("ctrl-z-ends-each-file", ["-l", "o", "0", "f1", "f2"],
        files={"f1": b"\x1aone\n", "f2": b"two\n\x1afour\n"}, out=b"tw0\n"),

    # Streams that fail: Wine hands Linux's read error of /proc/self/mem on,
    # and its full disk of /dev/full
    win("read-error", ["a", "b", "/proc/self/mem"],
        err=b"Unable to read input file /proc/self/mem\n", code=2),
    win("output-cannot-be-written", ["a", "b"], stdin=b"a\n", stdout_dev="/dev/full",
        err=b"Unable to write output\n", code=2),

    # The directory search: the system's rules, hidden files included
    win("hidden-file-matched-by-wildcard", ["-n", "q", "x", "*.txt"],
        files={"h.txt": b"q\n", "n.txt": b"q\n"}, hidden=("h.txt",),
        out=b"h.txt\nn.txt\n", sort_out=True),
    win("wildcards-ignore-case", ["-n", "q", "x", "*.txt"],
        files={"Ab.TXT": b"q\n", "c.txt": b"q\n", "d.tx": b"q\n"},
        out=b"Ab.TXT\nc.txt\n", sort_out=True),
    win("plain-name-takes-the-directory-case", ["-n", "q", "x", "AB.txt"],
        files={"Ab.TXT": b"q\n"}, out=b"Ab.TXT\n"),

    # Prefixes: up to the last \ or /, else up to a drive's colon
    win("backslash-prefix", ["-n", "q", "x", "sub\\*.c"],
        files={"sub/a.c": b"q\n", "sub/b.h": b"q\n", "a.c": b"q\n"}, out=b"sub\\a.c\n"),
    win("last-separator-of-either-kind", ["-n", "q", "x", "sub/deep\\*.c", "sub\\deep/*.c"],
        files={"sub/deep/a.c": b"q\n"}, out=b"sub/deep\\a.c\nsub\\deep/a.c\n"),
    # Wine's drive Z: is the Linux root, so z: names the case's folder.
    win("drive-prefix", ["-n", "q", "x", "z:*.c", "z:sub\\*.c"],
        files={"a.c": b"q\n", "sub/b.c": b"q\n"}, out=b"z:a.c\nz:sub\\b.c\n"),

    # Switch-like arguments are never searched; / is the system's switch
    # character. Searched, /* would name the root folder's entries.
    win("slash-argument-not-searched", ["q", "x", "/*"],
        err=b"Unable to open input file /*\n", code=2),

    # The start-up code hands the command line over as typed
    win("start-up-expands-no-wildcards", ["x", "?.txt", "a.txt"],
        files={"a.txt": b"x\n"}, out=b"?.txt\n"),
    win("quotes-and-backslashes-arrive-as-typed", ['"(a)"', r'\1\\"', "f"],
        files={"f": b'"a" \\"\n'}, out=b'a\\" \\"\n'),
]
