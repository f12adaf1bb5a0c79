#!/usr/bin/env python3
"""Checks the packages that `cpack -G DEB` and `cpack -G ZIP` made in a
build folder, and the source archive that the build wrote beside the zip:
what each holds, the Debian control fields, that the programs and texts
in them are the ones the build made, and that lintian finds no error and
no warning in the Debian package.

Usage: check_packages.py BUILD_FOLDER
"""
import gzip
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

DEB_FILES = {
    "./usr/bin/trovane",
    "./usr/share/man/man1/trovane.1.gz",
    "./usr/share/doc/trovane/copyright",
    "./usr/share/doc/trovane/changelog.gz",
}
ZIP_FILES = {
    "trovane/" + name
    for name in ("trovane.exe", "trovane.txt", "readme.txt", "license.txt",
                 "thirdpty.txt", "lgpl21.txt", "changes.txt", "regexfix.dif")
}
EIGHT_THREE = re.compile(r"[a-z0-9_-]{1,8}(\.[a-z0-9_-]{1,3})?")
# What code pages 437 and 1252 show alike: printable ASCII, tabs, page breaks.
NOT_PLAIN = re.compile(rb"[^\t\f\r\n -~]")
COLUMNS = 79
# Kept as they are: the license as its authors wrote it, whose address
# line is 82 columns, and the patch of the regex module, whose lines are
# its source lines.
VERBATIM = {"trovane/lgpl21.txt", "trovane/regexfix.dif"}

problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def cache_value(build, name):
    cache = (build / "CMakeCache.txt").read_text()
    return re.search(r"^%s:[A-Z]+=(.*)$" % re.escape(name), cache, re.M).group(1)


def project_version(build):
    return cache_value(build, "CMAKE_PROJECT_VERSION")


def one_package(build, pattern):
    found = sorted(build.glob(pattern))
    if len(found) != 1:
        sys.exit(f"check_packages: expected one {pattern} in {build}, found {len(found)}")
    return found[0]


def gzip_as_debian(data):
    """Whether data is gzip -9n output: no name, no time, best compression."""
    flags, mtime, xfl = data[3], int.from_bytes(data[4:8], "little"), data[8]
    return data[:3] == b"\x1f\x8b\x08" and flags & 0x08 == 0 and mtime == 0 and xfl == 2


