#!/usr/bin/env python3
"""Runs real editors' language server clients against vesk-lsp: neovim's
own (headless) and Emacs's eglot (in batch), each on a script with an
error: the diagnostic at its place, hover, definition, rename, and
formatting once the error is mended. Each editor writes a line per check.

Usage: run.py PATH_TO_vesk-lsp
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
from run import Tally  # noqa: E402

SCRIPT = "var total=1;\nprint total  +2;\nprint (;\n"
CHECKS = ["diagnostic", "hover", "definition", "rename", "diagnostics cleared", "format"]
# Only a hang reaches it: each editor waits for conditions.
DEADLINE = 300


def editors(tmp):
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    return {
        "neovim": (["nvim", "--headless", "--clean", "-n", "-i", "NONE",
                    "-c", "luafile " + os.path.join(HERE, "nvim_test.lua")], "nvim"),
        "eglot": (["emacs", "--batch", "-l", os.path.join(HERE, "eglot_test.el")], "emacs"),
    }, home


def main():
    server = os.path.abspath(sys.argv[1])
    tally = Tally()
    with tempfile.TemporaryDirectory() as tmp:
        commands, home = editors(tmp)
        for name, (command, program) in commands.items():
            if shutil.which(program) is None:
                tally.record(name, [f"{program} is missing (Debian's "
                                    f"{'neovim' if program == 'nvim' else 'elpa-eglot'})"])
                continue
            script = os.path.join(tmp, f"{name}.vsk")
            results = os.path.join(tmp, f"{name}.results")
            with open(script, "w") as f:
                f.write(SCRIPT)
            env = dict(os.environ, VESK_LSP=server, VESK_SCRIPT=script, VESK_RESULTS=results,
                       HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home,
                       XDG_STATE_HOME=home, XDG_CACHE_HOME=home)
            try:
                ran = subprocess.run(command, env=env, cwd=tmp, capture_output=True,
                                     timeout=DEADLINE, stdin=subprocess.DEVNULL)
                output = (ran.stdout + ran.stderr).decode(errors="replace")
            except subprocess.TimeoutExpired:
                output = "the editor hung"
            lines = open(results).read().splitlines() if os.path.exists(results) else []
            problems = [line for line in lines if line.startswith("FAIL")]
            passed = {line[3:] for line in lines if line.startswith("ok ")}
            problems += [f"no result for {check}" for check in CHECKS if check not in passed]
            if lines[-1:] != ["done"]:
                problems.append("the editor did not finish: " + output[-2000:])
            tally.record(name, problems)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
