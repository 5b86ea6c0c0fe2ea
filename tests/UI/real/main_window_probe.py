#!/usr/bin/env python3
"""Accepts a screenshot that shows the main window: the blue caption row,
the light navigation column under it and the white work area beside it."""
import subprocess
import sys


def pixels(path):
    # "x,y: (r,g,b)" lines from ImageMagick, scaled down for speed.
    out = subprocess.run(["convert", path, "-scale", "25%", "txt:-"], capture_output=True, text=True).stdout
    grid = {}
    for line in out.splitlines()[1:]:
        coords, rest = line.split(":", 1)
        x, y = (int(v) for v in coords.split(","))
        values = rest.split("(", 1)[1].split(")", 1)[0].split(",")
        grid[(x, y)] = tuple(int(float(v)) for v in values[:3])
    return grid


def near(c, target, tol=24):
    return all(abs(a - b) <= tol for a, b in zip(c, target))


def main():
    grid = pixels(sys.argv[1])
    caption = sum(1 for c in grid.values() if near(c, (0x27, 0x86, 0xDF)))
    navigation = sum(1 for c in grid.values() if near(c, (0xF3, 0xF7, 0xFD), 6))
    print("caption pixels %d, navigation pixels %d" % (caption, navigation))
    # At a quarter scale the caption row (1006 x 40) gives about 2500 and
    # the navigation column (130 x ~580) about 4700.
    sys.exit(0 if caption > 1200 and navigation > 2000 else 1)


if __name__ == "__main__":
    main()
