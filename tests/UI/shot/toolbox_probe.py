"""Probe of the toolbox page screenshot: the three cards in their colours
with white titles, a section heading in black, a tool item on its light
skin with its dark name, and the served logo (pink with a white dot) on the
first card and the first item."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, placed_pixels, read_ready  # noqa: E402

png = sys.argv[1]
rects = read_ready(png)
failures = []


def area(name):
    return placed_pixels(png, rects, name, failures)


for name, colour in (("card0", (0x27, 0x86, 0xDF)), ("card1", (0x27, 0xAE, 0x60)), ("card2", (0xF3, 0x9C, 0x12))):
    px = area(name)
    if not px:
        continue
    filled = sum(1 for c in px.values() if near(c, colour, 12))
    white = sum(1 for c in px.values() if min(c) > 235)
    check(filled > len(px) // 2, f"{name} in its colour ({filled}/{len(px)})", failures)
    check(white > 30, f"{name} has white text ({white})", failures)

px = area("heading")
if px:
    dark = sum(1 for c in px.values() if max(c) < 90)
    check(dark > 20, f"section heading drawn ({dark})", failures)

px = area("item")
if px:
    light = sum(1 for c in px.values() if near(c, (0xF7, 0xF9, 0xFC), 6))
    dark = sum(1 for c in px.values() if max(c) < 90)
    check(light > len(px) // 2, f"item on its skin ({light}/{len(px)})", failures)
    check(dark > 20, f"item name drawn ({dark})", failures)
for name in ("card_logo", "item_logo"):
    px = area(name)
    if not px:
        continue
    pink = sum(1 for c in px.values() if near(c, (0xE9, 0x1E, 0x63), 16))
    white = sum(1 for c in px.values() if min(c) > 235)
    check(pink > len(px) // 2, f"{name} drawn ({pink}/{len(px)})", failures)
    check(white > 4, f"{name} has its white dot ({white})", failures)
sys.exit(1 if failures else 0)
