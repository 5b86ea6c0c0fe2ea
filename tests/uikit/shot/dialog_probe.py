"""Probes of the dialog screenshots (see DialogShot.cpp).

The program writes the rectangles of the main window, the dialog, its
body, its text, its confirming button and its title beside the screenshot
(file "ready"). Over the white main window the mask dims to #333333 at
alpha 0x88 (146 grey); the dialog's body is opaque white with dark Chinese
text, and the confirming button (where there is one) is blue.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, pixels  # noqa: E402

png = sys.argv[1]
rects = {}
with open(os.path.join(os.path.dirname(png), "ready"), encoding="utf-8") as f:
    for line in f:
        parts = line.split()
        if len(parts) == 5:
            rects[parts[0]] = tuple(int(v) for v in parts[1:])

failures = []
main, body, text = rects["main"], rects["body"], rects["text"]


def area(r, inset=0):
    if r[2] - r[0] <= 2 * inset or r[3] - r[1] <= 2 * inset:
        failures.append(f"empty rectangle {r}")
        return {}
    return pixels(png, r[0] + inset, r[1] + inset, r[2] - r[0] - 2 * inset, r[3] - r[1] - 2 * inset)


# The mask, between the main window's edge and the dialog.
gap = pixels(png, main[0] + 30, main[1] + 30, 1, 1)[(0, 0)]
check(near(gap, (146, 146, 146), 10), f"mask dims the main window ({gap})", failures)
# The main window's 7-px rim stays clear (an opaque parent: the mask lies 7 px around it).
rim = pixels(png, main[0] + 2, main[1] + 2, 1, 1)[(0, 0)]
check(near(rim, (146, 146, 146), 10), f"mask reaches the main window's corner ({rim})", failures)
inside = area(body, 3)
white = sum(1 for c in inside.values() if min(c) > 240)
check(inside and white > len(inside) // 2, f"dialog body is opaque white ({white} of {len(inside)})", failures)
words = area(text)
dark = sum(1 for c in words.values() if max(c) < 120)
check(dark > 80, f"Chinese text drawn in the body ({dark} dark pixels)", failures)
# The cache-cleaning box has no button.
if "ok" in rects:
    button = area(rects["ok"], 2)
    blue = sum(1 for c in button.values() if c[2] > 180 and c[0] < 120)
    check(button and blue > len(button) // 3, f"confirming button is blue ({blue} of {len(button)})", failures)
if "title" in rects:
    title = area(rects["title"])
    tdark = sum(1 for c in title.values() if max(c) < 120)
    check(tdark > 20, f"title text drawn ({tdark} dark pixels)", failures)
sys.exit(1 if failures else 0)
