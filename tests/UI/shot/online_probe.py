"""Probe of the online tab's screenshots (see OnlineShot.cpp), by the view
named in the ready file's folder: the selection page with its dark image
name, the blue renew button and status icon and the GPT warning; the
chooser with its selected tile framed in blue and ticked, a grey not-supported tile
with its note, the family button and the blue OK; the restart page with its
two buttons and the image name in blue."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, placed_pixels, read_ready  # noqa: E402

png = sys.argv[1]
view = os.path.basename(os.path.dirname(png)).replace("online_", "")
rects = read_ready(png)
failures = []
BLUE = (0x27, 0x86, 0xDF)


def area(name):
    return placed_pixels(png, rects, name, failures)


def count(px, test):
    return sum(1 for c in px.values() if test(c))


def dark(c):
    return max(c) < 110


if view in ("select", "restart"):
    px = area("status_icon")
    check(px and count(px, lambda c: near(c, BLUE, 16)) > len(px) // 3, "the current step's icon is blue", failures)
if view == "select":
    px = area("image")
    check(px and count(px, dark) > 30, "the proposed image is named", failures)
    px = area("renew")
    check(px and count(px, lambda c: near(c, BLUE, 16)) > len(px) // 2, "the renew button is enabled (blue)", failures)
    px = area("gpt_tip")
    check(px and count(px, lambda c: near(c, (0xF5, 0xA6, 0x23), 40)) > 20, "the GPT warning is shown", failures)
elif view == "chooser":
    px = area("selected")
    check(px and count(px, lambda c: near(c, BLUE, 24)) > 100, "the selected tile is framed in blue", failures)
    check(px and count(px, dark) > 30, "the selected tile has its texts", failures)
    px = area("check")
    check(px and count(px, lambda c: near(c, (0x2F, 0x80, 0xED), 24)) > len(px) // 3, "the selected tile is ticked",
          failures)
    px = area("icon")
    check(px and count(px, lambda c: near(c, (0x00, 0x78, 0xD7), 30)) > 200, "the win10 icon is drawn", failures)
    px = area("unsupported_mark")
    check(px and count(px, lambda c: near(c, (0x99, 0x99, 0x99), 40)) > 20, "the not-supported note is shown", failures)
    px = area("unsupported")
    check(px and count(px, lambda c: near(c, BLUE, 24)) < 20, "the unsupported tile is not selected", failures)
    px = area("category")
    check(px and count(px, lambda c: near(c, BLUE, 16)) > len(px) // 3, "the win10 button is checked", failures)
    px = area("confirm")
    check(px and count(px, lambda c: near(c, BLUE, 16)) > len(px) // 2, "the OK button is blue", failures)
elif view == "restart":
    px = area("restart")
    check(px and count(px, lambda c: near(c, BLUE, 16)) > len(px) // 2, "the restart button is blue", failures)
    px = area("later")
    check(px and count(px, lambda c: min(c) > 235) > len(px) // 3, "the later button is white", failures)
    px = area("image")
    check(px and count(px, lambda c: near(c, BLUE, 40)) > 20, "the image is named in blue", failures)
else:
    failures.append(f"unknown view {view}")
sys.exit(1 if failures else 0)
