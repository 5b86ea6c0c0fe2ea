#!/usr/bin/env python3
"""Draws the program's icon font "Setup" as a TrueType file.

The font holds the frames of the "busy" signs that the loading animation
steps through, one glyph per frame, in the private-use area:

  U+E052..U+E0CB  122 frames of a rotating three-quarter ring
  U+E100..U+E176  119 frames of a ring of twelve dots with a running head
  U+E200..U+E276  119 frames of a rotating half ring
  U+E852..U+E8CB  122 frames of four rotating dots
  U+0020          space

Outlines are polygons (on-curve points only). Only the standard library is
used; the tables follow the OpenType layout of a plain TrueType font.

Usage: make_font.py OUT_FILE
"""
import math
import os
import struct
import sys

UPEM = 1024
ASCENT, DESCENT = 896, 128
CENTER = (512, (ASCENT - DESCENT) // 2)
RADIUS = 400
FAMILY = "Setup"
STAMP = 3786825600  # created and modified: 2024-01-01, in seconds since 1904


def ring_sector(start_deg, sweep_deg, outer, inner, steps=48):
    """An annular sector as one clockwise polygon (y grows upwards)."""
    cx, cy = CENTER
    n = max(4, int(steps * sweep_deg / 360))
    outer_pts, inner_pts = [], []
    for i in range(n + 1):
        a = math.radians(start_deg - sweep_deg * i / n)  # decreasing angle: clockwise
        outer_pts.append((cx + outer * math.cos(a), cy + outer * math.sin(a)))
        inner_pts.append((cx + inner * math.cos(a), cy + inner * math.sin(a)))
    return outer_pts + inner_pts[::-1]


def dot(x, y, r, steps=16):
    return [(x + r * math.cos(-2 * math.pi * i / steps), y + r * math.sin(-2 * math.pi * i / steps))
            for i in range(steps)]


def three_quarter_ring(frame, count):
    return [ring_sector(90 - 360 * frame / count, 270, RADIUS, RADIUS - 110)]


def half_ring(frame, count):
    return [ring_sector(90 - 360 * frame / count, 180, RADIUS, RADIUS - 80)]


def dot_ring(frame, count, dots=12):
    cx, cy = CENTER
    head = 360 * frame / count
    contours = []
    for i in range(dots):
        # The head dot is largest; those behind it shrink.
        angle = math.radians(90 - head - 360 * i / dots)
        r = 30 + 60 * (1 - i / dots)
        contours.append(dot(cx + (RADIUS - 90) * math.cos(angle), cy + (RADIUS - 90) * math.sin(angle), r))
    return contours


def four_dots(frame, count):
    cx, cy = CENTER
    contours = []
    for i in range(4):
        angle = math.radians(90 - 360 * frame / count - 90 * i)
        contours.append(dot(cx + (RADIUS - 100) * math.cos(angle), cy + (RADIUS - 100) * math.sin(angle),
                            100 - 15 * i))
    return contours


RANGES = [
    (0xE052, 0xE0CB, three_quarter_ring),
    (0xE100, 0xE176, dot_ring),
    (0xE200, 0xE276, half_ring),
    (0xE852, 0xE8CB, four_dots),
]


def glyphs():
    """(code point or None, contours) for every glyph, .notdef first."""
    out = [(None, []), (0x20, [])]
    for first, last, draw in RANGES:
        count = last - first + 1
        for i in range(count):
            contours = [[(round(x), round(y)) for x, y in c] for c in draw(i, count)]
            out.append((first + i, contours))
    return out


def glyf_entry(contours):
    if not contours:
        return b"", (0, 0, 0, 0)
    pts = [p for c in contours for p in c]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    box = (min(xs), min(ys), max(xs), max(ys))
    data = struct.pack(">hhhhh", len(contours), *box)
    end = -1
    for c in contours:
        end += len(c)
        data += struct.pack(">H", end)
    data += struct.pack(">H", 0)  # no instructions
    data += bytes([0x01] * len(pts))  # on-curve, 16-bit deltas
    prev = 0
    for x in xs:
        data += struct.pack(">h", x - prev)
        prev = x
    prev = 0
    for y in ys:
        data += struct.pack(">h", y - prev)
        prev = y
    if len(data) % 4:
        data += b"\0" * (4 - len(data) % 4)
    return data, box


def cmap_table(mapping):
    """Format 4 subtable for (3,1) and (0,3); mapping: code -> glyph id."""
    codes = sorted(mapping)
    segments = []
    for code in codes:
        if segments and code == segments[-1][1] + 1 and mapping[code] == mapping[segments[-1][1]] + 1:
            segments[-1][1] = code
        else:
            segments.append([code, code])
    segments.append([0xFFFF, 0xFFFF])
    seg_x2 = 2 * len(segments)
    search = 2 * (1 << int(math.log2(len(segments))))
    ends = b"".join(struct.pack(">H", e) for _, e in segments)
    starts = b"".join(struct.pack(">H", s) for s, _ in segments)
    deltas = b"".join(struct.pack(">H", (mapping[s] - s) % 65536 if s != 0xFFFF else 1) for s, _ in segments)
    offsets = b"\0\0" * len(segments)
    body = (struct.pack(">HHH", seg_x2, search, int(math.log2(search // 2)))
            + struct.pack(">H", seg_x2 - search) + ends + b"\0\0" + starts + deltas + offsets)
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    header = struct.pack(">HH", 0, 2) + struct.pack(">HHI", 0, 3, 20) + struct.pack(">HHI", 3, 1, 20)
    return header + sub


def name_table():
    strings = [(0, "Drawn for OVSysRefitTeluroLy."), (1, FAMILY), (2, "Regular"), (3, FAMILY + " Regular"),
               (4, FAMILY), (5, "Version 1.000"), (6, FAMILY)]
    records, storage = b"", b""
    for name_id, text in strings:
        raw = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(raw), len(storage))
        storage += raw
    return struct.pack(">HHH", 0, len(strings), 6 + 12 * len(strings)) + records + storage


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def build():
    all_glyphs = glyphs()
    glyf, loca, boxes = b"", [], []
    for _, contours in all_glyphs:
        loca.append(len(glyf))
        data, box = glyf_entry(contours)
        glyf += data
        boxes.append(box)
    loca.append(len(glyf))
    inked = [b for (_, c), b in zip(all_glyphs, boxes) if c]
    xmin, ymin = min(b[0] for b in inked), min(b[1] for b in inked)
    xmax, ymax = max(b[2] for b in inked), max(b[3] for b in inked)
    num = len(all_glyphs)
    max_pts = max(sum(len(c) for c in cs) for _, cs in all_glyphs)
    max_contours = max(len(cs) for _, cs in all_glyphs)
    mapping = {code: gid for gid, (code, _) in enumerate(all_glyphs) if code is not None}

    tables = {}
    tables[b"head"] = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UPEM,
                                  STAMP, STAMP, xmin, ymin, xmax, ymax, 0, 8, 2, 1, 0)
    tables[b"hhea"] = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, ASCENT, -DESCENT, 0, UPEM,
                                  0, 0, xmax, 1, 0, 0, 0, 0, 0, 0, 0, num)
    tables[b"maxp"] = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, num, max_pts, max_contours, 0, 0, 2,
                                  0, 0, 0, 0, 0, 0, 0, 0)
    tables[b"OS/2"] = struct.pack(">HhHHHhhhhhhhhhhh10sIIII4sHHHhhhHHIIhhHHH",
                                  4, UPEM, 400, 5, 0, 650, 700, 0, 140, 650, 700, 0, 480, 50, 260, 0,
                                  b"\0" * 10, 1, 1 << 28, 0, 0, b"NONE", 0x40, 0x20, 0xE8CB,
                                  ASCENT, -DESCENT, 0, ASCENT, DESCENT, 1, 0, 500, 700, 0, 0x20, 0)
    tables[b"hmtx"] = b"".join(struct.pack(">Hh", UPEM, box[0]) for box in boxes)
    tables[b"loca"] = b"".join(struct.pack(">I", off) for off in loca)
    tables[b"glyf"] = glyf
    tables[b"cmap"] = cmap_table(mapping)
    tables[b"name"] = name_table()
    tables[b"post"] = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

    tags = sorted(tables)
    count = len(tags)
    power = 1 << int(math.log2(count))
    header = struct.pack(">IHHHH", 0x00010000, count, power * 16, int(math.log2(power)), count * 16 - power * 16)
    offset = 12 + 16 * count
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(header + directory + body)
    # head.checkSumAdjustment makes the whole file sum to 0xB1B0AFBA.
    head_at = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index(b"head")])
    struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    data = build()
    tmp = argv[1] + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
