#!/usr/bin/env python3
"""Checks the VS Code extension that the wasm build packs (VS Code itself
cannot run here): the .vsix holds the manifest, the language's
configuration, the generated grammar, the licence and the client bundled
whole, and the manifest ties them together for `.vsk` files.

Usage: vscode_test.py PATH_TO_vesk-VERSION.vsix
"""
import json
import os
import re
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from run import Tally  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    path = sys.argv[1]
    tally = Tally()
    with zipfile.ZipFile(path) as vsix:
        # vsce's versions differ in the case they give the readme.
        names = {name if not name.lower().endswith("/readme.md") else "extension/readme.md"
                 for name in vsix.namelist()}
        wanted = {"extension.vsixmanifest", "[Content_Types].xml", "extension/package.json",
                  "extension/extension.js", "extension/language-configuration.json",
                  "extension/syntaxes/vesk.tmLanguage.json", "extension/LICENSE.txt",
                  "extension/readme.md"}
        problems = [f"missing: {name}" for name in sorted(wanted - names)]
        problems += [f"not of the extension: {name}" for name in sorted(names - wanted)]
        tally.record("the package's files", problems)
        if problems:
            return tally.finish()

        manifest = json.loads(vsix.read("extension/package.json"))
        with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
            version = re.search(r"project\(vesk VERSION (\S+)", f.read()).group(1)
        problems = []
        expected = {"name": "vesk", "version": version, "license": "MIT", "main": "./extension.js"}
        problems += [f"{key} is {manifest.get(key)!r}, not {value!r}"
                     for key, value in expected.items() if manifest.get(key) != value]
        language = manifest["contributes"]["languages"][0]
        grammar = manifest["contributes"]["grammars"][0]
        if language["id"] != "vesk" or language["extensions"] != [".vsk"]:
            problems.append(f"the language: {language}")
        if (grammar["language"], grammar["scopeName"]) != ("vesk", "source.vesk"):
            problems.append(f"the grammar's entry: {grammar}")
        for entry in (language["configuration"], grammar["path"], manifest["main"]):
            if "extension/" + entry.removeprefix("./") not in names:
                problems.append(f"the manifest names {entry}, which the package lacks")
        if "onLanguage:vesk" not in manifest.get("activationEvents", []):
            problems.append("the extension does not start for Vesk files")
        if not manifest["engines"]["vscode"].startswith("^1."):
            problems.append(f"engines: {manifest['engines']}")
        tally.record("the manifest", problems)

        problems = []
        with open(os.path.join(ROOT, "editors", "textmate", "vesk.tmLanguage.json"), "rb") as f:
            if vsix.read("extension/syntaxes/vesk.tmLanguage.json") != f.read():
                problems.append("the grammar is not the generated one")
        configuration = json.loads(vsix.read("extension/language-configuration.json"))
        if configuration["comments"] != {"lineComment": "//"} or \
                ["(", ")"] not in configuration["brackets"]:
            problems.append(f"the language's configuration: {configuration}")
        client = vsix.read("extension/extension.js").decode()
        # Bundled whole: vscode is the one module it takes from the editor.
        required = set(re.findall(r'require\("([^"]+)"\)', client))
        if required - {"vscode", "child_process", "path", "fs", "os", "net", "crypto", "util",
                       "events", "assert", "url", "stream", "buffer", "string_decoder"} or \
                "vscode" not in required:
            problems.append(f"the client requires {sorted(required)}")
        if "vesk-lsp" not in client or "server.path" not in client:
            problems.append("the client does not start vesk-lsp")
        with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
            if vsix.read("extension/LICENSE.txt") != f.read():
                problems.append("the licence is not the project's")
        tally.record("the files' contents", problems)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
