#!/usr/bin/env python3
"""Speaks the Language Server Protocol to vesk-lsp and checks every answer:
the lifecycle, diagnostics as vesk logs them at their places (in UTF-16 and
in UTF-8), the run's runtime error, print results and values, each
capability, text sync whole and in pieces, cancellation, a large document,
and a table of malformed messages, after each of which the server goes on.

A read waits for the message it needs; a deadline of 60 s is there only to
end a hang.

Usage: lsp_test.py PATH_TO_vesk-lsp [--only NAME]
"""
import json
import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import Tally  # noqa: E402

DEADLINE = 60
URI = "file:///work/a.vsk"


class Hang(Exception):
    pass


class Client:
    def __init__(self, server):
        self.proc = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""
        self.next_id = 0
        self.notifications = []

    def raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def frame(self, message):
        body = json.dumps(message).encode() if not isinstance(message, bytes) else message
        return b"Content-Length: %d\r\n\r\n" % len(body) + body

    def send(self, message):
        self.raw(self.frame(message))

    def notify(self, method, params=None):
        self.send({"jsonrpc": "2.0", "method": method, "params": params or {}})

    def ask(self, method, params=None):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params or {}})
        return self.next_id

    def read(self):
        """The next message, or None at the end of the output."""
        end = time.monotonic() + DEADLINE
        while True:
            head_end = self.buffer.find(b"\r\n\r\n")
            if head_end >= 0:
                length = int(self.buffer[:head_end].split(b":")[1])
                if len(self.buffer) >= head_end + 4 + length:
                    body = self.buffer[head_end + 4:head_end + 4 + length]
                    self.buffer = self.buffer[head_end + 4 + length:]
                    return json.loads(body)
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise Hang("no message from the server")
            chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
            if not chunk:
                return None
            self.buffer += chunk

    def answer(self, id):
        """The response to request `id`; notifications on the way are kept."""
        while True:
            message = self.read()
            if message is None:
                raise Hang(f"the output ended before the answer to {id}")
            if "method" in message:
                self.notifications.append(message)
            elif message.get("id") == id:
                return message

    def request(self, method, params=None):
        return self.answer(self.ask(method, params))

    def diagnostics(self, version=None):
        """The next diagnostics published (of `version`, if given)."""
        while True:
            for i, note in enumerate(self.notifications):
                if note["method"] == "textDocument/publishDiagnostics" and (
                        version is None or note["params"].get("version") == version):
                    del self.notifications[:i + 1]
                    return note["params"]["diagnostics"]
            message = self.read()
            if message is None:
                raise Hang("the output ended before diagnostics")
            self.notifications.append(message)

    def initialize(self, encodings=None):
        capabilities = {"general": {"positionEncodings": encodings}} if encodings else {}
        answer = self.request("initialize", {"processId": None, "rootUri": None,
                                             "capabilities": capabilities})
        self.notify("initialized")
        return answer

    def open(self, text, version=1, uri=URI):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "vesk", "version": version, "text": text}})

    def close(self):
        self.proc.stdin.close()
        status = self.proc.wait(timeout=DEADLINE)
        self.proc.stdout.close()
        return status


def at(line, character):
    return {"textDocument": {"uri": URI}, "position": {"line": line, "character": character}}


def span(r):
    """A range as (line, character, line, character)."""
    return (r["start"]["line"], r["start"]["character"], r["end"]["line"], r["end"]["character"])


def shown(diagnostics):
    return [(d["message"], span(d["range"]), d["severity"]) for d in diagnostics]


def check(problems, what, got, wanted):
    if got != wanted:
        problems.append(f"{what}: got {got!r}, wanted {wanted!r}")


