#!/usr/bin/env python3
"""What a Wine process holds, by kind: its resident memory from /proc/PID/smaps.

usage: bench-memory.py PID [PROGRAM-FOLDER]

Prints "kind kB" lines: the process's own executable and each DLL of
PROGRAM-FOLDER (the stand-ins), Wine's Windows DLLs, Wine's Unix side, other
host libraries, fonts, code-page and locale tables, window surfaces (X shared
memory), the Unix heap and the rest of the anonymous memory (the Windows
heaps, stacks, bitmaps and every other private allocation), and the total.
"""
import os
import re
import sys


def kind(name, folder):
    if not name:
        return "anonymous (Windows heaps, stacks, bitmaps, other private memory)"
    if name == "[heap]":
        return "Unix heap (malloc of Wine's Unix side and host libraries)"
    if name.startswith("["):
        return "anonymous (Windows heaps, stacks, bitmaps, other private memory)"
    if name.startswith("/SYSV"):
        return "window surfaces (X shared memory)"
    base = os.path.basename(name)
    lower = base.lower()
    if folder and os.path.dirname(os.path.abspath(name)) == folder:
        return "program folder: " + base
    if "/x86_64-windows/" in name or "/drive_c/windows/" in name and lower.endswith((".dll", ".exe", ".drv", ".sys")):
        return "Wine's Windows DLLs"
    if "/x86_64-unix/" in name or base.startswith("wine"):
        return "Wine's Unix side"
    if lower.endswith((".ttf", ".ttc", ".otf", ".fon")):
        return "fonts"
    if lower.endswith(".nls") or "locale" in name:
        return "code-page and locale tables"
    if ".so" in base:
        return "other host libraries"
    if lower.endswith((".exe", ".dll")):
        return "program: " + base
    return "other files"


def main(argv):
    pid = argv[1]
    folder = os.path.abspath(argv[2]) if len(argv) > 2 else None
    totals = {}
    current = None
    with open("/proc/%s/smaps" % pid) as smaps:
        for line in smaps:
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                parts = line.split(None, 5)
                current = kind(parts[5].strip() if len(parts) > 5 else "", folder)
            elif line.startswith("Rss:") and current:
                totals[current] = totals.get(current, 0) + int(line.split()[1])
    for name, kb in sorted(totals.items(), key=lambda item: -item[1]):
        print("%s\t%d" % (name, kb))
    print("total\t%d" % sum(totals.values()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
