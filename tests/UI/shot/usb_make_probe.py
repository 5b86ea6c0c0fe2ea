"""Probe of the USB make page's screenshots. Making: the status line in dark
text and the percent in the page's blue. Finish: the green icon, the dark
title and the blue button."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, placed_pixels, read_ready  # noqa: E402

png = sys.argv[1]
rects = read_ready(png)
failures = []


def area(name):
    return placed_pixels(png, rects, name, failures)


if "status" in rects:
    px = area("status")
    if px:
        dark = sum(1 for c in px.values() if max(c) < 100)
        check(dark > 40, f"status text drawn ({dark})", failures)
    px = area("percent")
    if px:
        blue = sum(1 for c in px.values() if near(c, (0x27, 0x86, 0xDF), 40))
        check(blue > 8, f"percent drawn in blue ({blue})", failures)
else:
    px = area("icon")
    if px:
        green = sum(1 for c in px.values() if near(c, (0x27, 0xAE, 0x60), 12))
        check(green > len(px) // 2, f"finish icon green ({green}/{len(px)})", failures)
    px = area("title")
    if px:
        dark = sum(1 for c in px.values() if max(c) < 100)
        check(dark > 30, f"title drawn ({dark})", failures)
    px = area("button")
    if px:
        blue = sum(1 for c in px.values() if near(c, (0x27, 0x86, 0xDF), 30))
        check(blue > len(px) // 3, f"button drawn ({blue}/{len(px)})", failures)
sys.exit(1 if failures else 0)
