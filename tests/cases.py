"""The black-box case table, shared by every build.

A row: the arguments, the files to create in the case's directory, standard
input, and the expected standard output, standard error and exit code.
`platforms` overrides expectations per build ("host", "win32", "dos"); an
override of None means the case does not apply to that build, with the
reason in a comment beside it. `sort_out` compares the output lines in any
order, for cases whose order comes from a directory search.
`stdout_dev` sends standard output to a device instead of a pipe;
`stdout_closed` starts the program with standard output closed.
`stdin_writer` keeps the pipe of standard input open after its bytes:
"endless" writes them again and again until the pipe is closed, as `yes`
does; "held" writes them once and writes no more, as `tail -f` does. The
row then passes only if the program ends by itself.
"""
import os
import re
from dataclasses import dataclass, field


def _project_version():
    # The version the program reports is the CMake project's.
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "CMakeLists.txt")
    with open(top) as f:
        return re.search(r"project\(trovane\s+VERSION\s+([0-9.]+)", f.read()).group(1)


VERSION = _project_version()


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
    stdout_dev: str = ""    # host only: a device standard output is opened on
    stdout_file: str = ""   # a file that standard output is appended to, made empty
                            # first unless it is one of `files`; `out` is its content after
    stdin_file: str = ""    # a file of the case that standard input reads
    stdout_closed: bool = False   # host only: the program starts with descriptor 1 closed
    stdin_writer: str = ""   # "endless" or "held": standard input's pipe stays open


HOST_ONLY = {"win32": None, "dos": None}


def dos_not_found(arg):
    # The DOS search yields normal files only (attribute mask 0): an argument
    # that finds nothing else stays as typed, and cannot be opened.
    return {"out": b"", "err": b"Unable to open input file %s\n" % arg.encode(), "code": 2}


HELP_TAIL = (b"Reads standard input when no file is named. Writes to standard output\n"
             b"only: no file is ever changed.\n"
             b"Exit codes: 0 a line matched, 1 no line matched, 2 usage, pattern,\n"
             b"input or output error, 3 out of memory while preparing the arguments.\n"
             b"Example: trovane \"([0-9]+)-([0-9]+)\" \"\\2-\\1\" notes.txt > new.txt\n"
             b"         writes the lines of notes.txt to new.txt, 10-20 turned into\n"
             b"         20-10; notes.txt stays as it is.\n")

USAGE = (b"Usage: trovane [options] regular_string replace_string [file] [file] [...]\n"
         b"         -a: print arguments to stderr\n"
         b"         -l: print only line with match\n"
         b"         -n: print name only\n")

HELP = USAGE + HELP_TAIL
NOT_HELP = {"out": b"", "err": USAGE, "code": 2}    # a lone /? is a pattern alone here

ERR = b"regular string error: "
A4094 = b"a" * 4094
LONG_DIR = "/".join("d%d_%s" % (i, "x" * 60) for i in range(5))    # 324 characters
LONG = b"".join(b"%05d-" % i for i in range(1800))    # 10,800 bytes, no newline inside