def lifecycle(server):
    problems = []
    client = Client(server)
    check(problems, "a request before initialize",
          client.request("textDocument/hover", at(0, 0)).get("error", {}).get("code"), -32002)
    client.open("print (;")  # dropped: not initialized
    answer = client.initialize()
    capabilities = answer["result"]["capabilities"]
    for provider in ["hoverProvider", "completionProvider", "definitionProvider",
                     "referencesProvider", "documentHighlightProvider", "documentSymbolProvider",
                     "renameProvider", "documentFormattingProvider", "semanticTokensProvider",
                     "inlayHintProvider"]:
        if provider not in capabilities:
            problems.append(f"no {provider}")
    check(problems, "text sync", capabilities["textDocumentSync"], {"openClose": True, "change": 2})
    check(problems, "the encoding offered by default", capabilities["positionEncoding"], "utf-16")
    check(problems, "the document opened before initialize",
          client.request("textDocument/hover", at(0, 0)).get("error", {}).get("code"), -32602)
    check(problems, "a second initialize",
          client.request("initialize", {"capabilities": {}}).get("error", {}).get("code"), -32600)
    check(problems, "an unknown method",
          client.request("vesk/nothing").get("error", {}).get("code"), -32601)
    client.notify("vesk/nothing")  # ignored
    client.notify("$/setTrace", {"value": "off"})
    check(problems, "shutdown", client.request("shutdown").get("result", 0), None)
    check(problems, "a request after shutdown",
          client.request("textDocument/hover", at(0, 0)).get("error", {}).get("code"), -32600)
    client.notify("exit")
    check(problems, "the status of exit after shutdown", client.close(), 0)

    client = Client(server)
    client.initialize()
    client.notify("exit")
    check(problems, "the status of exit without shutdown", client.close(), 1)
    client = Client(server)
    client.initialize()
    check(problems, "the status at the end of input without shutdown", client.close(), 1)
    # Encodings offered in a value nested a million deep: UTF-16.
    client = Client(server)
    client.raw(client.frame(
        b'{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": '
        b'{"general": {"positionEncodings": [' + DEEP + b', "utf-16"]}}}}'))
    check(problems, "encodings among a value nested a million deep",
          client.answer(1)["result"]["capabilities"]["positionEncoding"], "utf-16")
    client.close()
    # An editor gone: the write fails, and the server ends with status 1.
    client = Client(server)
    client.proc.stdout.close()
    client.ask("initialize", {"capabilities": {}})
    check(problems, "the status when the editor stops reading",
          client.proc.wait(timeout=DEADLINE), 1)
    client.proc.stdin.close()
    return problems


def diagnostics(server):
    problems = []
    client = Client(server)
    client.initialize()
    # Every scan error, at its character; the string left open to the end.
    client.open('print @;\nprint "€😀" + #;\nprint "open\n')
    check(problems, "scan errors, in UTF-16", shown(client.diagnostics()), [
        ("ScanError [1] Error: Unexpected character @", (0, 6, 0, 7), 1),
        ("ScanError [2] Error: Unexpected character #", (1, 14, 1, 15), 1),
        ("ScanError [4] Error: Unterminated string", (2, 6, 3, 0), 1)])
    # Else every parse error, at its token, and at the end for EOF.
    client.open("print (;\nvar 1 = 2;\na + b = c;\nprint 1", version=2)
    check(problems, "parse errors", shown(client.diagnostics(2)), [
        ("ParseError [1][SEMICOLON]: Expect expression", (0, 7, 0, 8), 1),
        ("ParseError [2][NUMBER]: expect identifier for variable", (1, 4, 1, 5), 1),
        ("ParseError [3][EQUAL]: Invalid assignment target.", (2, 6, 2, 7), 1),
        ("ParseError [4][EOF]: Expect ';' after expression.", (3, 7, 3, 7), 1)])
    # A script that parses runs: its first runtime error is on its operator.
    client.open('var a = "x";\nprint 1;\nprint 2 - (1 - a);\nprint a - 1;', version=3)
    check(problems, "the runtime error", shown(client.diagnostics(3)), [
        ("RuntimeError [3][MINUS] Error: Operands must be numbers: 1 - x", (2, 13, 2, 14), 1)])
    client.open("print 1;\nprint nope;", version=4)
    check(problems, "an undefined variable", shown(client.diagnostics(4)), [
        ("RuntimeError [2][IDENTIFIER] Error: Undefined variable 'nope'.", (1, 6, 1, 10), 1)])
    # A run that would take a terabyte stops with a note, and the server
    # lives on.
    doubling = 'var s = "ab";\n' + "s = s + s;\n" * 40 + "print s;\n"
    client.open(doubling, version=5)
    check(problems, "the run past its bound", shown(client.diagnostics(5)), [
        ("the run stopped here: its strings would take more than 256 MiB", (27, 0, 27, 10), 3)])
    check(problems, "the hover after it",
          client.request("textDocument/hover", at(0, 4))["result"]["contents"]["value"][:12],
          'var s = "ab"')
    client.open("print 1;", version=6)
    check(problems, "a clean script", client.diagnostics(6), [])
    client.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
    check(problems, "a closed document", client.diagnostics(), [])
    client.close()

    client = Client(server)
    answer = client.initialize(["utf-8", "utf-16"])
    check(problems, "the encoding asked for", answer["result"]["capabilities"]["positionEncoding"],
          "utf-8")
    client.open('print "€😀" + #;')
    check(problems, "a scan error, in UTF-8", shown(client.diagnostics()),
          [("ScanError [1] Error: Unexpected character #", (0, 18, 0, 19), 1)])
    client.close()
    return problems


