"""Probe of the boot-key table screenshot. The dialog is larger than the
main window under it, so no mask shows; the checks look at the first
column of the page shown: dark maker names, blue key texts and the tinted
lines between white ones, and at the dark title."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, pixels, read_ready  # noqa: E402

png = sys.argv[1]
rects = read_ready(png)

failures = []
r = rects["text"]
px = pixels(png, r[0], r[1], r[2] - r[0], min(r[3] - r[1], 170))
dark = sum(1 for c in px.values() if max(c) < 120)
blue = sum(1 for c in px.values() if c[2] > 180 and c[0] < 120)
tinted = sum(1 for c in px.values() if abs(c[0] - 243) <= 3 and abs(c[1] - 247) <= 3 and abs(c[2] - 253) <= 3)
white = sum(1 for c in px.values() if min(c) >= 253)
check(dark > 80, f"maker names drawn ({dark} dark pixels)", failures)
check(blue > 40, f"key texts drawn in blue ({blue})", failures)
check(tinted > 1000 and white > 1000, f"lines alternate white and tinted ({white}, {tinted})", failures)
t = rects["title"]
title = pixels(png, t[0], t[1], t[2] - t[0], t[3] - t[1])
check(sum(1 for c in title.values() if max(c) < 120) > 20, "title drawn", failures)
sys.exit(1 if failures else 0)
