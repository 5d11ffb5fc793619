#!/usr/bin/env python3
"""Checks the editors' highlighting in editors/: that regenerating it
(tools/gen_editor_files.py) changes nothing; that the TextMate grammar is
valid JSON whose scopes cover every reserved word, operator and
punctuation, every form of number, a string across lines and a comment,
and every token of the examples; that vim detects a .vsk file and its
syntax file gives each of those tokens its group; and that nano loads its
syntax file without an error.

Usage: editors_test.py [--vim DIR] [--nano FILE] [--textmate FILE]
The default is the files in editors/, which are then also checked to be
what the generator makes; given files, as a package installs them, are
checked for what they do alone.
"""
import argparse
import json
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from run import Tally  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_editor_files  # noqa: E402

DEADLINE = 30  # only a hang takes this long


def sample():
    """A script with every reserved word, operator and punctuation, the
    forms of number, a string across lines holding "//", a comment holding
    a quote, and a name; and each token's place (line, column from 1) with
    what it is: a class of word, "operator", "punctuation", "number",
    "string", "comment" or "name"."""
    words, spellings = gen_editor_files.vocabulary()
    symbols = list(spellings.values())
    pieces = [(word, gen_editor_files.WORD_CLASSES.get(word, "keyword")) for word in words]
    pieces += [(s, "punctuation" if s in "(){},.;" else "operator") for s in symbols]
    pieces += [("12", "number"), ("12.5", "number"), ("007", "number"), ("name_1", "name")]
    lines, places = [], []
    for text, kind in pieces:
        places.append((len(lines) + 1, 1, text, kind))
        lines.append(text)
    first = len(lines) + 1
    lines += ['"a string // across', 'lines"']
    places += [(first, 1, '"a string', "string"), (first, 11, "//", "string"),
               (first + 1, 1, 'lines"', "string")]
    lines.append('// a comment with a " in it')
    places += [(len(lines), 1, "//", "comment"), (len(lines), 21, '"', "comment")]
    return "\n".join(lines) + "\n", places


def regenerated(editors):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "gen_editor_files.py"), tmp],
                       check=True, stdout=subprocess.DEVNULL)
        problems = []
        for name in gen_editor_files.files():
            with open(os.path.join(tmp, name), "rb") as made, \
                    open(os.path.join(editors, name), "rb") as kept:
                if made.read() != kept.read():
                    problems.append(f"{name} differs from what {gen_editor_files.GENERATOR} makes")
        return problems


def textmate_scopes(grammar, text):
    """The scope of each character of `text` by the grammar's top-level
    patterns, a line at a time as TextMate reads: at each place the pattern
    that matches first, the earliest in the list on a tie; a begin/end
    pattern runs across lines to its end. None where no pattern matches."""
    patterns = [(p["name"], re.compile(p.get("match") or p["begin"]),
                 re.compile(p["end"]) if "end" in p else None) for p in grammar["patterns"]]
    scopes = [None] * len(text)
    open_end, open_name = None, None
    offset = 0
    for line in text.split("\n"):
        at = 0
        while at <= len(line):
            if open_end is not None:
                m = open_end.search(line, at)
                end = m.end() if m else len(line)
                scopes[offset + at:offset + end] = [open_name] * (end - at)
                at = end
                if m:
                    open_end = None
                    continue
                break
            best = None
            for name, start, end_rx in patterns:
                m = start.search(line, at)
                if m and m.end() > m.start() and (best is None or m.start() < best[0].start()):
                    best = (m, name, end_rx)
            if best is None:
                break
            m, name, end_rx = best
            scopes[offset + m.start():offset + m.end()] = [name] * (m.end() - m.start())
            at = m.end()
            if end_rx is not None:
                open_end, open_name = end_rx, name
        offset += len(line) + 1
    return scopes


TEXTMATE = {
    "keyword": "keyword.control.vesk", "boolean": "constant.language.boolean.vesk",
    "constant": "constant.language.nil.vesk", "variable": "variable.language.vesk",
    "declaration": "storage.type.vesk", "logical": "keyword.operator.logical.vesk",
    "operator": "keyword.operator.vesk", "punctuation": "punctuation.vesk",
    "number": "constant.numeric.vesk", "string": "string.quoted.double.vesk",
    "comment": "comment.line.double-slash.vesk", "name": "variable.other.vesk",
}


def textmate(path):
    with open(path, encoding="utf-8") as f:
        grammar = json.load(f)
    problems = []
    if grammar.get("scopeName") != "source.vesk" or "vsk" not in grammar.get("fileTypes", []):
        problems.append("the grammar does not name source.vesk and .vsk files")
    text, places = sample()
    scopes = textmate_scopes(grammar, text)
    starts = [0] + [i + 1 for i, c in enumerate(text) if c == "\n"]
    for line, column, token, kind in places:
        at = starts[line - 1] + column - 1
        got = {scopes[i] for i in range(at, at + len(token)) if text[i] != " "}
        if got != {TEXTMATE[kind]}:
            problems.append(f"{token!r} ({kind}): scopes {sorted(map(str, got))}")
    # Every token of the examples has a scope.
    examples = os.path.join(ROOT, "examples")
    for name in sorted(os.listdir(examples)):
        with open(os.path.join(examples, name), encoding="utf-8") as f:
            text = f.read()
        scopes = textmate_scopes(grammar, text)
        bare = [i for i, c in enumerate(text) if not c.isspace() and scopes[i] is None]
        if bare:
            problems.append(f"{name}: no scope for {text[bare[0]:bare[0] + 20]!r}")
    return problems


