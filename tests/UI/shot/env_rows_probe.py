"""Probe of the environment test page with two rows passed: the green
success icons of rows 1 and 2, row 1's full blue bar and its status text,
row 3's empty bar, and the headline drawn."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, placed_pixels, read_ready  # noqa: E402

png = sys.argv[1]
rects = read_ready(png)
failures = []


def area(name):
    return placed_pixels(png, rects, name, failures)


for name in ("icon1", "icon2"):
    px = area(name)
    if px:
        green = sum(1 for c in px.values() if near(c, (0x27, 0xAE, 0x60), 24))
        white = sum(1 for c in px.values() if min(c) > 235)
        check(green > len(px) // 3, f"{name} green ({green}/{len(px)})", failures)
        check(white > 4, f"{name} has its white tick ({white})", failures)
px = area("progress1")
if px:
    blue = sum(1 for c in px.values() if near(c, (0x27, 0x86, 0xDF), 16))
    check(blue > len(px) // 2, f"row 1's bar full ({blue}/{len(px)})", failures)
px = area("progress3")
if px:
    blue = sum(1 for c in px.values() if near(c, (0x27, 0x86, 0xDF), 16))
    check(blue == 0, f"row 3's bar empty ({blue})", failures)
for name in ("status1", "status3", "tip"):
    px = area(name)
    if px:
        dark = sum(1 for c in px.values() if max(c) < 140)
        check(dark > 10, f"{name} text drawn ({dark})", failures)
sys.exit(1 if failures else 0)