def edits(server):
    problems = []
    client = Client(server)
    client.initialize()
    client.open('print "😀";\nprint 1 +;\n')
    client.diagnostics(1)
    # Two changes in one notification, in UTF-16 units.
    client.notify("textDocument/didChange", {
        "textDocument": {"uri": URI, "version": 2},
        "contentChanges": [
            {"range": {"start": {"line": 1, "character": 9}, "end": {"line": 1, "character": 9}},
             "text": " 2"},
            {"range": {"start": {"line": 0, "character": 7}, "end": {"line": 0, "character": 9}},
             "text": "ab"}]})
    check(problems, "after two edits", client.diagnostics(2), [])
    hints = client.request("textDocument/inlayHint", {
        "textDocument": {"uri": URI},
        "range": {"start": {"line": 0, "character": 0}, "end": {"line": 5, "character": 0}}})
    check(problems, "the prints after the edits",
          [(h["label"], h["position"]) for h in hints["result"]],
          [("→ ab", {"line": 0, "character": 11}), ("→ 3", {"line": 1, "character": 12})])
    # The whole text.
    client.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 3},
                                             "contentChanges": [{"text": "print (;"}]})
    check(problems, "after the whole text", len(client.diagnostics(3)), 1)
    # A burst of changes is diagnosed once, at its last version.
    burst = b"".join(client.frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
        "textDocument": {"uri": URI, "version": v},
        "contentChanges": [{"text": f"print {v};"}]}}) for v in range(4, 40))
    client.raw(burst)
    published = []
    while published[-1:] != [39]:
        message = client.read()
        if message is None:
            raise Hang("the output ended before the burst's diagnostics")
        if message.get("method") == "textDocument/publishDiagnostics":
            published.append(message["params"]["version"])
    if len(published) > 5:
        problems.append(f"a burst of 36 changes diagnosed at versions {published}")
    client.close()
    return problems


