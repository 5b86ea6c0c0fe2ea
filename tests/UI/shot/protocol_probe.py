"""Probe of the reinstall confirmation screenshot: the dialog checks of
tests/uikit/shot/dialog_probe.py, both tips drawn with their red warnings
inside the white panel, and the agreement check box drawn as a box at its
picture's own size at the left, vertically centred, with its text after it
and nothing under the text (unticked here; protocol_ticked_probe.py runs
the same checks on the ticked box)."""
import os
import runpy
import sys

here = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(here, "..", "..", "kit", "shot"))
from probe import check, pixels, read_ready  # noqa: E402


def is_blue(c):
    return c[2] > 180 and c[0] < 130


def is_white(c):
    return min(c) > 235


def check_box(png, rects, ticked, failures):
    chk, box = rects.get("check"), rects.get("box")
    if not chk or not box:
        failures.append("check box placed")
        return
    w, h = box[2] - box[0], box[3] - box[1]
    check(12 <= w <= 24 and w == h, f"check picture at its own square size ({w} x {h})", failures)
    check(abs(box[0] - chk[0]) <= 2, f"check picture at the left of the box ({box[0]} vs {chk[0]})", failures)
    check(abs((box[1] + box[3]) - (chk[1] + chk[3])) <= 1, "check picture centred vertically", failures)
    px = pixels(png, box[0], box[1], w, h)
    blue = sum(1 for c in px.values() if is_blue(c))
    white = sum(1 for c in px.values() if is_white(c))
    dark = sum(1 for c in px.values() if max(c) < 120)
    check(dark == 0, f"no text inside the check picture ({dark} dark pixels)", failures)
    if ticked:
        check(blue > len(px) // 2, f"ticked box is blue ({blue} of {len(px)})", failures)
        inner = pixels(png, box[0] + 3, box[1] + 3, w - 6, h - 6)
        tick = sum(1 for c in inner.values() if is_white(c))
        check(tick >= 6, f"white tick inside the ticked box ({tick} pixels)", failures)
    else:
        check(blue == 0, f"unticked box has no blue ({blue} pixels)", failures)
        edge = [px[(0, y)] for y in range(2, h - 2)]
        grey = sum(1 for c in edge if 150 < min(c) and max(c) < 225)
        check(grey >= len(edge) - 2, f"unticked box has a grey border ({grey} of {len(edge)})", failures)
        inner = pixels(png, box[0] + 2, box[1] + 2, w - 4, h - 4)
        iwhite = sum(1 for c in inner.values() if is_white(c))
        check(iwhite > len(inner) * 3 // 4, f"unticked box is white inside ({iwhite} of {len(inner)})", failures)
    # The text after the picture, on the dialog's white: no stretched skin
    # under it (a frame above and below it, or a blue fill).
    left, right = box[2] + 2, chk[2]
    if right - left < 20:
        failures.append(f"room for the text after the picture ({right - left} px)")
        return
    text = pixels(png, left, chk[1], right - left, chk[3] - chk[1])
    tdark = sum(1 for c in text.values() if max(c) < 120)
    tblue = sum(1 for c in text.values() if is_blue(c))
    check(tdark > 40, f"text drawn after the picture ({tdark} dark pixels)", failures)
    check(tblue == 0, f"no blue under the text ({tblue} pixels)", failures)
    rows = [text[(x, y)] for x in range(right - left) for y in (0, chk[3] - chk[1] - 1)]
    rwhite = sum(1 for c in rows if is_white(c))
    check(rwhite == len(rows), f"nothing drawn above and below the text ({len(rows) - rwhite} pixels)", failures)


def main(ticked):
    failures = []
    try:
        runpy.run_path(os.path.join(here, "..", "..", "uikit", "shot", "dialog_probe.py"), run_name="__main__")
    except SystemExit as e:
        if e.code:
            failures.append("dialog checks")

    png = sys.argv[1]
    rects = read_ready(png)
    body = rects["body"]
    for tip in ("notebook", "bitlocker"):
        r = rects.get(tip)
        if not r or r[2] <= r[0] or r[3] <= r[1]:
            failures.append(f"{tip} tip shown")
            continue
        check(body[1] <= r[1] and r[3] <= body[3], f"{tip} tip inside the panel", failures)
        px = pixels(sys.argv[1], r[0], r[1], r[2] - r[0], r[3] - r[1])
        red = sum(1 for c in px.values() if c[0] > 200 and c[1] < 120 and c[2] < 120)
        check(red > 40, f"{tip} tip has red text ({red})", failures)
    check_box(png, rects, ticked, failures)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(ticked=False)
