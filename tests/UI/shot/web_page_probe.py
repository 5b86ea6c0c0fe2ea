"""Probe of the web dialog screenshots (see WebPageShot.cpp), by the mode
the rectangles of the ready file tell:

  page   the user centre shows the demo fixture's page: the dialog has the
         page's size (wider than the 160-px loading box) and the page's
         title and text are drawn, dark on white
  error  the failure view covers the loading view: where the loading text
         lies beneath it all is white, and "联系客服" is drawn in blue
  loading  the loading view while the page's reply is held back: the
         animation draws its blue spinner, wholly above the text "加载中...",
         which is drawn too
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, placed_pixels, read_ready  # noqa: E402

png = sys.argv[1]
rects = read_ready(png)
mode = "page" if "page" in rects else "loading" if "animation" in rects else "error"
failures = []


def area(name):
    return placed_pixels(png, rects, name, failures)


dialog = rects.get("dialog", (0, 0, 0, 0))
if mode == "page":
    check(dialog[2] - dialog[0] > 400, f"the dialog has the page's width ({dialog[2] - dialog[0]})", failures)
    px = area("page")
    if px:
        white = sum(1 for c in px.values() if min(c) > 235)
        dark = sum(1 for c in px.values() if max(c) < 110)
        check(white > len(px) // 2, f"the page is white ({white}/{len(px)})", failures)
        check(dark > 80, f"the page's title and text are drawn ({dark} dark pixels)", failures)
elif mode == "loading":
    text = rects.get("loading_text", (0, 0, 0, 0))
    px = area("animation")
    if px:
        left, top = rects["animation"][:2]
        blue = [(x, y) for (x, y), c in px.items() if c[2] > 180 and c[0] < 150 and c[2] - c[0] > 60]
        check(len(blue) > 60, f"the spinner is drawn in blue ({len(blue)} pixels)", failures)
        if blue:
            lowest = max(y for _, y in blue) + top
            check(lowest < text[1], f"the spinner lies above the text (its foot at {lowest}, the text at {text[1]})",
                  failures)
    px = area("loading_text")
    if px:
        dark = sum(1 for c in px.values() if max(c) < 170)
        check(dark > 15, f"\"加载中...\" is drawn ({dark} dark pixels)", failures)
else:
    px = area("loading_text")
    if px:
        marks = sum(1 for c in px.values() if min(c) < 225)
        check(marks == 0, f"nothing of the loading text shows through the error view ({marks} marks)", failures)
    px = area("customer")
    if px:
        blue = sum(1 for c in px.values() if c[2] > 180 and c[0] < 120)
        check(blue > 10, f"\"联系客服\" is drawn in blue ({blue})", failures)
sys.exit(1 if failures else 0)
