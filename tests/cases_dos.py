"""Rows of the case table that only the DOS build runs: what its runtime's
text streams, the command tail and the system's directory search give,
and the limits of the 64 KiB data segment the program keeps to where it
cannot enter flat mode. DOSBox is the system: it offers no long-name
services, so the search gives 8.3 names in upper case. It has no hidden
attribute on its folders either, so a hidden file cannot be laid out
there. The host and Windows builds skip these rows.

Platform "dos-small" is a build that takes the 64 KiB path on purpose
(tests/dos/no_flat.S); it runs only the rows that name it.
"""
from cases import Case

DOS_ONLY = {"host": None, "win32": None}
SMALL_ONLY = {"host": None, "win32": None, "dos": None, "dos-small": {}}
ERR = b"regular string error: "


def dos(name, args, **kw):
    return Case(name, args, platforms=DOS_ONLY, **kw)


def small(name, args, **kw):
    return Case(name, args, platforms=SMALL_ONLY, **kw)


def both(name, args, **kw):
    return Case(name, args, platforms=dict(DOS_ONLY, **{"dos-small": {}}), **kw)


CASES = [
    # Text-mode input: CR LF is one line end, a lone CR is data, Ctrl-Z ends
    # a file and standard input
    dos("dos-crlf-file-lines-end-before-cr", ["-l", "b$", "X", "f.txt"],
        files={"f.txt": b"ab\r\ncb\r\nbc\r\n"}, out=b"aX\ncX\n"),
    dos("dos-crlf-stdin-lines-end-before-cr", ["b$", "X"], stdin=b"ab\r\nc\r\n", out=b"aX\nc\n"),
    dos("dos-lone-cr-is-data", ["a.b", "X"], stdin=b"a\rb\r\r\n", out=b"X\r\n"),
    # The first read of a line takes 4096 bytes: the CR that ends it meets
    # its LF in the next read, or is kept as data before another byte.
    dos("dos-crlf-across-reads", ["-l", "a$", "Z", "f.txt"],
        files={"f.txt": b"a" * 4095 + b"\r\nb\r\n"}, out=b"a" * 4094 + b"Z\n"),
    dos("dos-lone-cr-across-reads", ["-l", "a.b$", "X", "f.txt"],
        files={"f.txt": b"a" * 4095 + b"\rb\r\n"}, out=b"a" * 4094 + b"X\n"),
    dos("dos-ctrl-z-ends-file", ["o", "0", "f.txt"],
        files={"f.txt": b"one\r\ntwo\x1athree\r\nfour\r\n"}, out=b"0ne\ntw0\n"),
    dos("dos-ctrl-z-ends-each-file", ["-l", "o", "0", "f1", "f2"],
        files={"f1": b"\x1aone\n", "f2": b"two\n\x1afour\n"}, out=b"tw0\n"),
    dos("dos-ctrl-z-ends-stdin", ["o", "0"], stdin=b"one\r\n\x1atwo\r\n", out=b"0ne\n"),

    # The command tail: quotes group and are dropped, backslashes count only
    # before a quote, and the shell leaves quoted | < > alone
    dos("dos-quoted-shell-characters", ["(a|b)+", r"<\1>", "notes.txt"],
        files={"notes.txt": b"xaby\n"}, out=b"x<b>y\n"),
    dos("dos-quotes-and-backslashes-arrive-as-typed", ['"(a)"', r'\1\\"', "f"],
        files={"f": b'"a" \\"\n'}, out=b'a\\" \\"\n'),
    dos("dos-percent-reaches-the-program", ["%", "<%>"], stdin=b"5%\n", out=b"5<%>\n"),
    dos("dos-start-up-expands-no-wildcards", ["x", "?.txt", "a.txt"],
        files={"a.txt": b"x\n"}, out=b"?.txt\n"),
    # " -n q x", 29 times " fNN" and " ab": 126 characters, the most a tail holds.
    dos("dos-full-command-tail", ["-n", "q", "x"] + ["f%02d" % i for i in range(29)] + ["ab"],
        files=dict([("f%02d" % i, b"q\n") for i in range(29)] + [("ab", b"q\n")]),
        out=b"".join(b"F%02d\n" % i for i in range(29)) + b"AB\n"),

    # The directory search: 8.3 names in upper case, * stops at the dot
    dos("dos-star-matches-names-without-extension", ["-n", "q", "x", "*"],
        files={"a.c": b"q\n", "b": b"q\n"}, out=b"B\n"),
    dos("dos-star-dot-star-matches-all", ["-n", "q", "x", "*.*"],
        files={"a.c": b"q\n", "b": b"q\n"}, out=b"A.C\nB\n", sort_out=True),
    dos("dos-wildcards-ignore-case", ["-n", "q", "x", "*.txt"],
        files={"Ab.TXT": b"q\n", "c.txt": b"q\n", "d.tx": b"q\n"},
        out=b"AB.TXT\nC.TXT\n", sort_out=True),
    dos("dos-long-name-found-by-its-short-name", ["-n", "q", "x", "*.tex"],
        files={"longname.text": b"q\n"}, out=b"LONGNA~1.TEX\n"),
    # The runtime's classic open takes no long name.
    dos("dos-long-name-cannot-be-opened", ["q", "x", "longname.text"],
        files={"longname.text": b"q\n"}, err=b"Unable to open input file longname.text\n", code=2),

    # Another file of the output's name and size, in another folder, is not
    # the output file. (DOSBox's NUL device reads as endless NUL bytes, so
    # it cannot serve as an input here.)
    dos("dos-same-name-and-size-elsewhere-is-not-the-output", ["o", "0", "sub\\out.txt"],
        files={"sub/out.txt": b""}, stdout_file="out.txt", code=1),

    # Prefixes: up to the last \ or /, else up to a drive's colon
    dos("dos-backslash-prefix", ["-n", "q", "x", "sub\\*.c"],
        files={"sub/a.c": b"q\n", "sub/b.h": b"q\n", "a.c": b"q\n"}, out=b"sub\\A.C\n"),
    dos("dos-last-separator-of-either-kind", ["-n", "q", "x", "sub/deep\\*.c", "sub\\deep/*.c"],
        files={"sub/deep/a.c": b"q\n"}, out=b"sub/deep\\A.C\nsub\\deep/A.C\n"),
    # The runner makes the case's folder the current one of drive C:.
    dos("dos-drive-prefix", ["-n", "q", "x", "c:*.c", "c:sub\\*.c"],
        files={"a.c": b"q\n", "sub/b.c": b"q\n"}, out=b"c:A.C\nc:sub\\B.C\n"),
    dos("dos-slash-argument-not-searched", ["q", "x", "/*"],
        err=b"Unable to open input file /*\n", code=2),

    # Flat mode: the heap reaches past the data segment, into the rest of
    # conventional memory and the extended memory of the XMS driver, while
    # what MS-DOS reads and writes stays in the segment. A line of 1 MB with
    # groups logs 4 MB: more than conventional memory holds.
    dos("dos-line-of-a-million-bytes-with-groups", ["(a)(x)", r"\2\1"],
        stdin=b"a" * 999999 + b"x\n", out=b"a" * 999998 + b"xa\n"),
    # A match across a line of 4.5 MB logs 18 MB: more than the 15 MiB the
    # XMS driver of DOSBox has. The run ends with a message, nothing written.
    dos("dos-search-outgrows-extended-memory", ["(a*)x", "y"], stdin=b"a" * 4500000 + b"x\n",
        err=b"Out of memory while searching\n", code=2),
    # 2,500 names fill the first 40 KiB of the heap: the later ones, and the
    # line buffers, lie past the data segment, and still open and read.
    dos("dos-many-inputs-by-wildcard", ["-n", "q", "x", "*.t"],
        files=dict(("f%04d.t" % i, b"q\n") for i in range(2500)),
        out=b"".join(b"F%04d.T\n" % i for i in range(2500)), sort_out=True),

    # The 64 KiB model: data, heap and stack in one segment; what does not
    # fit ends the run with a message and exit code 2, never a cut line or
    # damaged memory
    both("dos-plain-substitution", ["([0-9]+)-([0-9]+)", r"\2-\1", "f.txt"],
         files={"f.txt": b"10-20\r\nnone\r\n"}, out=b"20-10\nnone\n"),
    both("dos-wildcard-inputs", ["-n", "q", "x", "*.txt"],
         files={"a.txt": b"q\n", "b.txt": b"r\n"}, out=b"A.TXT\n"),
    small("dos-small-line-too-long-for-memory", ["a", "b"], stdin=b"x\n" + b"a" * 60000 + b"\n",
          out=b"x\n", err=b"Line too long to hold in memory in (standard input)\n", code=2),
    # Each position of a literal that the text follows makes a state of the
    # library's automaton, with a 1 KiB table: 40 of them outgrow the heap.
    small("dos-small-automaton-outgrows-memory", ["a" * 40, "b"], stdin=b"a" * 70 + b"\n",
          err=b"Out of memory while searching\n", code=2),
    # The search finds the match; the line and the line made from it do not
    # both fit.
    small("dos-small-line-and-its-result-outgrow-memory", ["(a)b", "x"],
          stdin=b"a" * 30000 + b"b\n",
          err=b"Line too long to hold in memory in (standard input)\n", code=2),
    # The library's matcher recurses on this pattern until the stack runs
    # into the heap: the guard between them ends the run. (In the 64 KiB
    # model the heap may run out first.)
    dos("dos-stack-overflow-in-search", [r"(\b)+(\1{1,3}|(\w\1)\<b|([a-c]?|\B')*\1b\<)* ", "X"],
        stdin=b"ab \n", err=b"Stack overflow in the regular expression library\n", code=2),
    # The parser recurses once per group: 123 open groups, about the most a
    # command tail holds, outrun the stack with the heap nearly empty, in
    # both models (110 fit). The library checks the stack at each of its
    # functions, since a frame that spans the guard need not write it.
    both("dos-stack-overflow-in-parser", ["(" * 123, "x"], stdin=b"a\n",
         err=b"Stack overflow in the regular expression library\n", code=2),
    # The parser recurses once per group: 60 nested groups fit the stack.
    both("dos-deeply-nested-groups", ["(" * 60 + "a" + ")" * 60, "x"], stdin=b"bab\n",
         out=b"bxb\n"),
]
