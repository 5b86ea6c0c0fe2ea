#!/usr/bin/env python3
"""Lists the skin names that the program's C++ code asks the UI kit for, as
rows of a C++ table for tests/UI/skins/SkinNamesTest.cpp.

Usage: code_skin_names.py ROOT OUT_FILE SOURCE...
  ROOT      the source tree, for the places the rows name
  SOURCE    the product's .cpp and .h files

A string literal of the code is a skin name when
  - it reads like one: it begins with "skin_", "gs_" or "gif_";
  - it is the value of a skin attribute in XML that the code writes
    (skin="...", bkgndskin="...": any attribute whose name ends in "skin");
  - it stands among the values of SetAttribute(L"...skin", ...), of the
    initialisation of a name with "skin" in it (skin = ..., kCheckSkin[] =
    ...) or of the arguments of a call whose name holds "Skin".
A literal that the code joins to something else with + is a part of a name
made at run time: the first part ("skin_icon_system_image_" + category) is a
prefix, a later one (skin + "_disable") a suffix. The test needs the names
that the code makes from them enumerated by the code itself.

Each row: {L"text", L"kind", L"file:line"}, kind "name", "prefix" or
"suffix".
"""
import os
import re
import sys

LITERAL = re.compile(r'(?:\bL|\bu8)?"((?:[^"\\\n]|\\.)*)"')
NAME_LIKE = re.compile(r"^[A-Za-z_][A-Za-z0-9_.]*$")
SKIN_LIKE = re.compile(r"^(skin_|gs_|gif_)[A-Za-z0-9_.]*$")
XML_SKIN = re.compile(r'\b([A-Za-z]*skin)="([^"]+)"', re.IGNORECASE)
SET_SKIN = re.compile(r'SetAttribute\(\s*L?"([A-Za-z]*skin)"\s*,', re.IGNORECASE)
SKIN_INIT = re.compile(r"\b\w*[sS]kin\w*\s*(?:\[\s*\])?\s*=(?!=)")
SKIN_CALL = re.compile(r"\b\w*Skin\w*\s*\(")
SKIN_JOIN_AFTER = re.compile(r"\b\w*[sS]kin\w*\s*\+\s*$")
SKIN_JOIN_BEFORE = re.compile(r"^\s*\+\s*\w*[sS]kin\w*\b")


def strip_comments(text):
    """Blanks // and /* */ comments outside literals, keeping the lines."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def unescape(body):
    return re.sub(r"\\(.)", lambda m: m.group(1), body)


def closing(text, at, opening="(", close=")"):
    """The index just past the bracket that closes the one before `at`."""
    depth = 1
    for m in re.finditer(r'"(?:[^"\\\n]|\\.)*"|[()]', text[at:]):
        tok = m.group(0)
        if tok == opening:
            depth += 1
        elif tok == close:
            depth -= 1
            if depth == 0:
                return at + m.end()
    return len(text)


def kind_of(text, start, end):
    before = text[:start].rstrip()
    after = text[end:].lstrip()
    # A literal that another one continues ("a" "b") is left as it reads.
    if after.startswith("+"):
        return "prefix"
    if before.endswith("+"):
        return "suffix"
    return "name"


def scan(path, root):
    text = strip_comments(open(path, encoding="utf-8", errors="replace").read())
    literals = [(m.start(), m.end(), unescape(m.group(1))) for m in LITERAL.finditer(text)]
    found = {}

    def add(pos, name, kind):
        line = text.count("\n", 0, pos) + 1
        found.setdefault((name, kind), f"{os.path.relpath(path, root)}:{line}")

    def names_in(lo, hi):
        for start, end, body in literals:
            if lo <= start and end <= hi and NAME_LIKE.match(body) and not body.lower().endswith("skin"):
                add(start, body, kind_of(text, start, end))

    for start, end, body in literals:
        if SKIN_LIKE.match(body):
            add(start, body, kind_of(text, start, end))
        for m in XML_SKIN.finditer(body):
            add(start, m.group(2), "name")
        if NAME_LIKE.match(body) and (SKIN_JOIN_AFTER.search(text[max(0, start - 80):start])
                                      or SKIN_JOIN_BEFORE.match(text[end:end + 80])):
            add(start, body, kind_of(text, start, end))
    for m in SET_SKIN.finditer(text):
        names_in(m.end(), closing(text, m.end()))
    for m in SKIN_INIT.finditer(text):
        end = text.find(";", m.end())
        names_in(m.end(), len(text) if end < 0 else end)
    for m in SKIN_CALL.finditer(text):
        if "SetAttribute" in m.group(0):
            continue
        names_in(m.end(), closing(text, m.end()))
    return found


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    root, out = argv[1], argv[2]
    rows = {}
    for path in sorted(argv[3:]):
        for key, where in scan(path, root).items():
            rows.setdefault(key, where)
    lines = ["// Made by tests/UI/skins/code_skin_names.py from the program's sources.\n"]
    for (name, kind), where in sorted(rows.items()):
        lines.append(f'{{L"{name}", L"{kind}", L"{where}"}},\n')
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.writelines(lines)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
