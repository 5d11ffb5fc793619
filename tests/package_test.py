#!/usr/bin/env python3
"""Makes a package of a build with CPack into a temporary folder and checks
it by unpacking it there, never by installing it: the program runs the
tour as the build's own does, the manual reads, the documents and the
editors' files are in place and work. The Debian package is also checked
by lintian, with no error allowed, and for its fields; the tarball's
program must be static, for systems other than the one that built it.

Usage: package_test.py deb|tgz BUILD_DIR
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from run import Tally  # noqa: E402
import editors_test  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def version_of(build):
    with open(os.path.join(build, "CPackConfig.cmake"), encoding="utf-8") as f:
        return re.search(r'set\(CPACK_PACKAGE_VERSION "([^"]+)"\)', f.read()).group(1)


def make(build, generator, out):
    subprocess.run(["cpack", "-G", generator, "--config", os.path.join(build, "CPackConfig.cmake"),
                    "-B", out], check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def installed(root, version):
    """What an unpacked package under `root` (its usr/ or its top folder)
    holds and does."""
    problems = []
    program = os.path.join(root, "bin", "vesk")
    formatter = os.path.join(root, "bin", "vesk-fmt")
    server = os.path.join(root, "bin", "vesk-lsp")
    page = os.path.join(root, "share", "man", "man1", "vesk.1.gz")
    formatter_page = os.path.join(root, "share", "man", "man1", "vesk-fmt.1.gz")
    server_page = os.path.join(root, "share", "man", "man1", "vesk-lsp.1.gz")
    docs = os.path.join(root, "share", "doc", "vesk")
    wanted = [program, formatter, server, page, formatter_page, server_page,
              os.path.join(docs, "copyright"),
              os.path.join(docs, "changelog.gz"), os.path.join(docs, "examples", "tour.vsk")]
    problems += [f"missing: {os.path.relpath(p, root)}" for p in wanted if not os.path.isfile(p)]
    if problems:
        return problems
    tour = os.path.join(ROOT, "examples", "tour.vsk")
    ran = subprocess.run([program, tour], capture_output=True)
    with open(os.path.join(ROOT, "tests", "e2e", "cases", "examples.case"), "rb") as f:
        expected = re.search(rb"=== the tour\n.*?--- stdout\n(.*?)--- ", f.read(), re.DOTALL)
    if ran.returncode != 0 or (expected and ran.stdout != expected.group(1)):
        problems.append(f"the unpacked vesk ran the tour with status {ran.returncode}: "
                        f"{ran.stdout[:200]!r}")
    formatted = subprocess.run([formatter, "--check", tour], capture_output=True)
    if formatted.returncode != 0 or formatted.stdout or formatted.stderr:
        problems.append(f"the unpacked vesk-fmt --check of the tour: status "
                        f"{formatted.returncode}, {formatted.stdout + formatted.stderr!r}")
    served = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "e2e", "lsp_test.py"),
                             server, "--only", "every capability"], capture_output=True, text=True)
    if served.returncode != 0:
        problems.append(f"the unpacked vesk-lsp: {served.stdout[-1000:]}")
    if shutil.which("man") is None:
        problems.append("man is missing (Debian's man-db package)")
    else:
        for shown_page, name in [(page, "vesk - interpreter"), (formatter_page, "vesk-fmt - lay"),
                                 (server_page, "vesk-lsp - language server")]:
            shown = subprocess.run(["man", "-l", shown_page], capture_output=True, text=True,
                                   env=dict(os.environ, MANPAGER="cat", PAGER="cat",
                                            MANWIDTH="80"))
            if shown.returncode != 0 or name not in shown.stdout or \
                    f"vesk {version}" not in shown.stdout:
                problems.append(f"man -l of the unpacked {os.path.basename(shown_page)}: "
                                f"{shown.stderr.strip()!r}, "
                                f"footer {shown.stdout.strip().splitlines()[-1:]!r}")
    with open(os.path.join(docs, "copyright"), encoding="utf-8") as f:
        if "Permission is hereby granted" not in f.read():
            problems.append("the copyright file holds no licence")
    tally = Tally()
    editors_test.record_all(tally, os.path.join(root, "share", "vim", "vimfiles"),
                            os.path.join(root, "share", "nano", "vesk.nanorc"),
                            os.path.join(root, "share", "vesk", "vesk.tmLanguage.json"))
    if tally.failed:
        problems.append("the unpacked editors' files fail (above)")
    return problems


def deb(build, tmp):
    version = version_of(build)
    make(build, "DEB", tmp)
    found = glob.glob(os.path.join(tmp, f"vesk_{version}_*.deb"))
    if len(found) != 1:
        return [f"no vesk_{version}_<arch>.deb: {os.listdir(tmp)}"]
    package = found[0]
    problems = []
    fields = subprocess.run(["dpkg-deb", "-f", package], capture_output=True, text=True).stdout
    for field, pattern in [("Package", "vesk"), ("Version", re.escape(version)),
                           ("Section", "interpreters"), ("Depends", r".*\blibc6\b.*"),
                           ("Description", ".+")]:
        if not re.search(rf"^{field}: {pattern}$", fields, re.MULTILINE):
            problems.append(f"field {field} is not {pattern!r}:\n{fields}")
    if shutil.which("lintian") is None:
        problems.append("lintian is missing (Debian's lintian package)")
    else:
        linted = subprocess.run(["lintian", "--no-tag-display-limit", package],
                                capture_output=True, text=True)
        errors = [line for line in linted.stdout.splitlines() if line.startswith("E:")]
        if errors or linted.returncode not in (0, 1):
            problems.append("lintian: " + ("\n".join(errors) or linted.stderr.strip()))
        print(linted.stdout, end="")
    root = os.path.join(tmp, "root")
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)
    return problems + installed(os.path.join(root, "usr"), version)


def tgz(build, tmp):
    version = version_of(build)
    make(build, "TGZ", tmp)
    machine = os.uname().machine.lower()
    name = f"vesk-{version}-linux-{machine}"
    package = os.path.join(tmp, name + ".tar.gz")
    if not os.path.isfile(package):
        return [f"no {name}.tar.gz: {os.listdir(tmp)}"]
    with tarfile.open(package) as archive:
        extract_all(archive, tmp)
    root = os.path.join(tmp, name)
    problems = installed(root, version)
    for name in ("vesk", "vesk-fmt", "vesk-lsp"):
        program = os.path.join(root, "bin", name)
        if os.path.isfile(program) and needs_loader(program):
            problems.append(f"the tarball's {name} is not static")
        if os.path.isfile(program) and has_symbols(program):
            problems.append(f"the tarball's {name} is not stripped")
    return problems


def extract_all(archive, where):
    """Unpacks `archive` under `where`, refusing a member that would land
    outside it or is a device. Python's own check of what an archive writes
    (the "data" filter) is missing from some releases of 3.11, Debian 12's
    among them: there each member is looked at here instead."""
    if hasattr(tarfile, "data_filter"):
        archive.extractall(where, filter="data")
        return
    root = os.path.realpath(where)
    for member in archive.getmembers():
        target = os.path.realpath(os.path.join(root, member.name))
        if member.issym() or member.islnk():
            target = os.path.realpath(os.path.join(os.path.dirname(target), member.linkname))
        if os.path.commonpath([root, target]) != root or member.isdev():
            raise ValueError(f"the archive's {member.name} would land outside {where}")
    archive.extractall(where)


def has_symbols(path):
    """Whether the ELF program at `path` keeps its symbol table."""
    sections = subprocess.run(["readelf", "-S", "-W", path], stdout=subprocess.PIPE, check=True)
    return b".symtab" in sections.stdout


def needs_loader(path):
    """Whether the ELF program at `path` asks for a dynamic loader: whether
    one of its program headers is PT_INTERP."""
    with open(path, "rb") as f:
        data = f.read()
    wide, order = data[4] == 2, "<" if data[5] == 1 else ">"
    offset, size, count = struct.unpack_from(order + ("Q14xHH" if wide else "I10xHH"), data,
                                             0x20 if wide else 0x1C)
    return any(struct.unpack_from(order + "I", data, offset + i * size)[0] == 3
               for i in range(count))


def main():
    kind, build = sys.argv[1], sys.argv[2]
    tally = Tally()
    with tempfile.TemporaryDirectory(prefix="vesk-package-") as tmp:
        if kind == "deb":
            tally.record("the Debian package, unpacked", deb(build, tmp))
        else:
            tally.record("the static tarball, unpacked", tgz(build, tmp))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