def capabilities(server):
    problems = []
    client = Client(server)
    client.initialize()
    text = ('// totals\nvar total = 1;\nprint total + 2; // three\nvar name = "a€";\n'
            'total = total * 2;\nprint name;\nvar total = "again";\n')
    client.open(text)
    client.diagnostics(1)

    def result(method, params):
        return client.request("textDocument/" + method, params)["result"]

    hover = result("hover", at(2, 7))
    check(problems, "hover on a name", hover["contents"]["value"],
          'var total = 1;\n\nThe run leaves it again')
    check(problems, "its range", span(hover["range"]), (2, 6, 2, 11))
    check(problems, "hover on a statement", result("hover", at(2, 13))["contents"]["value"],
          "(print (+ total 2))")
    check(problems, "hover in a comment", result("hover", at(0, 4)), None)
    check(problems, "hover on an undeclared name", client.request(
        "textDocument/hover", at(2, 6))["result"]["contents"]["value"].split("\n")[0],
        "var total = 1;")

    labels = [i["label"] for i in result("completion", at(2, 0))]
    check(problems, "completion", labels, ["var", "print", "nil", "true", "false", "total", "name"])
    check(problems, "completion in a string", result("completion", at(3, 13)), [])
    check(problems, "completion in a comment", result("completion", at(0, 9)), [])

    check(problems, "definition of a use", span(result("definition", at(4, 9))["range"]),
          (1, 4, 1, 9))
    check(problems, "definition after a second declaration",
          span(result("definition", at(6, 5))["range"]), (6, 4, 6, 9))
    check(problems, "definition of nothing", result("definition", at(0, 1)), None)
    refs = result("references", {**at(1, 5), "context": {"includeDeclaration": True}})
    check(problems, "references", [span(r["range"])[:2] for r in refs],
          [(1, 4), (2, 6), (4, 0), (4, 8), (6, 4)])
    refs = result("references", {**at(1, 5), "context": {"includeDeclaration": False}})
    check(problems, "references without declarations", [span(r["range"])[:2] for r in refs],
          [(2, 6), (4, 0), (4, 8)])
    highlights = result("documentHighlight", at(4, 0))
    check(problems, "highlights", [(span(h["range"])[:2], h["kind"]) for h in highlights],
          [((1, 4), 3), ((2, 6), 2), ((4, 0), 3), ((4, 8), 2), ((6, 4), 3)])
    check(problems, "prepare rename", span(result("prepareRename", at(5, 7))), (5, 6, 5, 10))
    rename = result("rename", {**at(5, 7), "newName": "label"})
    check(problems, "rename", [span(e["range"]) + (e["newText"],)
                               for e in rename["changes"][URI]],
          [(3, 4, 3, 8, "label"), (5, 6, 5, 10, "label")])
    for bad in ["print", "two words", "1x", "", "a;"]:
        answer = client.request("textDocument/rename", {**at(5, 7), "newName": bad})
        check(problems, f"rename to {bad!r}", answer.get("error", {}).get("code"), -32602)

    symbols = result("documentSymbol", {"textDocument": {"uri": URI}})
    check(problems, "symbols", [(s["name"], s["kind"], span(s["range"]), span(s["selectionRange"]))
                                for s in symbols],
          [("total", 13, (1, 0, 1, 14), (1, 4, 1, 9)), ("name", 13, (3, 0, 3, 16), (3, 4, 3, 8))])

    tokens = result("semanticTokens/full", {"textDocument": {"uri": URI}})["data"]
    absolute, line, character = [], 0, 0
    for i in range(0, len(tokens), 5):
        line += tokens[i]
        character = tokens[i + 1] if tokens[i] else character + tokens[i + 1]
        absolute.append((line, character, tokens[i + 2], tokens[i + 3], tokens[i + 4]))
    check(problems, "semantic tokens of the first lines", absolute[:8], [
        (0, 0, 9, 5, 0), (1, 0, 3, 4, 0), (1, 4, 5, 1, 0), (1, 10, 1, 0, 0), (1, 12, 1, 3, 0),
        (2, 0, 5, 4, 0), (2, 6, 5, 1, 0), (2, 12, 1, 0, 0)])
    ranged = result("semanticTokens/range", {"textDocument": {"uri": URI}, "range": {
        "start": {"line": 3, "character": 0}, "end": {"line": 4, "character": 0}}})["data"]
    check(problems, "semantic tokens of a range", ranged,
          [3, 0, 3, 4, 0, 0, 4, 4, 1, 0, 0, 5, 1, 0, 0, 0, 2, 4, 2, 0])

    client.open("var  a=1;print a+ -2 ;", version=2)
    client.diagnostics(2)
    formatting = result("formatting", {"textDocument": {"uri": URI},
                                       "options": {"tabSize": 4, "insertSpaces": True}})
    check(problems, "formatting", [(span(e["range"]), e["newText"]) for e in formatting],
          [((0, 0, 0, 22), "var a = 1;\nprint a + -2;\n")])
    client.open("print 1 +;", version=3)
    check(problems, "formatting a script with errors",
          result("formatting", {"textDocument": {"uri": URI}, "options": {}}), None)
    client.open("print 1;\n", version=4)
    check(problems, "formatting a formatted script",
          result("formatting", {"textDocument": {"uri": URI}, "options": {}}), [])
    client.close()
    return problems


def framed(body, end=b"\r\n"):
    return b"Content-Length: %d" % len(body) + end + end + body


DEEP = b"[" * 1_000_000 + b"]" * 1_000_000