CASES = [
    # Options and positional arguments
    Case("usage-no-args", [], err=USAGE, code=2),
    Case("usage-pattern-only", ["a"], err=USAGE, code=2),
    Case("usage-options-only", ["-l", "-n"], err=USAGE, code=2),
    Case("help-alone", ["--help"], out=HELP),
    Case("help-with-more-is-a-pattern", ["--help", "x"], stdin=b"a--help\n", out=b"ax\n"),
    Case("slash-question-alone", ["/?"], out=HELP, platforms={"host": NOT_HELP}),
    Case("version-alone", ["--version"], out=b"trovane %s\n" % VERSION.encode()),
    Case("version-with-more-is-a-pattern", ["--version", "v"], stdin=b"--version\n", out=b"v\n"),
    Case("stdin-when-no-file", ["([0-9]+)-([0-9]+)", r"\2-\1"], stdin=b"10-20\nnone\n", out=b"20-10\nnone\n"),
    Case("empty-template-deletes", ["o", ""], stdin=b"foo boo\n", out=b"f b\n"),
    Case("no-match-exit-1", ["z", "y"], stdin=b"abc\n", out=b"abc\n", code=1),
    Case("empty-input-exit-1", ["a", "b"], code=1),
    Case("last-line-without-newline", ["a", "x"], stdin=b"one\nabc", out=b"one\nxbc\n"),
    Case("option-between-pattern-and-template", ["x", "-l", "y"], stdin=b"ax\nb\n", out=b"ay\n"),
    Case("dash-argument-becomes-pattern", ["-x", "y"], stdin=b"a-xb\n", out=b"ayb\n"),
    Case("options-are-exact", ["-A", "Z"], stdin=b"x-Ay\n", out=b"xZy\n"),
    Case("lone-dash-is-pattern", ["-", "+"], stdin=b"a-b-c\n", out=b"a+b+c\n"),
    Case("combined-options-are-pattern", ["-al", "."], stdin=b"x-al\n", out=b"x.\n"),
    Case("option-after-first-file-is-only-an-option", ["a", "b", "f1", "-l", "f2"],
         files={"f1": b"a\nc\n", "f2": b"a\n"}, out=b"b\nb\n"),
    Case("arguments-after-second-file-are-files", ["a", "b", "f1", "f2", "-l"],
         files={"f1": b"a\nc\n", "f2": b"ca\n"}, out=b"b\nc\ncb\n",
         err=b"Unable to open input file -l\n", code=2),
    Case("missing-file", ["a", "b", "nofile"], err=b"Unable to open input file nofile\n", code=2),
    Case("missing-file-after-a-match-still-fails", ["a", "b", "f1", "nofile"],
         files={"f1": b"a\n"}, out=b"b\n", err=b"Unable to open input file nofile\n", code=2),
    Case("file-named-twice-is-read-twice", ["a", "b", "f1", "f1"], files={"f1": b"a\n"}, out=b"b\nb\n"),
    Case("directory-with-slash-cannot-be-opened", ["a", "b", "d/"], files={"d/": b""},
         err=b"Unable to open input file d/\n", code=2),
    Case("echo-args-once-per-input", ["-a", "a", "b", "f1", "f2", "f3"],
         files={"f1": b"a\n", "f2": b"c\n", "f3": b"d\n"}, out=b"b\nc\nd\n",
         err=b"-a\na\nb\nf1\nf2\nf3\n" * 3,
         platforms={"dos": {"err": b"-a\na\nb\nF1\nF2\nF3\n" * 3}}),    # DOS: 8.3 names in upper case
    Case("echo-args-with-stdin", ["a", "-a", "b"], stdin=b"x\n", out=b"x\n", err=b"a\n-a\nb\n", code=1),
    Case("only-matching-lines", ["-l", "a", "A"], stdin=b"abc\nxyz\ncab\n", out=b"Abc\ncAb\n"),
    Case("only-matching-lines-none", ["-l", "q", "Q"], stdin=b"abc\n", code=1),
    Case("match-with-same-text-counts", ["-l", "b", "b"], stdin=b"abc\nx\n", out=b"abc\n"),
    Case("names-of-matching-inputs", ["-n", "a", "b", "f1", "f2", "f3"],
         files={"f1": b"xa\na\n", "f2": b"c\n", "f3": b"c\nca\n"}, out=b"f1\nf3\n",
         platforms={"dos": {"out": b"F1\nF3\n"}}),    # DOS: 8.3 names in upper case
    Case("names-with-l", ["-n", "-l", "a", "b", "f1", "f2"],
         files={"f1": b"c\n", "f2": b"a\n"}, out=b"f2\n",
         platforms={"dos": {"out": b"F2\n"}}),    # DOS: 8.3 names in upper case
    Case("names-none-match", ["-n", "q", "b", "f1"], files={"f1": b"c\n"}, code=1),
    Case("name-of-standard-input", ["-n", "a", "b"], stdin=b"xa\nya\n", out=b"(standard input)\n"),
    # Under -n an input is read no further than its first match, as grep -l
    # reads it: an endless writer (yes) finds its pipe closed, and a pipe
    # that stays open (tail -f) keeps nobody waiting. DOSBox gives the
    # program no pipe.
    Case("names-stop-reading-at-the-first-match", ["-n", "y", "x"], stdin=b"n\ny\n" * 5000,
         stdin_writer="endless", out=b"(standard input)\n", platforms={"dos": None}),
    Case("names-wait-for-no-more-input", ["-n", "y", "x"], stdin=b"n\ny\n",
         stdin_writer="held", out=b"(standard input)\n", platforms={"dos": None}),
    Case("any-input-matching-gives-0", ["-l", "a", "b", "f1", "f2"],
         files={"f1": b"a\n", "f2": b"c\n"}, out=b"b\n"),

    # Lines of any length, NUL bytes
    Case("line-of-9000-stays-whole", ["a$", "B"], stdin=b"a" * 9000 + b"\n",
         out=b"a" * 8999 + b"B\n"),
    Case("long-line-substituted-whole", ["-", "+"], stdin=LONG + b"\nx\n",
         out=LONG.replace(b"-", b"+") + b"\nx\n"),
    Case("line-of-4095-has-no-empty-line-after", ["^$", "EMPTY"], stdin=b"a" * 4095 + b"\nb\n",
         out=b"a" * 4095 + b"\nb\n", code=1),
    Case("match-across-byte-4095", ["XY", "<>"], stdin=A4094 + b"XYz\n", out=A4094 + b"<>z\n"),
    Case("substitution-grows-line-past-4095", ["a", "aa"], stdin=b"a" * 3000 + b"\n",
         out=b"a" * 6000 + b"\n"),
    Case("long-expansion", ["x", r"\0\0\0\0\0\0\0\0\0\0"], stdin=b"x" * 1000 + b"\n",
         out=b"x" * 10000 + b"\n"),
    Case("nul-bytes-kept", ["b", r"[\0]"], stdin=b"a\0b\0c\n", out=b"a\0[b]\0c\n"),
    Case("nul-bytes-in-group", ["x([^y]*)y", r"<\1>"], stdin=b"x\0\0y!\n", out=b"<\0\0>!\n"),
    Case("dot-does-not-match-nul", ["a.b", "X"], stdin=b"a\0b\naxb\n", out=b"a\0b\nX\n"),
    Case("line-without-match-with-nul", ["q", "X"], stdin=b"\0\n\0\0", out=b"\0\n\0\0\n", code=1),

    # Substitution loop
    Case("inserted-text-not-searched", ["x", "xx"], stdin=b"axbx\n", out=b"axxbxx\n"),
    Case("matches-do-not-overlap", ["aa", "b"], stdin=b"aaaaa\n", out=b"bba\n"),
    Case("dollar-once-per-line", ["$", ";"], stdin=b"ab\n\nc\n", out=b"ab;\n;\nc;\n"),
    Case("empty-line-matched-once", ["^$", "E"], stdin=b"a\n\nb\n", out=b"a\nE\nb\n"),
    Case("caret-after-deletion-is-line-start", ["^x", ""], stdin=b"xxxa\n", out=b"a\n"),
    Case("caret-after-insertion-is-not", ["^x", "y"], stdin=b"xxa\n", out=b"yxa\n"),
    Case("empty-matches-between-bytes", ["x*", "-"], stdin=b"abc\n", out=b"-a-b-c\n"),
    Case("empty-match-behind-match-not-replaced", ["a*", "x"], stdin=b"baaac\n", out=b"xbxc\n"),
    Case("empty-pattern", ["", "X"], stdin=b"abc\n\n", out=b"XaXbXc\nX\n"),
    Case("shorter-and-longer-replacements", ["(a+)|(b)", r"\2\2\2"], stdin=b"aaxbxaa\n", out=b"xbbbx\n"),
    Case("groups-read-before-replacement", ["(a)(b)", r"\2\1\2"], stdin=b"abab\n", out=b"babbab\n"),
    Case("context-is-the-inserted-text", [r"\<b", "X"], stdin=b"bb b\n", out=b"Xb X\n"),
    Case("deletion-at-line-start-keeps-line-start", [r"\<a", ""], stdin=b"aab\n", out=b"b\n"),
    Case("context-after-deletion-is-result-so-far", [r"\<a", ""], stdin=b"x aab\n", out=b"x b\n"),
    Case("start-of-text-only-at-start", [r"\`a", "x"], stdin=b"aaa\n", out=b"xaa\n"),
    Case("start-of-text-after-deletion", [r"\`a", ""], stdin=b"aab\n", out=b"b\n"),

    # Pattern language
    Case("unmatched-paren", ["a(", "x"], stdin=b"a\n", err=ERR + b"Unmatched ( or \\(", code=2),
    Case("unmatched-right-paren-ordinary", ["a)", "Z"], stdin=b"a)a\n", out=b"Za\n"),
    Case("invalid-range", ["[z-a]", "x"], err=ERR + b"Invalid range end", code=2),
    Case("trailing-backslash", ["x\\", "y"], err=ERR + b"Trailing backslash", code=2),
    Case("unmatched-bracket", ["[ab", "y"], err=ERR + b"Unmatched [, [^, [:, [., or [=", code=2),
    Case("unmatched-brace", ["a{2", "y"], err=ERR + b"Unmatched \\{", code=2),
    Case("bad-class-name", ["[[:foo:]]", "y"], err=ERR + b"Invalid character class name", code=2),
    Case("bad-back-reference", [r"(a)\2", "y"], err=ERR + b"Invalid back reference", code=2),
    Case("pattern-error-before-reading-files", ["(", "y", "nofile"], err=ERR + b"Unmatched ( or \\(", code=2),
    Case("absent-group-then-present-group", ["(a)|(b)", r"<\1|\2>"], stdin=b"ab\n", out=b"<a|><|b>\n"),
    Case("group-beyond-count-is-empty", ["(a)(b)", r"<\3>"], stdin=b"ab\n", out=b"<>\n"),
    Case("nine-groups-kept-tenth-dropped", ["(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", r"\9\8\1-\0"],
         stdin=b"abcdefghijk\n", out=b"iha-abcdefghijk\n"),
    Case("back-reference", [r"(a+)b\1", "X"], stdin=b"aabaa aba aab\n", out=b"X X aab\n"),
    Case("interval", ["a{2}", "X"], stdin=b"aaaaa\n", out=b"XXa\n"),
    Case("escaped-brace-literal", [r"a\{2\}", "X"], stdin=b"a{2}\n", out=b"X\n"),
    Case("escaped-plus-literal", [r"a\+", "X"], stdin=b"aa+\n", out=b"aX\n"),
    Case("plus-and-question", ["ab+c?", "X"], stdin=b"abbbc ac abc\n", out=b"X ac X\n"),
    Case("alternation", ["cat|dog", "pet"], stdin=b"cat dog cow\n", out=b"pet pet cow\n"),
    Case("escaped-bar-literal", [r"a\|b", "X"], stdin=b"a|b ab\n", out=b"X ab\n"),
    Case("char-classes", ["[[:digit:]]+", "#"], stdin=b"a1b22c333\n", out=b"a#b#c#\n"),
    Case("backslash-in-list-is-literal", [r"[a\]+", "X"], stdin=b"a\\]b\n", out=b"X]b\n"),
    Case("negated-list", ["[^a]+", "-"], stdin=b"aabba\n", out=b"aa-a\n"),
    Case("word-operators", [r"\w+", "W"], stdin=b"ab, cd!\n", out=b"W, W!\n"),
    Case("word-boundary", [r"\bo", "0"], stdin=b"oo oxo\n", out=b"0o 0xo\n"),
    Case("not-word-boundary", [r"\Bo", "0"], stdin=b"oo oxo\n", out=b"o0 ox0\n"),
    Case("word-end", [r"o\>", "0"], stdin=b"oo oxo\n", out=b"o0 ox0\n"),
    Case("case-matters", ["A", "x"], stdin=b"aA\n", out=b"ax\n"),
    Case("anchors-anywhere", ["a|^b", "X"], stdin=b"bab\n", out=b"XXb\n"),
    Case("end-anchor-in-group", ["(b$)", "X"], stdin=b"bab\n", out=b"baX\n"),
    Case("leftmost-longest", ["a|ab|abc", "X"], stdin=b"abcd\n", out=b"Xd\n"),

    # Templates
    Case("template-whole-match-in-brackets", ["abc", r"[\0]"], stdin=b"abc\n", out=b"[abc]\n"),
    Case("template-two-backslashes", ["b", "\\\\"], stdin=b"abc\n", out=b"a\\c\n"),
    Case("template-three-backslashes", ["b", "\\\\\\"], stdin=b"abc\n", out=b"a\\\\c\n"),
    Case("template-lone-backslash", ["b", "\\"], stdin=b"abc\n", out=b"a\\c\n"),
    Case("template-backslash-n-is-literal", ["b", r"\n"], stdin=b"abc\n", out=b"a\\nc\n"),
    Case("template-ampersand-is-literal", ["b", "&"], stdin=b"abc\n", out=b"a&c\n"),
    Case("template-escaped-backslash-then-digit", ["b", "\\\\1"], stdin=b"abc\n", out=b"a\\1c\n"),
    Case("template-one-digit-only", ["(b)", r"\12"], stdin=b"abc\n", out=b"ab2c\n"),
    Case("template-empty-group-first", ["(x*)b", r"\1<\1>"], stdin=b"abc\n", out=b"a<>c\n"),
    Case("template-ten-copies", ["b", r"\0\0\0\0\0\0\0\0\0\0"], stdin=b"abc\n", out=b"abbbbbbbbbbc\n"),

    # Wildcard arguments
    Case("wildcard-expands-files", ["-n", "line", "x", "*.c"],
         files={"a.c": b"line\n", "b.c": b"line\n", "c.h": b"line\n"}, out=b"a.c\nb.c\n", sort_out=True,
         platforms={"dos": {"out": b"A.C\nB.C\n"}}),    # DOS: 8.3 names in upper case
    Case("pattern-and-template-shielded", ["-n", "a*.c", "?", "*.c"],
         files={"a.c": b"a.c line\n", "b.c": b"b.c line\n", "x": b""}, out=b"a.c\nb.c\n", sort_out=True,
         platforms={"dos": {"out": b"A.C\nB.C\n"}}),    # DOS: 8.3 names in upper case
    Case("template-behind-an-option-never-expands", ["a*.c", "-l", "?", "*.c"],
         files={"a.c": b"a.c line\n", "b.c": b"b.c line\n", "x": b""},
         out=b"? line\nb? line\n", sort_out=True),
    Case("wildcard-without-match-stays", ["a", "b", "*.xyz"], err=b"Unable to open input file *.xyz\n", code=2),
    Case("plain-existing-name", ["a", "b", "f1"], files={"f1": b"a\n"}, out=b"b\n"),
    # A file argument is never dropped: one that yields no name to read stays
    # as typed, and standard input is read only when no file was named.
    Case("directory-named-outright-cannot-be-opened", ["a", "b", "d"], files={"d/": b""},
         stdin=b"a\n", err=b"Unable to open input file d\n", code=2),
    Case("wildcard-of-dot-names-only-stays", ["a", "b", ".h*"], files={".hidden": b"a\n"},
         stdin=b"xa\n", err=b"Unable to open input file .h*\n", code=2),
    Case("wildcard-of-directories-only-stays", ["a", "b", "d*"], files={"d1/": b"", "d2/": b""},
         stdin=b"a\n", err=b"Unable to open input file d*\n", code=2),
    Case("explicit-dot-name-is-read", ["i", "X", ".hid"], files={".hid": b"hid\n"}, out=b"hXd\n"),
    Case("template-after-option-not-expanded", ["o", "-l", "*.txt"],
         files={"a.txt": b"o\n", "b.txt": b"o\n"}, stdin=b"foo\nbar\n", out=b"f*.txt*.txt\n"),
    Case("name-from-expansion-is-never-an-option", ["-n", "a", "X", "*"], files={"-l": b"a\n"},
         out=b"-l\n", platforms={"dos": {"out": b"-L\n"}}),    # DOS: 8.3 names in upper case

    # An input that is the output file is passed over, or the run would read
    # back its own output until the disk is full.
    Case("input-that-is-the-output-is-skipped", ["o", "X", "*.txt"],
         files={"a.txt": b"foo\n", "b.txt": b"boo\n"}, stdout_file="out.txt",
         out=b"bXX\nfXX\n", sort_out=True, err=b"Input file out.txt is also the output\n", code=2,
         platforms={"dos": {"err": b"Input file OUT.TXT is also the output\n"}}),
    Case("standard-input-that-is-the-output-is-skipped", ["o", "X"],
         files={"f": b"foo\n"}, stdin_file="f", stdout_file="f", out=b"foo\n",
         err=b"Input file (standard input) is also the output\n", code=2),
    Case("output-file-beside-the-inputs-is-no-input", ["o", "X", "a.txt"],
         files={"a.txt": b"foo\n"}, stdout_file="out.txt", out=b"fXX\n"),
    Case("wildcard-keeps-argument-order", ["-n", "q", "x", "z1", "a*", "z2"],
         files={"z1": b"q\n", "a1": b"q\n", "z2": b"q\n"}, out=b"z1\na1\nz2\n",
         platforms={"dos": {"out": b"Z1\nA1\nZ2\n"}}),    # DOS: 8.3 names in upper case
    Case("file-matched-twice-is-listed-twice", ["-n", "q", "x", "a.c", "a*"],
         files={"a.c": b"q\n"}, out=b"a.c\na.c\n",
         # DOS: a* stands for a*. and matches no name with an extension
         platforms={"dos": {"out": b"A.C\n", "err": b"Unable to open input file a*\n", "code": 2}}),
    Case("empty-argument-not-searched", ["a", "b", "f1", ""], files={"f1": b"a\n"}, out=b"b\n",
         err=b"Unable to open input file \n", code=2),
    Case("dash-argument-not-searched", ["a", "b", "f1", "-*"], files={"f1": b"a\n", "-x": b"a\n"},
         out=b"b\n", err=b"Unable to open input file -*\n", code=2),
    Case("wildcard-directory-prefix", ["-n", "q", "x", "sub/*.c"],
         files={"sub/a.c": b"q\n", "a.c": b"q\n"}, out=b"sub/a.c\n",
         platforms={"dos": {"out": b"sub/A.C\n"}}),    # DOS: 8.3 names in upper case
    # A directory part past the 260 characters of the classic path limit.
    Case("wildcard-in-a-long-directory", ["-n", "q", "x", LONG_DIR + "/*.c"],
         files={LONG_DIR + "/a.c": b"q\n"}, out=LONG_DIR.encode() + b"/a.c\n",
         platforms={"dos": None}),    # DOS: paths of at most 64 characters
    Case("question-mark-one-character", ["-n", "q", "x", "f?"],
         files={"f1": b"q\n", "f22": b"q\n"}, out=b"f1\n",
         platforms={"dos": {"out": b"F1\n"}}),    # DOS: 8.3 names in upper case
    Case("many-files-grow-the-vector", ["-n", "q", "x", "*.t"],
         files={"f%03d.t" % i: b"q\n" for i in range(300)},
         out=b"".join(b"f%03d.t\n" % i for i in range(300)), sort_out=True,
         platforms={"dos": {"out": b"".join(b"F%03d.T\n" % i for i in range(300))}}),    # DOS: 8.3 names in upper case
    Case("exactly-one-block-of-names", ["-n", "q", "x", "*.t"],
         files={"f%03d.t" % i: b"q\n" for i in range(252)},
         out=b"".join(b"f%03d.t\n" % i for i in range(252)), sort_out=True,
         platforms={"dos": {"out": b"".join(b"F%03d.T\n" % i for i in range(252))}}),    # DOS: 8.3 names in upper case

    # Patterns and lines that take much memory: the library's automaton keeps
    # tables of 1 KiB per state (2 KiB with word operators), a search with
    # groups logs 4 bytes per byte of the line; every build has the
    # machine's memory for them
    Case("memory-literal-of-30", ["123456789012345678901234567890", r"<\0>"],
         stdin=b"a123456789012345678901234567890b\n", out=b"a<123456789012345678901234567890>b\n"),
    Case("memory-list-of-eight-words",
         [r"\<(alpha|beta|gamma|delta|epsilon|zeta|eta|theta)\>", r"[\1]"],
         stdin=b"alpha beta gamma delta epsilon zeta eta theta alphabet\n",
         out=b"[alpha] [beta] [gamma] [delta] [epsilon] [zeta] [eta] [theta] alphabet\n"),
    Case("memory-interval-to-255", ["a{1,255}", "X"], stdin=b"baaab\n" + b"a" * 300 + b"\n",
         out=b"bXb\nXX\n"),
    Case("memory-nested-intervals", ["((a{1,10}){1,10}){1,10}", r"<\1|\2>"],
         stdin=b"a" * 109 + b" b\n", out=b"<a|a> b\n"),
    Case("memory-alternatives-in-interval", ["(a|ab|c|bcd){0,10}(d*)", r"[\1,\2]"],
         stdin=b"xabcdbcdd y\n", out=b"[,]x[bcd,d] [,]y\n"),
    Case("memory-groups-over-30000-bytes", ["(a)b", r"<\1>"], stdin=b"a" * 30000 + b"b\n",
         out=b"a" * 29999 + b"<a>\n"),
    Case("memory-line-of-200000-bytes", ["(a)(x)", r"\2\1"], stdin=b"a" * 199999 + b"x\n",
         out=b"a" * 199998 + b"xa\n"),
    Case("memory-output-line-of-150000-bytes", ["a", "\\0" * 10], stdin=b"a" * 15000 + b"\n",
         out=b"a" * 150000 + b"\n"),

    # Host rules: only * and ? are wildcards, names compare with case, / is no switch
    Case("host-brackets-are-literal", ["-n", "q", "x", "[ab]*"],
         files={"[ab]1": b"q\n", "a1": b"q\n"}, out=b"[ab]1\n", platforms=HOST_ONLY),
    Case("host-backslash-is-literal", ["-n", "q", "x", "a\\*"],
         files={"a\\1": b"q\n", "a1": b"q\n"}, out=b"a\\1\n", platforms=HOST_ONLY),
    Case("host-wildcards-match-case", ["-n", "q", "x", "a*"],
         files={"A1": b"q\n", "a2": b"q\n"}, out=b"a2\n", platforms=HOST_ONLY),
    # A name that exists as typed is that file alone (what find prints);
    # wildcards apply when no such file exists. Other systems allow no * or ? in names.
    Case("host-existing-name-with-wildcards-is-that-file", ["-n", "q", "x", "./what?.log", "wh*X.log", "*"],
         files={"what?.log": b"q\n", "whatX.log": b"q\n", "*": b"q\n", "a": b"q\n"},
         out=b"./what?.log\nwhatX.log\n*\n", platforms=HOST_ONLY),
    Case("host-existing-directory-with-wildcards-is-that-name", ["a", "b", "d?"],
         files={"d?/": b"", "d1": b"a\n"}, err=b"Unable to open input file d?\n", code=2,
         platforms=HOST_ONLY),
    Case("host-absolute-path-expands", ["-n", "a", "b", "/proc/self/statu?"],
         out=b"/proc/self/status\n", platforms=HOST_ONLY),
    Case("host-read-error", ["a", "b", "/proc/self/mem"],
         err=b"Unable to read input file /proc/self/mem\n", code=2, platforms=HOST_ONLY),
    Case("host-output-cannot-be-written", ["a", "b"], stdin=b"a\n", stdout_dev="/dev/full",
         err=b"Unable to write output\n", code=2, platforms=HOST_ONLY),
    # A file opened while standard output is closed would become it: the
    # output is what fails, not the input.
    Case("closed-output-is-told", ["a", "b", "f"], files={"f": b"a\n"}, stdout_closed=True,
         err=b"Unable to write output\n", code=2, platforms=HOST_ONLY),

    # Faults of the regex library: its answer stands as the plain search
    # gives it, and its recursion ends with a message and exit code 2.
    # From the start of the line the library finds no match here (with a
    # search begun at the b it would find one).
    Case("backref-answer-as-the-library-gives-it", ["(|()b)(\\2)", "X"], stdin=b"ab\nb\n",
         out=b"ab\nX\n"),
    # A line's answer does not depend on the lines the same pattern searched
    # before: the unmended library matched both bytes of "yy" after "q" (or
    # after an empty line), where ^ cannot hold at their end.
    Case("backref-after-a-line-with-a-match", [r"(A*|y)\1^", r"<\0>"], stdin=b"q\nyy\n",
         out=b"<>q\n<>yy\n"),
    Case("backref-after-an-empty-line", [r"(A*|y)\1^$", r"<\0>"], stdin=b"\nyy\n",
         out=b"<>\nyy\n"),
    Case("backref-as-a-first-line", [r"(A*|y)\1^$", r"<\0>"], stdin=b"yy\n", out=b"yy\n",
         code=1),
    # The library answers this match with group 3 ending before it begins:
    # the run ends at that line with the pattern layer's message, told once
    # however many threads met it.
    Case("backref-damaged-match-ends-the-run", [r"()\1{1,3}y([yby-y]{,2}\1(\1b()*))\2", r" x\3"],
         stdin=b"a\nybb\nybb\nybb\nybb\n", out=b"a\n", err=ERR + b"damaged match string",
         code=2),
    # The parser recurses once per group: the stack is sized by the longest
    # argument, so that the library meets the end of the pattern first.
    # (The DOS command tail holds 126 characters.)
    Case("deep-nesting-gives-the-library-message", ["(" * 15000, "X"], stdin=b"ab\n",
         err=ERR + b"Unmatched ( or \\(", code=2, platforms={"dos": None}),
    # Here the library recurses without end while it searches (and its
    # memory grows with the square of the depth): what was written stays
    # written. Under Windows the 32-bit address space runs out first.
    Case("search-stack-overflow", [r"(\b)+(\1{1,3}|(\w\1)\<b|([a-c]?|\B')*\1b\<)* ", "X"],
         stdin=b"x\nab \n", out=b"x\n",
         err=b"Stack overflow in the regular expression library\n", code=2,
         platforms={"win32": {"err": b"Out of memory while searching\n"}, "dos": None}),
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
