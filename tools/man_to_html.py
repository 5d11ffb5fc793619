#!/usr/bin/env python3
"""Writes the manual (doc/vesk.1, configured) as a web page of its own, for
the playground: the man(7) macros the manual uses, as HTML.

Usage: man_to_html.py MANUAL OUT_HTML
"""
import html
import re
import sys

# The escapes the manual uses, and the fonts.
ESCAPES = {r"\-": "-", r"\(dq": '"', r"\(aq": "'", r"\(em": "\u2014", r"\e": "\\", r"\&": "",
           r"\ ": "\u00a0"}
FONTS = {"B": "strong", "I": "em"}


def inline(text):
    """The text of a line, escaped for HTML, with its escapes and font
    changes (\\fB, \\fI, \\fR) as markup."""
    out, open_tag = [], None
    for part in re.split(r"(\\f[BIRP]|\\\(..|\\.)", text):
        if part.startswith("\\f"):
            if open_tag:
                out.append(f"</{open_tag}>")
                open_tag = None
            if part[2] in FONTS:
                open_tag = FONTS[part[2]]
                out.append(f"<{open_tag}>")
        elif part.startswith("\\"):
            out.append(html.escape(ESCAPES.get(part, part[1:])))
        else:
            out.append(html.escape(part))
    if open_tag:
        out.append(f"</{open_tag}>")
    return "".join(out)


def arguments(rest):
    """A macro's arguments: words, or "quoted words"."""
    return [a[1:-1] if a.startswith('"') else a for a in re.findall(r'"[^"]*"|\S+', rest)]


def alternating(fonts, rest):
    """.BR, .IB and the like: the arguments in the two fonts by turns, with
    no space between them."""
    out = []
    for i, word in enumerate(arguments(rest)):
        font = FONTS.get(fonts[i % 2])
        out.append(f"<{font}>{inline(word)}</{font}>" if font else inline(word))
    return "".join(out)


def convert(lines):
    title, body = "vesk(1)", []
    state = {"block": None, "term": False}  # the open <p>, <dl> or <pre>

    def close():
        if state["block"] == "p":
            body.append("</p>")
        elif state["block"] == "dd":
            body.append("</dd></dl>")
        state["block"] = None

    def text(markup):
        if state["term"]:
            body.append(f"<dt>{markup}</dt><dd>")
            state["term"] = False
            return
        if state["block"] is None:
            body.append("<p>")
            state["block"] = "p"
        body.append(markup)

    def font(macro, rest):
        """The markup of a font macro, or None for any other."""
        if macro in FONTS:
            return f"<{FONTS[macro]}>{inline(' '.join(arguments(rest)))}</{FONTS[macro]}>"
        if len(macro) == 2 and set(macro) <= set("BIR"):
            return alternating(macro, rest)
        return None

    preformatted = False
    for line in lines:
        line = line.rstrip("\n")
        if preformatted and not line.startswith((".EE", ".fi")):
            macro, _, rest = line[1:].partition(" ")
            markup = font(macro, rest) if line.startswith(".") else None
            body.append((markup if markup is not None else inline(line)) + "\n")
            continue
        if not line.startswith("."):
            text(inline(line))
            continue
        macro, _, rest = line[1:].partition(" ")
        if macro == "TH":
            name, section = arguments(rest)[:2]
            title = f"{name.lower()}({section})"
        elif macro == "SH":
            close()
            body.append(f"<h2>{inline(rest.strip(chr(34)))}</h2>")
        elif macro == "SS":
            close()
            body.append(f"<h3>{inline(rest.strip(chr(34)))}</h3>")
        elif macro == "PP":
            close()
        elif macro == "TP":
            if state["block"] == "dd":
                body.append("</dd>")
            else:
                close()
                body.append("<dl>")
                state["block"] = "dd"
            state["term"] = True
        elif macro == "TQ":
            # Another term for the same definition.
            body[-1] = body[-1].removesuffix("<dd>")
            state["term"] = True
        elif font(macro, rest) is not None:
            text(font(macro, rest))
        elif macro in ("EX", "nf"):
            close()
            body.append("<pre>")
            preformatted = True
        elif macro in ("EE", "fi"):
            body.append("</pre>")
            preformatted = False
        elif macro in ("RS", "RE"):
            pass  # the indentation of examples, which the page's style gives
        else:
            raise SystemExit(f"man_to_html.py: no rule for the macro .{macro}")
    close()
    return title, "\n".join(body).replace("<dd>\n", "<dd>")


def main():
    manual, out = sys.argv[1:3]
    with open(manual, encoding="utf-8") as f:
        title, body = convert(f.readlines())
    with open(out, "w", encoding="utf-8") as f:
        f.write(f"""<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; object-src 'none'; base-uri 'none'">
<title>{title}: the Vesk reference</title>
<link rel="stylesheet" href="reference.css">
<link rel="icon" href="favicon.svg" type="image/svg+xml">
<script src="reference.js"></script>
</head>
<body>
<main>
<p><a href="./">Back to the playground</a></p>
<h1>{title}</h1>
{body}
</main>
</body>
</html>
""")


if __name__ == "__main__":
    main()
