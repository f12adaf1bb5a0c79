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
    # Run without the manifest's UTF-8 code page: Wine's ANSI code page
    # 1252 is then in force, as on a Windows before 10 version 1903.
    ansi: bool = False


def win(name, args, **kw):
    return WinCase(name, args, platforms=WIN32_ONLY, **kw)


def ansi(name, args, **kw):
    return WinCase(name, args, platforms=WIN32_ONLY, ansi=True, **kw)


# Names that code page 1252 cannot hold, one that it holds, one that it
# holds only by a look-alike (U+0100 becomes A), and the files that the
# names with ? or the look-alike in place of what is lost would name.
NAMES = {
    "日本語.txt": b"q cjk\n",
    "😀smile.txt": b"q emoji\n",
    "привет.txt": b"q cyrillic\n",
    "café.txt": b"q latin\n",
    "Āb.txt": b"q macron\n",
    "abc.txt": b"q decoy of ???.txt\n",
    "zzsmile.txt": b"q decoy of ??smile.txt\n",
    "Ab.txt": b"q decoy of Ab.txt\n",
}
EVERY_LINE = b"".join(NAMES.values())
EVERY_NAME = "".join(n + "\n" for n in NAMES).encode()


def not_typed(i, arrived):
    return {"err": b"Argument %d arrived as %s: this system's code page cannot hold what "
                   b"was typed\n" % (i, arrived.encode("cp1252")), "code": 2}


# Typed where 1252 cannot hold it: refused before anything is read.
NOT_TYPED = [
    (["-l", "q", "x", "日本語.txt"], 4, "???.txt"),
    (["-l", "q", "x", "😀smile.txt"], 4, "??smile.txt"),
    (["-l", "q", "x", "Āb.txt"], 4, "Ab.txt"),
    (["-n", "привет", "x", "abc.txt"], 2, "??????"),
    (["q", "日本", "abc.txt"], 2, "??"),
    (["q", "x", "abc.txt", "日*.txt"], 4, "?*.txt"),
    # A look-alike of a quote (U+FF02) becomes a quote, which the runtime's
    # splitting of the command line then reads as one.
    (["q", "x", "＂a b＂"], 3, '"a b"'),
]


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
    # The same for a file on disk where the program reads it as text itself:
    # what a read block ends with, and what a later read begins with
    win("crlf-and-lone-cr-in-a-file", ["-l", ".\r$", "X", "f.txt"],
        files={"f.txt": b"ab\r\nb\rc\r\r\n\r\nb\r\n"}, out=b"b\rX\n"),
    win("lone-cr-ends-read-block", ["-l", "a.b$", "X", "f.txt"],
        files={"f.txt": A65535 + b"\rb\r\nc\n"}, out=A65535[:-1] + b"X\n"),
    win("ctrl-z-after-cr-that-ends-read-block", ["a.$", "X", "f.txt"],
        files={"f.txt": A65535 + b"\r\x1ab\r\n"}, out=A65535[:-1] + b"X\n"),
    win("ctrl-z-ends-read-block", ["-l", "[xz]", "Y", "f.txt", "g.txt"],
        files={"f.txt": A65535[:-2] + b"\nx\x1azz\n", "g.txt": b"z\n"}, out=b"Y\nY\n"),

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

    # Names and patterns beyond the system's code page: the manifest makes
    # them UTF-8, as on Linux; every name opens its own file
    win("names-found-by-wildcard-open-their-files", ["q", "q", "*.txt"], files=NAMES,
        out=EVERY_LINE, sort_out=True),
    win("names-found-by-wildcard-written-as-utf8", ["-n", "q", "x", "*.txt"], files=NAMES,
        out=EVERY_NAME, sort_out=True),
    win("typed-names-open-their-files",
        ["-l", "q", "Q", "日本語.txt", "😀smile.txt", "привет.txt", "café.txt", "Āb.txt"],
        files=NAMES, out=b"Q cjk\nQ emoji\nQ cyrillic\nQ latin\nQ macron\n"),
    win("wildcards-with-such-names", ["-n", "q", "x", "при*", "caf?.txt", "日本?.txt", "😀*"],
        files=NAMES, out="привет.txt\ncafé.txt\n日本語.txt\n😀smile.txt\n".encode()),
    win("pattern-and-template-arrive-as-typed", ["(привет|日本)", "<\\1 😀>"],
        stdin="привет, 日本語\n".encode(), out="<привет 😀>, <日本 😀>語\n".encode()),

    # Without the UTF-8 code page: the names found are given in 1252, or
    # by the short name Wine gives every file whose name 1252 cannot hold
    ansi("ansi-names-found-by-wildcard-open-their-files", ["q", "q", "*.txt"], files=NAMES,
         out=EVERY_LINE, sort_out=True),
    ansi("ansi-names-written-in-1252", ["-n", "q", "x", "c*.txt"], files=NAMES,
         out=b"caf\xe9.txt\n"),
    ansi("ansi-typed-name-1252-holds", ["-l", "q", "Q", "café.txt"], files=NAMES,
         out=b"Q latin\n"),
] + [
    ansi("ansi-refuses-argument-%d-%s" % (i, arrived), args, files=NAMES, **not_typed(i, arrived))
    for args, i, arrived in NOT_TYPED
]
