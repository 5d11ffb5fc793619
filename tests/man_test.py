#!/usr/bin/env python3
"""Checks the manual page: groff reads it without a warning, and every
message the program can write is described in it.

Usage: man_test.py PATH_TO_vesk.1|PATH_TO_vesk-fmt.1|PATH_TO_vesk-lsp.1
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from run import Tally  # noqa: E402

MESSAGES = [
    "Usage: vesk [file]",
    "open ", "read ", "no such file or directory", "is a directory",
    "write standard output: ", "read standard input: ", "line too long", "out of memory",
    "cannot allocate memory",
    "ScanError [", "] Error: Unexpected character ", "Unterminated string",
    'parseNumber: parsing "', '": invalid syntax', '": value out of range',
    "ParseError [", "Expect expression", "Expect ';' after expression.",
    "Expect ')' after expression", "expect identifier for variable",
    "Invalid assignment target.", "Expression nested too deeply",
    "RuntimeError [", "] Error: ", "Operands must be numbers: ",
    "Operands must be numbers or strings: ", "value must be a number.",
    "Undefined variable '", "> ", "YYYY/MM/DD", "HH:MM:SS",
]

# The formatter's own messages; those of the scripts' errors are vesk's.
FORMATTER_MESSAGES = [
    "Usage: vesk-fmt", "vesk-fmt: open ", "vesk-fmt: read ", "vesk-fmt: write standard output: ",
    "resolve ", "create ", "write ", "change the mode of", "replace ",
    "vesk-fmt: unknown option", "vesk-fmt: out of memory", "<stdin>", "ParseError [",
]

# The server's own messages.
SERVER_MESSAGES = [
    "Usage: vesk-lsp [--stdio]", "vesk-lsp: out of memory",
    "the run stopped here: its strings would take more than 256 MiB", "Content-Length",
]


def plain(source):
    """The page's text with font changes and the common escapes undone."""
    lines = []
    for line in source.split("\n"):
        m = re.match(r"\.(B|I|BI|IB|RB|BR|IR|RI)\s+(.*)", line)
        if m:
            words = [a or b for a, b in re.findall(r'"([^"]*)"|(\S+)', m.group(2))]
            # .B and .I set their words apart; the alternating forms join them.
            line = (" " if m.group(1) in ("B", "I") else "").join(words)
        lines.append(line)
    text = "\n".join(lines)
    text = text.replace("\\(dq", '"').replace("\\(aq", "'").replace("\\-", "-")
    return text.replace("\\&", "").replace("\\e", "\\")


def main():
    path = sys.argv[1]
    tally = Tally()
    proc = subprocess.run(["groff", "-man", "-ww", "-z", path], capture_output=True, text=True)
    lint = [] if proc.returncode == 0 and not proc.stderr else [
        "groff: " + (proc.stderr.strip() or f"status {proc.returncode}")]
    tally.record("groff reads the page without a warning", lint)
    with open(path, encoding="utf-8") as f:
        text = plain(f.read())
    name = os.path.basename(path)
    messages = FORMATTER_MESSAGES if name.startswith("vesk-fmt") else \
        SERVER_MESSAGES if name.startswith("vesk-lsp") else MESSAGES
    tally.record("every message is in the manual",
                 [f"not in the manual: {m!r}" for m in messages if m not in text])
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
