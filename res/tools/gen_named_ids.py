#!/usr/bin/env python3
"""Generates the named-ID table and the control-name array from the layouts.

Rows: "_name_start" (65535) first, then every distinct control name of the
layouts and of the control-name list, sorted by ordinal comparison. A name
whose element carries a numeric "id" (or whose list line gives "= N") keeps
that id; every other name gets the next id from 65536 on, in table order.

Names inside style, theme-style, skin and value tables of a layout are class
or skin names, not control names, and are left out.

Usage: gen_named_ids.py --rc UiResources.rc --names control_names.txt --out DIR
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

START_NAME, START_ID, FIRST_ID = "_name_start", 65535, 65536
NAME_CHARS = 52  # wide characters per row name, the terminating zero included
LAYOUT_TYPES = {"LAYOUT", "LAYOUTGLOBAL"}
# Subtrees whose "name" attributes name classes, skins or values.
NOT_CONTROLS = {"style", "themestyle", "skin", "skins", "objattr", "color", "string", "dim", "class"}
RC_LINE = re.compile(r'^\s*([A-Za-z0-9_]+)\s+([A-Za-z0-9_]+)\s+"([^"]+)"')
RC_INCLUDE = re.compile(r'^\s*#include\s+"([^"]+\.rc)"')
NUMBER = re.compile(r"^\s*[-+]?(0[xX][0-9a-fA-F]+|[0-9]+)\s*$")


class Failure(Exception):
    pass


def layouts_of(rc_path, base=None):
    """The layout files of a resource script and of the scripts it includes."""
    base = base or os.path.dirname(rc_path)
    with open(rc_path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            inc = RC_INCLUDE.match(line)
            if inc:
                yield from layouts_of(os.path.join(base, inc.group(1)), base)
                continue
            m = RC_LINE.match(line)
            if m and m.group(2).upper() in LAYOUT_TYPES:
                yield os.path.join(base, m.group(3)), f"{rc_path}:{number}"


def read_names_list(path):
    names = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            name, _, fixed = (part.strip() for part in line.partition("="))
            if fixed and not NUMBER.match(fixed):
                raise Failure(f"{path}:{number}: id of {name} is no number")
            names[name] = int(fixed, 0) if fixed else None
    return names


def walk(element, found, where):
    if element.tag.lower() in NOT_CONTROLS:
        return
    name = element.get("name")
    if name:
        ident = element.get("id")
        fixed = int(ident.strip(), 0) if ident and NUMBER.match(ident) else None
        found.append((name, fixed, where))
    for child in element:
        walk(child, found, where)


def collect(rc_path, names_path):
    ids = {}  # name -> explicit id or None
    origin = {}

    def add(name, fixed, where):
        if len(name) >= NAME_CHARS:
            raise Failure(f"{where}: name {name} is longer than {NAME_CHARS - 1} characters")
        if name == START_NAME:
            raise Failure(f"{where}: {START_NAME} is reserved")
        old = ids.get(name)
        if fixed is not None and old is not None and old != fixed:
            raise Failure(f"{where}: {name} has id {fixed}, but {origin[name]} gives {old}")
        if name not in ids or fixed is not None:
            ids[name] = fixed if fixed is not None else old
            if fixed is not None or name not in origin:
                origin[name] = where

    for name, fixed in read_names_list(names_path).items():
        add(name, fixed, names_path)
    for path, where in layouts_of(rc_path):
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as e:
            raise Failure(f"{where}: {path}: {e}")
        found = []
        walk(root, found, path)
        for name, fixed, place in found:
            add(name, fixed, place)

    rows = [(START_NAME, START_ID)]
    explicit = {v for v in ids.values() if v is not None}
    next_id = FIRST_ID
    for name in sorted(ids):
        fixed = ids[name]
        if fixed is None:
            while next_id in explicit:
                next_id += 1
            fixed = next_id
            next_id += 1
        rows.append((name, fixed))
    if sorted(r[0] for r in rows) != [r[0] for r in rows]:
        raise Failure(f"a name sorts before {START_NAME}: {rows[1][0]}")
    return rows


def identifier(name):
    ident = re.sub(r"[^A-Za-z0-9_]", "_", name)
    return "_" + ident if ident[0].isdigit() else ident


def cpp_string(text):
    return 'L"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def emit(rows, out_dir):
    idents = [identifier(n) for n, _ in rows]
    if len(set(idents)) != len(idents):
        raise Failure("two control names give the same C++ identifier")
    head = "// Generated from the layouts by res/tools/gen_named_ids.py; do not edit.\n"
    h = [head, "#pragma once\n", "#include <cstdint>\n",
         "// One row of the named-ID table: a control name and its id.",
         "struct NamedIdRow {",
         f"    wchar_t name[{NAME_CHARS}];",
         "    int32_t id;",
         "};\n",
         f"inline constexpr int kNamedIdCount = {len(rows)};\n",
         "// Sorted by ordinal comparison of the names; row 0 is \"_name_start\".",
         "extern const NamedIdRow NamedIdTable[kNamedIdCount];",
         "// ControlNames[i] points at NamedIdTable[i].name.",
         "extern const wchar_t* const ControlNames[kNamedIdCount];\n",
         "// The row of each name in both tables: ControlNames[control_name::btn_close].",
         "namespace control_name {",
         "enum : int {"]
    h += [f"    {ident} = {i}," for i, ident in enumerate(idents)]
    h += ["};", "}  // namespace control_name\n",
          "// The id of each name.",
          "namespace named_id {",
          "enum : int {"]
    h += [f"    {ident} = {rid}," for ident, (_, rid) in zip(idents, rows)]
    h += ["};", "}  // namespace named_id", ""]
    cpp = [head, '#include "NamedIdTable.h"\n',
           "const NamedIdRow NamedIdTable[kNamedIdCount] = {"]
    cpp += [f"    {{{cpp_string(n)}, {rid}}}," for n, rid in rows]
    cpp += ["};\n", "const wchar_t* const ControlNames[kNamedIdCount] = {"]
    cpp += [f"    NamedIdTable[{i}].name," for i in range(len(rows))]
    cpp += ["};", ""]
    os.makedirs(out_dir, exist_ok=True)
    write(os.path.join(out_dir, "NamedIdTable.h"), "\n".join(h))
    write(os.path.join(out_dir, "NamedIdTable.cpp"), "\n".join(cpp))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rc", required=True)
    parser.add_argument("--names", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        emit(collect(args.rc, args.names), args.out)
    except Failure as e:
        sys.stderr.write(f"gen_named_ids: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