def check_lintian(deb):
    """lintian as a Debian maintainer runs it: no error, no warning."""
    run = subprocess.run(["lintian", "--pedantic", "-I", "--tag-display-limit", "0", str(deb)],
                         capture_output=True, text=True)
    tags = [line for line in run.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
    for line in tags:
        check(not line.startswith(("E:", "W:")), "deb: lintian: " + line)
    print("check_packages: lintian: %s" % ("; ".join(tags) if tags else "no tags"))


def check_deb(build, version):
    deb = one_package(build, "trovane_*.deb")
    field = lambda name: subprocess.run(["dpkg-deb", "-f", str(deb), name], check=True,
                                        capture_output=True, text=True).stdout.strip()
    check(field("Package") == "trovane", "deb: Package is not trovane")
    check(field("Version") == version, f"deb: Version {field('Version')!r}, project {version}")
    for name in ("Maintainer", "Description", "Section", "Architecture"):
        check(field(name) != "", f"deb: no {name}")
    check(re.fullmatch(r"[^<>]+ <[^<>@ ]+@[^<>@ ]+>", field("Maintainer")),
          f"deb: Maintainer {field('Maintainer')!r} is no Name <address>")
    check(re.search(r"\blibc6\b", field("Depends")), f"deb: Depends {field('Depends')!r} lacks libc6")

    listing = subprocess.run(["dpkg-deb", "-c", str(deb)], check=True, capture_output=True,
                             text=True).stdout.splitlines()
    files = {line.split()[-1] for line in listing if not line.startswith("d")}
    check(files == DEB_FILES, f"deb: holds {sorted(files)}, expected {sorted(DEB_FILES)}")

    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        subprocess.run(["dpkg-deb", "-x", str(deb), tmp], check=True)
        program = root / "usr/bin/trovane"
        run = subprocess.run([str(program), "([0-9]+)-([0-9]+)", r"\2-\1"], input=b"10-20\n",
                             capture_output=True)
        check(run.returncode == 0 and run.stdout == b"20-10\n",
              f"deb: usr/bin/trovane gave {run.stdout!r}, exit {run.returncode}")
        run = subprocess.run([str(program), "--version"], capture_output=True)
        check(run.stdout == f"trovane {version}\n".encode(),
              f"deb: usr/bin/trovane --version gave {run.stdout!r}")
        page_gz = (root / "usr/share/man/man1/trovane.1.gz").read_bytes()
        page = gzip.decompress(page_gz)
        check(f'"trovane {version}"'.encode() in page.split(b"\n", 1)[0],
              "deb: the man page's header does not carry the version")
        log_gz = (root / "usr/share/doc/trovane/changelog.gz").read_bytes()
        for name, data in (("man page", page_gz), ("changelog.gz", log_gz)):
            check(gzip_as_debian(data), f"deb: {name} is not compressed as gzip -9n compresses")
        log = gzip.decompress(log_gz).decode()
        check(log.startswith(f"trovane ({version}) unstable; urgency=medium\n")
              and f"\n -- {field('Maintainer')}  " in log,
              "deb: changelog.gz does not begin with this version by the package's maintainer")
        notice = (root / "usr/share/doc/trovane/copyright").read_text()
        check(notice.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
              and "License: Expat" in notice and "the trovane authors" in notice,
              "deb: copyright is not the MIT license in Debian's format")
        check("License: LGPL-2.1+" in notice and "build/gnulib/" in notice
              and "/usr/share/common-licenses/LGPL-2.1" in notice,
              "deb: copyright does not give the LGPL of the modified regex module")
    check_lintian(deb)


def check_zip(build, version):
    archive = one_package(build, f"trovane-{version}-windows-dos.zip")
    with zipfile.ZipFile(archive) as z:
        files = {name for name in z.namelist() if not name.endswith("/")}
        check(files == ZIP_FILES, f"zip: holds {sorted(files)}, expected {sorted(ZIP_FILES)}")
        for name in files:
            for part in name.split("/"):
                check(EIGHT_THREE.fullmatch(part), f"zip: {name} is no 8.3 name")
        if files != ZIP_FILES:
            return
        read = lambda name: z.read("trovane/" + name)
        check(read("trovane.exe") == (build / "trovane.exe").read_bytes(),
              "zip: trovane.exe is not the joined program of the build")
        # Once in the DOS program and once in the Windows image.
        check(read("trovane.exe").count(version.encode()) >= 2,
              "zip: trovane.exe does not carry the version in both its programs")
        for name in ZIP_FILES - {"trovane/trovane.exe"}:
            check_text(name, z.read(name))
        manual = read("trovane.txt")
        check(re.search(rb"[\x08\x1b]", manual) is None, "zip: trovane.txt holds overstrikes or escapes")
        check(b"EXIT STATUS" in manual and b"SEE ALSO" in manual, "zip: trovane.txt is not the man page")
        notices = read("thirdpty.txt")
        check(b"LGPL-2.1-or-later" in notices, "zip: thirdpty.txt lacks the LGPL notice")
        check(b"winpthreads" in notices and b"Lockless Inc." in notices,
              "zip: thirdpty.txt lacks the notices of winpthreads")
        check(read("regexfix.dif").replace(b"\r\n", b"\n") ==
              (pathlib.Path(__file__).parent.parent / "build/gnulib/regex-mends.patch").read_bytes(),
              "zip: regexfix.dif is not the patch the regex module is built with")
        check(b"GNU LESSER GENERAL PUBLIC LICENSE" in read("lgpl21.txt"), "zip: lgpl21.txt is no LGPL")
        check(b"MIT License" in read("license.txt"), "zip: license.txt is not the MIT license")
        readme = read("readme.txt")
        check(readme.startswith(b"trovane %s for Windows and DOS\r\n" % version.encode()),
              "zip: readme.txt is not the readme for the zip's users")
        check(source_name(version).encode() + b".tar.gz" in readme,
              "zip: readme.txt does not name the source archive")


def check_text(name, text):
    """A text of the zip: plain ASCII, every line ended by CR LF, and at
    most COLUMNS wide."""
    check(text.endswith(b"\r\n") and text.count(b"\n") == text.count(b"\r\n") ==
          text.count(b"\r"), f"zip: {name} does not end each of its lines with CR LF")
    bad = NOT_PLAIN.search(text)
    if bad:
        check(False, f"zip: {name} holds {bad.group(0)!r} at byte {bad.start()}, not plain ASCII")
    if name in VERBATIM:
        return
    for number, line in enumerate(text.split(b"\r\n"), 1):
        width = len(line.expandtabs(8))
        check(width <= COLUMNS, f"zip: line {number} of {name} is {width} columns wide")


def source_name(version):
    return f"trovane-{version}-source"


def tracked_files(source):
    """The files that git tracks in the source tree, or None without git."""
    if not shutil.which("git") or not (source / ".git").exists():
        return None
    out = subprocess.run(["git", "-C", str(source), "ls-files", "-z"], check=True,
                         capture_output=True).stdout
    return {name.decode() for name in out.split(b"\0") if name}


def gnulib_files_read(build, gnulib):
    """The files of gnulib that the compilers of the cross builds read, by
    their dependency files: paths inside the gnulib folder."""
    found = set()
    for part in ("win32", "dos"):
        for dep in (build / part).rglob("*.d"):
            for word in dep.read_text(errors="replace").replace("\\\n", " ").split():
                if word.startswith(gnulib + "/"):
                    found.add(word[len(gnulib) + 1:])
    return found


def check_source(build, version):
    """The source archive beside the zip: the project's files as the build
    read them, and every file of gnulib that the programs were built from."""
    archive = build / (source_name(version) + ".tar.gz")
    if not archive.exists():
        check(False, f"source: no {archive.name} in {build}")
        return
    top = source_name(version) + "/"
    with tarfile.open(archive) as t:
        members = {m.name: t.extractfile(m).read() for m in t.getmembers() if m.isfile()}
    check(all(name.startswith(top) for name in members), f"source: not all in {top}")
    held = {name[len(top):]: data for name, data in members.items() if name.startswith(top)}

    gnulib = cache_value(build, "TROVANE_GNULIB_DIR")
    needed = gnulib_files_read(build, gnulib)
    check(needed, f"source: no dependency files name {gnulib} (cross builds not built?)")
    for name in sorted(needed):
        data = held.get("gnulib/lib/" + name)
        check(data == pathlib.Path(gnulib, name).read_bytes(),
              f"source: gnulib/lib/{name} is " + ("missing" if data is None else "another file"))
    check(b"GNU LESSER GENERAL PUBLIC LICENSE" in held.get("gnulib/doc/COPYING.LESSERv2", b""),
          "source: gnulib/doc/COPYING.LESSERv2 is no LGPL")

    source = pathlib.Path(cache_value(build, "CMAKE_HOME_DIRECTORY"))
    tracked = tracked_files(source)
    if tracked is None:
        print(f"check_packages: {source} is no git checkout: the project's files are not compared")
        return
    for name in sorted(tracked):
        data = held.get(name)
        check(data is not None and data == (source / name).read_bytes(),
              f"source: {name} is " + ("missing" if data is None else "not the tree's"))
    extra = sorted(n for n in held if n not in tracked and not n.startswith("gnulib/"))
    check(not extra, f"source: holds files git does not track: {extra[:8]}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1])
    version = project_version(build)
    check_deb(build, version)
    check_zip(build, version)
    check_source(build, version)
    for problem in problems:
        print("check_packages:", problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"check_packages: trovane {version}: the Debian package, the zip and the source "
          "archive hold what they should")


if __name__ == "__main__":
    main()
