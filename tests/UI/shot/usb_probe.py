"""Probe of the USB tab screenshots; the scene is the name of the shot's
folder (usb_none, usb_stick, usb_confirm, usb_download, usb_error,
usb_list, usb_bcdmenu). On the page: the step strip's
first step in blue, the proposed image named in dark text, and the drop-down
with its grey placeholder and a pale, disabled make button without a stick,
or the stick's dark list text and the blue make button with one. The
confirmation: a white box with dark lines (five, the drive's among them)
and its blue confirm button. The download step: the first two steps of the
strip in blue, the resources' row done (green tick, full bar), the image's
bar at about 42 % with its busy sign and its name in blue, and its percent.
The error page: the reason in dark text on its pale box, the blue back
button. The open drop-downs (the drive list, the boot-menu manager's): the
first row's text in dark ink on the selected entry's pale blue; in the
boot-menu manager's, the second row's text too, on the hovered entry's
paler blue; the drop-down's rounded corners show the window beneath, not
black."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, pixels, placed_pixels, read_ready  # noqa: E402

png = sys.argv[1]
scene = os.path.basename(os.path.dirname(png)).split("_", 1)[-1]
rects = read_ready(png)
failures = []


def area(name):
    return placed_pixels(png, rects, name, failures)


def dark(px):
    return sum(1 for c in px.values() if max(c) < 110)


SELECTED = (0xE1, 0xEC, 0xFB)
HOVERED = (0xEE, 0xF4, 0xFD)

if scene in ("list", "bcdmenu"):
    rows = [("row0", SELECTED, "selected")]
    if scene == "bcdmenu":
        rows.append(("row1", HOVERED, "hovered"))
    for name, ground, what in rows:
        px = area(name)
        if px:
            check(dark(px) > 40, f"{name}'s text drawn ({dark(px)} dark pixels)", failures)
            filled = sum(1 for c in px.values() if near(c, ground, 3))
            check(filled > len(px) // 3, f"{name} on the {what} entry's ground ({filled}/{len(px)})", failures)
    r = rects.get("dropdown")
    if r:
        corners = [pixels(png, x, y, 1, 1)[(0, 0)]
                   for x, y in ((r[0], r[1]), (r[2] - 1, r[1]), (r[0], r[3] - 1), (r[2] - 1, r[3] - 1))]
        check(all(max(c) > 60 for c in corners), f"the drop-down's corners are not black ({corners})", failures)
    else:
        failures.append("dropdown placed")
elif scene == "download":
    BLUE = (0x27, 0x86, 0xDF)
    GREEN = (0x27, 0xAE, 0x60)
    px = area("strip")
    if px:
        blue = sum(1 for c in px.values() if near(c, BLUE, 30))
        check(blue > 60, f"the first two steps in blue ({blue})", failures)
    px = area("file_tick")
    if px:
        green = sum(1 for c in px.values() if near(c, GREEN, 16))
        check(green > len(px) // 2, f"the resources' tick is green ({green}/{len(px)})", failures)
    px = area("file_bar")
    if px:
        blue = sum(1 for c in px.values() if near(c, BLUE, 16))
        check(blue > len(px) * 8 // 10, f"the resources' bar is full ({blue}/{len(px)})", failures)
    r = rects.get("system_bar")
    px = area("system_bar")
    if px:
        w, h = r[2] - r[0], r[3] - r[1]
        row = [px[(x, h // 2)] for x in range(w) if (x, h // 2) in px]
        share = sum(1 for c in row if near(c, BLUE, 16)) / max(1, len(row))
        check(0.30 < share < 0.55, f"the image's bar is filled to about 42 % ({share:.2f})", failures)
    for name, what in (("system_sign", "busy sign"), ("system_name", "image name")):
        px = area(name)
        if px:
            drawn = sum(1 for c in px.values() if near(c, BLUE, 60))
            check(drawn > 4, f"the image's {what} is drawn in blue ({drawn})", failures)
    px = area("system_percent")
    if px:
        drawn = sum(1 for c in px.values() if max(c) < 150)
        check(drawn > 4, f"the image's percent is drawn ({drawn})", failures)
elif scene == "error":
    px = area("box")
    if px:
        pale = sum(1 for c in px.values() if near(c, (0xF7, 0xF7, 0xF7), 6))
        check(pale > len(px) // 2, f"the reason's box is pale grey ({pale}/{len(px)})", failures)
    px = area("text")
    if px:
        check(dark(px) > 40, f"the reason drawn in dark text ({dark(px)})", failures)
    px = area("back")
    if px:
        blue = sum(1 for c in px.values() if near(c, (0x2F, 0x80, 0xED), 14))
        check(blue > len(px) // 3, f"the back button is blue ({blue}/{len(px)})", failures)
elif scene == "confirm":
    px = area("box")
    if px:
        white = sum(1 for c in px.values() if min(c) > 245)
        check(white > len(px) // 2, f"the box is white ({white}/{len(px)})", failures)
    px = area("text")
    if px:
        check(dark(px) > 400, f"its lines drawn ({dark(px)} dark pixels)", failures)
        r = rects["text"]
        rows = {y for (x, y), c in px.items() if max(c) < 110}
        # Lines of text, separated by rows without ink.
        bands, last = 0, None
        for y in sorted(rows):
            if last is None or y > last + 1:
                bands += 1
            last = y
        check(bands >= 4, f"four lines of text and more ({bands})", failures)
    px = area("confirm")
    if px:
        blue = sum(1 for c in px.values() if near(c, (0x2F, 0x80, 0xED), 14))
        check(blue > len(px) // 3, f"the confirm button is blue ({blue}/{len(px)})", failures)
else:
    px = area("strip")
    if px:
        blue = sum(1 for c in px.values() if near(c, (0x27, 0x86, 0xDF), 30))
        check(blue > 30, f"the first step in blue ({blue})", failures)
    px = area("image")
    if px:
        check(dark(px) > 60, f"the proposed image named ({dark(px)})", failures)
    combo, make = area("combo"), area("make")
    if combo:
        grey = sum(1 for c in combo.values() if 130 < max(c) < 190 and max(c) - min(c) < 12)
        if scene == "none":
            check(grey > 40, f"the placeholder in grey ({grey})", failures)
        else:
            check(dark(combo) > 60, f"the stick's list text ({dark(combo)})", failures)
    if make:
        want = (0xB8, 0xCF, 0xF0) if scene == "none" else (0x2F, 0x80, 0xED)
        filled = sum(1 for c in make.values() if near(c, want, 14))
        check(filled > len(make) // 3,
              f"the make button {'disabled' if scene == 'none' else 'enabled'} ({filled}/{len(make)})", failures)
sys.exit(1 if failures else 0)
