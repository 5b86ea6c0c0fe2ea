#!/usr/bin/env python3
"""Accepts a screenshot that shows the main window: the blue caption row
with the minimise glyph right before the close glyph, the light navigation
column under it, and at the window's foot, under its grey line, the white
bottom bar with its blue links on the left and the blue version text on the
right."""
import subprocess
import sys

CAPTION = (0x27, 0x86, 0xDF)
NAVIGATION = (0xF3, 0xF7, 0xFD)
LINE = (0xE8, 0xE8, 0xE8)
WHITE = (0xFF, 0xFF, 0xFF)


def image(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
    if len(data) < w * h * 3:
        raise ValueError("short image data")
    return w, h, data


def near(c, target, tol=24):
    return all(abs(a - b) <= tol for a, b in zip(c, target))


def main():
    w, h, data = image(sys.argv[1])

    def at(x, y):
        i = (y * w + x) * 3
        return data[i], data[i + 1], data[i + 2]

    # Area counts on every fourth pixel of every fourth row.
    sample = [at(x, y) for y in range(0, h, 4) for x in range(0, w, 4)]
    caption = sum(1 for c in sample if near(c, CAPTION))
    navigation = sum(1 for c in sample if near(c, NAVIGATION, 6))
    print("caption pixels %d, navigation pixels %d" % (caption, navigation))
    # The caption row (1006 x 40) gives about 2500 samples and the
    # navigation column (130 x ~580) about 4700.
    ok = caption > 1200 and navigation > 2000

    # The caption's rows and edges: rows that are caption blue over most of
    # the screen's width at the caption's height.
    rows = [y for y in range(h) if sum(1 for x in range(0, w, 4) if near(at(x, y), CAPTION)) > 200]
    if not rows:
        print("no caption row")
        sys.exit(1)
    top = rows[0]
    xs = [x for x in range(w) if near(at(x, top + 20), CAPTION)]
    left, right = xs[0], xs[-1]
    width = right - left + 1

    # The caption buttons at the right end: the white glyphs of menu,
    # minimise and close follow one another 28 px apart; a maximise cell
    # between minimise and close would add a blank 28 px.
    glyph_columns = [x for x in range(left, right + 1)
                     if any(near(at(x, y), WHITE, 60) for y in range(top, top + 40))]
    runs = []
    for x in glyph_columns:
        if runs and x - runs[-1][1] <= 2:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    gap = runs[-1][0] - runs[-2][1] if len(runs) >= 2 else None
    print("caption glyphs at the right end: %s, gap before the last %s" % (runs[-3:], gap))
    ok = ok and gap is not None and gap < 28

    # The grey line over the bottom bar: the lowest full-width grey row.
    line = None
    for y in range(top + 40, h):
        if sum(1 for x in range(left, right + 1, 2) if near(at(x, y), LINE, 6)) * 2 > width * 0.95:
            line = y
    if line is None or line + 40 >= h:
        print("no bottom line under the caption")
        sys.exit(1)
    band = [(x, y) for y in range(line + 1, line + 41) for x in range(left, right + 1)]
    white = sum(1 for x, y in band if near(at(x, y), WHITE, 6))
    half = left + width // 2
    text_left = sum(1 for x, y in band if x < half and near(at(x, y), CAPTION, 70))
    text_right = sum(1 for x, y in band if x >= half and near(at(x, y), CAPTION, 70))
    print("bottom bar at %d: white %d of %d, link pixels %d left, %d right"
          % (line + 1, white, len(band), text_left, text_right))
    ok = ok and white > len(band) * 0.9 and text_left > 40 and text_right > 40
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
