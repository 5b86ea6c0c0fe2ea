"""Probes of the layered-window screenshot (see LayeredShot.cpp).

The white host covers 40..360 x 40..260; the translucent host sits at
80,80 (240x140): a 7-px transparent frame, then #333333 at alpha 0x88, and
an opaque white band with black Chinese text at 100..300 x 100..140.
"""
import sys

from probe import check, near, pixels

png = sys.argv[1]
failures = []
# #333333 at 0x88 over white: 0x33*0x88/255 + 255*(1 - 0x88/255) = 146.
check(near(pixels(png, 150, 200, 1, 1)[(0, 0)], (146, 146, 146)), "mask colour over white", failures)
check(near(pixels(png, 83, 83, 1, 1)[(0, 0)], (255, 255, 255)), "transparent frame shows the white host", failures)
check(not near(pixels(png, 20, 20, 1, 1)[(0, 0)], (255, 255, 255)), "desktop outside the hosts", failures)
band = pixels(png, 100, 100, 200, 40)
dark = sum(1 for c in band.values() if max(c) < 100)
white = sum(1 for c in band.values() if min(c) > 240)
check(dark > 150, f"text drawn in the band ({dark} dark pixels)", failures)
check(white > 3000, f"band is opaque white around the text ({white} white pixels)", failures)
sys.exit(1 if failures else 0)