# Each: the bytes sent, and the error code of the answer, to no id (None:
# no answer at all).
MALFORMED = [
    ("a header without Content-Length", b"Content-Type: x\r\n\r\n{}", -32700),
    ("a Content-Length that is no number", b"Content-Length: ten\r\n\r\n{}", -32700),
    ("a Content-Length over the largest message", b"Content-Length: 999999999999\r\n\r\n",
     -32700),
    ("a header line without a colon", b"Content-Length 2\r\n\r\n{}", -32700),
    ("a header too long", b"X-Padding: " + b"x" * 9000 + b"\r\n\r\n", -32700),
    ("a body that is no JSON", framed(b"{nope"), -32700),
    ("a body of bytes that are no UTF-8", framed(b'{"a": "\xff\xfe"}'), -32700),
    ("a batch", framed(b"[]"), -32600),
    ("a message without jsonrpc", framed(b'{"id": 900, "method": "shutdown"}'), -32600),
    ("a method that is no string", framed(b'{"jsonrpc": "2.0", "id": 2, "method": 3}'), -32600),
    ("an id that is neither number nor string",
     framed(b'{"jsonrpc": "2.0", "id": [1], "method": "shutdown"}'), -32600),
    ("a response to nothing", framed(b'{"jsonrpc": "2.0", "id": 7, "result": 1}'), None),
    # Values nested a million deep, which a recursive copy cannot take.
    ("an id nested a million deep",
     framed(b'{"jsonrpc": "2.0", "id": ' + DEEP + b', "method": "shutdown"}'), -32600),
    ("jsonrpc nested a million deep",
     framed(b'{"jsonrpc": ' + DEEP + b', "id": 3, "method": "shutdown"}'), -32600),
    ("a cancellation of an id nested a million deep",
     framed(b'{"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": ' + DEEP + b'}}'),
     None),

    ("an unknown notification", framed(b'{"jsonrpc": "2.0", "method": "vesk/none"}'), None),
    ("lines ended by newlines alone",
     framed(b'{"jsonrpc": "2.0", "method": "vesk/none"}', b"\n"), None),
    ("another header beside Content-Length",
     b"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n" +
     framed(b'{"jsonrpc": "2.0", "method": "vesk/none"}'), None),
]


def malformed(server):
    problems = []
    client = Client(server)
    client.initialize()
    client.open("print 1;")
    client.diagnostics()
    for name, data, code in MALFORMED:
        client.raw(data)
        asked = client.ask("textDocument/hover", at(0, 1))
        got = []
        while True:
            message = client.read()
            if message is None:
                raise Hang(f"the output ended after {name}")
            if message.get("id") == asked:
                break
            if "error" in message:
                got.append(message["error"]["code"])
        if got != ([] if code is None else [code]):
            problems.append(f"{name}: answered {got}, wanted {code}")
    check(problems, "a request of the wrong shape",
          client.request("textDocument/hover", {"textDocument": {"uri": URI},
                                                "position": "here"}).get("error", {}).get("code"),
          -32602)
    check(problems, "a request of a document not open",
          client.request("textDocument/hover", {"textDocument": {"uri": "file:///no"},
                                                "position": {"line": 0, "character": 0}})
          .get("error", {}).get("code"), -32602)
    # A request and its cancellation in one write.
    client.raw(client.frame({"jsonrpc": "2.0", "id": "slow", "method": "textDocument/hover",
                             "params": at(0, 1)}) +
               client.frame({"jsonrpc": "2.0", "method": "$/cancelRequest",
                             "params": {"id": "slow"}}))
    check(problems, "a cancelled request", client.answer("slow").get("error", {}).get("code"),
          -32800)
    check(problems, "the status after it all", (client.request("shutdown").get("result", 0),
                                                 client.notify("exit"), client.close()),
          (None, None, 0))
    # Cut short: the server ends.
    client = Client(server)
    client.initialize()
    client.raw(b"Content-Length: 100\r\n\r\n{")
    check(problems, "a message cut short by the end of input", client.close(), 1)
    return problems


def large(server):
    """A document of 16 MB opens, is diagnosed and answers."""
    problems = []
    client = Client(server)
    client.initialize()
    line = "var total = 1 + 2 * 3 - 4 / 5; // a line of forty bytes\n"
    text = line * (16_000_000 // len(line)) + "print total + ;\n"
    client.open(text)
    lines = text.count("\n")
    check(problems, "the error at the end of 16 MB", shown(client.diagnostics()),
          [(f"ParseError [{lines}][SEMICOLON]: Expect expression",
            (lines - 1, 14, lines - 1, 15), 1)])
    check(problems, "a hover in it", client.request("textDocument/hover", at(lines - 2, 5))
          ["result"]["contents"]["value"], "var total = 1 + 2 * 3 - 4 / 5;")
    client.request("shutdown")
    client.notify("exit")
    check(problems, "its status", client.close(), 0)
    return problems


def main():
    server = sys.argv[1]
    only = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--only" else None
    tally = Tally()
    for name, case in [("the lifecycle", lifecycle), ("diagnostics", diagnostics),
                       ("text sync", edits), ("every capability", capabilities),
                       ("malformed messages and cancellation", malformed),
                       ("a document of 16 MB", large)]:
        if only is not None and name != only:
            continue
        try:
            tally.record(name, case(server))
        except (Hang, KeyError, TypeError, IndexError, json.JSONDecodeError) as e:
            tally.record(name, [f"{type(e).__name__}: {e}"])
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
