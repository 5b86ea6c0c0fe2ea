"""Probe of the success dialog screenshot (see SuccessShot.cpp): the two
recommendation images drawn in their light blue, the blue button, the
title text, and the main window dimmed by the mask around the dialog."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, pixels, read_ready  # noqa: E402

png = sys.argv[1]
rects = read_ready(png)
failures = []


def area(r, inset=0):
    if r[2] - r[0] <= 2 * inset or r[3] - r[1] <= 2 * inset:
        failures.append(f"empty rectangle {r}")
        return {}
    return pixels(png, r[0] + inset, r[1] + inset, r[2] - r[0] - 2 * inset, r[3] - r[1] - 2 * inset)


def middle(r, w=80, h=60):
    """A patch in the middle of a large rectangle (the probe stays quick)."""
    x, y = (r[0] + r[2] - w) // 2, (r[1] + r[3] - h) // 2
    return pixels(png, x, y, w, h) if r[2] - r[0] > w and r[3] - r[1] > h else {}


# The two recommendations' colours (global skin "img_success_ad1" and "2").
for name, colour in (("ad1", (0xE4, 0xEE, 0xFB)), ("ad2", (0xFD, 0xF0, 0xE4))):
    image = middle(rects[name])
    light = sum(1 for c in image.values() if near(c, colour, 10))
    check(image and light > len(image) * 0.9, f"{name} recommendation drawn ({light} of {len(image)})", failures)
button = area(rects["ok"], 3)
blue = sum(1 for c in button.values() if c[2] > 180 and c[0] < 120)
check(button and blue > len(button) // 3, f"the button is blue ({blue} of {len(button)})", failures)
title = area(rects["title"])
dark = sum(1 for c in title.values() if max(c) < 120)
check(dark > 20, f"title text drawn ({dark} dark pixels)", failures)
main, dialog = rects["main"], rects["dialog"]
if main[1] + 3 < dialog[1]:
    above = pixels(png, (dialog[0] + dialog[2]) // 2, main[1] + 2, 1, 1)[(0, 0)]
    check(max(above) < 200, f"the main window is dimmed above the dialog ({above})", failures)
sys.exit(1 if failures else 0)
