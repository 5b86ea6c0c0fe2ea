"""Probe of the online download step's screenshot: the resources' row done
(its green tick and its full blue bar), the image's row at 42 % (the blue
part of its bar about that share of its width), its busy sign, the image's
name and its percent drawn."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, pixels, read_ready  # noqa: E402

BLUE = (0x27, 0x86, 0xDF)
GREEN = (0x52, 0xC4, 0x1A)

png = sys.argv[1]
rects = read_ready(png)
failures = []


def area(name):
    r = rects.get(name)
    if not r or r[2] - r[0] < 4 or r[3] - r[1] < 4:
        failures.append(f"{name} placed")
        return {}, 0, 0
    return pixels(png, r[0], r[1], r[2] - r[0], r[3] - r[1]), r[2] - r[0], r[3] - r[1]


px, _, _ = area("file_tick")
if px:
    green = sum(1 for c in px.values() if near(c, GREEN, 16))
    check(green > len(px) // 2, f"the resources' tick is green ({green}/{len(px)})", failures)

px, w, h = area("file_bar")
if px:
    blue = sum(1 for c in px.values() if near(c, BLUE, 16))
    check(blue > len(px) * 8 // 10, f"the resources' bar is full ({blue}/{len(px)})", failures)

px, w, h = area("system_bar")
if px:
    middle = h // 2
    row = [px[(x, middle)] for x in range(w) if (x, middle) in px]
    blue = sum(1 for c in row if near(c, BLUE, 16))
    share = blue / max(1, len(row))
    check(0.30 < share < 0.55, f"the image's bar is filled to about 42 % ({share:.2f})", failures)

for name, what in (("system_sign", "busy sign"), ("system_name", "image name"), ("system_percent", "percent")):
    px, _, _ = area(name)
    if px:
        drawn = sum(1 for c in px.values() if near(c, BLUE, 60))
        check(drawn > 4, f"the image's {what} is drawn in blue ({drawn})", failures)
sys.exit(1 if failures else 0)
