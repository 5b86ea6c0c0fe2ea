"""Probes of the layered-window screenshot (see LayeredShot.cpp).

The main window covers 40..360 x 40..260: white under its #333333 mask at
0x88, which gives grey 146. The translucent dialog sits at 80,80 (240x140):
a 7-px transparent frame, then the same mask again (146 * (1 - 0x88/255) +
0x33 * 0x88/255 = 95), an opaque white band with black Chinese text at
100..300 x 100..140 and white Chinese text on the mask at 100..300 x 145..185.
"""
import sys

from probe import check, near, pixels

png = sys.argv[1]
failures = []
check(near(pixels(png, 50, 50, 1, 1)[(0, 0)], (146, 146, 146)), "main window under its mask", failures)
check(near(pixels(png, 83, 83, 1, 1)[(0, 0)], (146, 146, 146)), "transparent frame shows the masked main window",
      failures)
check(near(pixels(png, 150, 200, 1, 1)[(0, 0)], (95, 95, 95)), "dialog mask over the masked main window", failures)
check(not near(pixels(png, 20, 20, 1, 1)[(0, 0)], (146, 146, 146)), "desktop outside the windows", failures)
band = pixels(png, 100, 100, 200, 40)
dark = sum(1 for c in band.values() if max(c) < 100)
white = sum(1 for c in band.values() if min(c) > 240)
check(dark > 150, f"text drawn in the band ({dark} dark pixels)", failures)
check(white > 3000, f"band is opaque white around the text ({white} white pixels)", failures)
line = pixels(png, 100, 145, 200, 40)
light = sum(1 for c in line.values() if min(c) > 200)
check(light > 60, f"white text on the translucent mask ({light} light pixels)", failures)
sys.exit(1 if failures else 0)
