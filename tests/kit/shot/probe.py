"""Pixel probes on a screenshot, through ImageMagick (no imaging module needed)."""
import re
import subprocess
import sys


def pixels(png, x, y, w, h):
    """The RGB pixels of a rectangle, row by row."""
    txt = subprocess.run(
        ["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
        check=True, capture_output=True, text=True).stdout
    out = {}
    for line in txt.splitlines():
        m = re.match(r"(\d+),(\d+):\s*\((\d+),(\d+),(\d+)", line)
        if m:
            px, py, r, g, b = map(int, m.groups())
            out[(px, py)] = (r, g, b)
    return out


def near(c, want, tol=6):
    return all(abs(a - b) <= tol for a, b in zip(c, want))


def check(cond, what, failures):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def placed_pixels(png, rects, name, failures):
    """The pixels of the ready file's rectangle `name`; {} and a failure when
    it is missing or smaller than 4 x 4."""
    r = rects.get(name)
    if not r or r[2] - r[0] < 4 or r[3] - r[1] < 4:
        failures.append(f"{name} placed")
        return {}
    return pixels(png, r[0], r[1], r[2] - r[0], r[3] - r[1])


def read_ready(png):
    """The "name l t r b" rectangles of the ready file beside a screenshot."""
    import os
    rects = {}
    with open(os.path.join(os.path.dirname(png), "ready"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 5:
                rects[parts[0]] = tuple(int(v) for v in parts[1:])
    return rects