VIM = {
    "keyword": "veskKeyword", "boolean": "veskBoolean", "constant": "veskConstant",
    "variable": "veskVariable", "declaration": "veskDeclaration", "logical": "veskLogical",
    "operator": "veskOperator", "punctuation": "veskOperator", "number": "veskNumber",
    "string": "veskString", "comment": "veskComment", "name": "",
}


def vim(runtime):
    if shutil.which("vim") is None:
        return ["vim is missing (Debian's vim package)"]
    text, places = sample()
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "sample.vsk")
        with open(script, "w", encoding="utf-8") as f:
            f.write(text)
        report = os.path.join(tmp, "report")
        check = os.path.join(tmp, "check.vim")
        with open(check, "w", encoding="utf-8") as f:
            f.write("let s:out = [&filetype, v:errmsg]\n")
            for line, column, token, _ in places:
                f.write(f'call add(s:out, synIDattr(synID({line}, {column}, 1), "name"))\n')
            f.write(f"call writefile(s:out, '{report}')\n")
        env = dict(os.environ, HOME=tmp)
        subprocess.run(["vim", "-es", "-N", "-u", "NONE", "-i", "NONE",
                        "--cmd", f"set runtimepath^={runtime}",
                        "-c", "filetype on", "-c", "syntax on", "-c", f"edit {script}",
                        "-c", f"source {check}", "-c", "qa!"],
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=DEADLINE)
        if not os.path.exists(report):
            return ["vim wrote no report"]
        with open(report, encoding="utf-8") as f:
            got = f.read().split("\n")
    problems = []
    if got[0] != "vesk":
        problems.append(f"a .vsk file's filetype is {got[0]!r}")
    if got[1]:
        problems.append(f"vim reported: {got[1]}")
    for (line, column, token, kind), group in zip(places, got[2:]):
        if group != VIM[kind]:
            problems.append(f"{token!r} ({kind}): group {group!r}, expected {VIM[kind]!r}")
    return problems


def nano(nanorc):
    """nano shows its own first screen of a .vsk file, and no error of the
    syntax file, which it reports on the status line as it starts."""
    if shutil.which("nano") is None:
        return ["nano is missing (Debian's nano package)"]
    with tempfile.TemporaryDirectory() as tmp:
        rc = os.path.join(tmp, "nanorc")
        with open(rc, "w") as f:
            f.write(f'include "{nanorc}"\n')
        script = os.path.join(tmp, "sample.vsk")
        with open(script, "w") as f:
            f.write(sample()[0])
        master, slave = pty.openpty()
        env = dict(os.environ, HOME=tmp, TERM="xterm")
        proc = subprocess.Popen(["nano", "--rcfile", rc, "-Y",
                                 "vesk", script], stdin=slave, stdout=slave, stderr=slave,
                                env=env, start_new_session=True)
        os.close(slave)
        shown = b""
        deadline = time.monotonic() + DEADLINE
        # Its help lines at the foot of the screen come last.
        while b"Exit" not in shown and time.monotonic() < deadline:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    shown += os.read(master, 65536)
                except OSError:
                    break
        # Errors of the syntax file go to the status line just after it.
        os.write(master, b"\x18")
        while proc.poll() is None and time.monotonic() < deadline:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    shown += os.read(master, 65536)
                except OSError:
                    break
        # Its terminal may close a moment before it ends.
        try:
            proc.wait(timeout=max(deadline - time.monotonic(), 0))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return ["nano did not end at Ctrl-X"]
        os.close(master)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b" ", shown).decode(errors="replace")
    if "Exit" not in text:
        return [f"nano showed no screen: {text[-300:]!r}"]
    if re.search(r"Mistakes in|Error in", text):
        return [f"nano reported an error: {text[:500]!r}"]
    return []


def record_all(tally, runtime, nanorc, grammar):
    """Records the checks of the files that do the highlighting: vim's
    `runtime` folder (with syntax/ and ftdetect/), nano's file and the
    TextMate grammar."""
    tally.record("the TextMate grammar covers every token", textmate(grammar))
    tally.record("vim detects .vsk files and highlights every token", vim(runtime))
    tally.record("nano loads its syntax file without an error", nano(nanorc))


def main():
    editors = os.path.join(ROOT, "editors")
    p = argparse.ArgumentParser()
    p.add_argument("--vim", help="a vim runtime folder with syntax/vesk.vim and ftdetect/vesk.vim")
    p.add_argument("--nano", help="nano's syntax file")
    p.add_argument("--textmate", help="the TextMate grammar")
    o = p.parse_args()
    tally = Tally()
    if not (o.vim or o.nano or o.textmate):
        tally.record("regenerating the editors' files changes nothing", regenerated(editors))
    record_all(tally, o.vim or os.path.join(editors, "vim"),
               o.nano or os.path.join(editors, "nano", "vesk.nanorc"),
               o.textmate or os.path.join(editors, "textmate", "vesk.tmLanguage.json"))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
