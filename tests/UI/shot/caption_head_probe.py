"""Probe of the signed-in caption's head image (see WebPageShot.cpp, modes
head and avatar): the head image is 30 x 30 left of the sign, drawn round
(its corners show the caption's blue) and filling its square (the disc
reaches its sides), and it shows
  head    (no "picture" rectangle) the placeholder: its grey-blue disc with
          the white figure
  avatar  (a "picture" rectangle) the test's picture, orange with a white
          band, and nothing of the placeholder
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, placed_pixels, read_ready  # noqa: E402

CAPTION = (0x27, 0x86, 0xDF)
GROUND = (0xDF, 0xE6, 0xEF)

png = sys.argv[1]
rects = read_ready(png)
failures = []
head = rects.get("head", (0, 0, 0, 0))
sign = rects.get("sign", (0, 0, 0, 0))
w, h = head[2] - head[0], head[3] - head[1]
check((w, h) == (30, 30), f"the head image is 30 x 30 ({w} x {h})", failures)
check(head[2] <= sign[0] and head[1] < sign[3] and sign[1] < head[3], "the head image lies left of the sign", failures)

px = placed_pixels(png, rects, "head", failures)
if px and (w, h) == (30, 30):
    for corner in ((0, 0), (29, 0), (0, 29), (29, 29), (1, 1), (28, 28)):
        check(near(px[corner], CAPTION, 12), f"the corner {corner} shows the caption's blue {px[corner]}", failures)
    if "picture" in rects:
        def orange(c):
            return c[0] > 200 and 80 < c[1] < 160 and c[2] < 90
        count = sum(1 for c in px.values() if orange(c))
        check(count > 400, f"the picture is drawn ({count} orange pixels)", failures)
        band = sum(1 for (x, y), c in px.items() if 12 <= y <= 17 and min(c) > 225)
        check(band > 40, f"the picture's white band crosses it ({band} pixels)", failures)
        # A pixel inside each side, off the band and the disc's rim (where the
        # placeholder beneath shows through the picture's smoothed edge).
        for at in ((2, 11), (27, 19), (11, 2), (19, 27)):
            check(orange(px[at]), f"the picture reaches the square's side at {at} {px[at]}", failures)
        left = sum(1 for c in px.values() if near(c, GROUND, 6))
        check(left < 10, f"nothing of the placeholder shows ({left} pixels)", failures)
    else:
        ground = sum(1 for c in px.values() if near(c, GROUND, 6))
        figure = sum(1 for c in px.values() if min(c) > 245)
        check(ground > 250, f"the placeholder's disc is drawn ({ground} pixels)", failures)
        check(figure > 80, f"the placeholder's figure is drawn ({figure} white pixels)", failures)
        for at in ((2, 10), (27, 10), (15, 1)):
            check(not near(px[at], CAPTION, 40), f"the disc reaches the square's side at {at} {px[at]}", failures)
sys.exit(1 if failures else 0)
