#!/usr/bin/env python3
"""Draws the program's skin images as PNG files, its animations as GIF files,
and its icon.

The images are simple shapes (shadow frames, rounded buttons in four states,
glyphs), so they are drawn here at build time instead of being kept in the
tree as binaries. Shapes are rendered with 4x4 supersampling for smooth
edges. Only the standard library is used.

Usage: make_images.py OUT_DIR [STAMP_FILE]
       make_images.py --list   (the file names it makes)
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # supersampling factor per axis


class Canvas:
    """RGBA canvas with straight (non-premultiplied) alpha."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def blend(self, x, y, rgb, a):
        if a <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        p = self.px[y * self.w + x]
        da = p[3]
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = (rgb[i] * a + p[i] * da * (1 - a)) / oa
        p[3] = oa

    def fill(self, inside, rgb, alpha=1.0, box=None):
        """Fills the points for which inside(x, y) holds (coverage by supersampling)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if hits:
                    self.blend(x, y, rgb, alpha * hits / (SS * SS))

    def png(self):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                raw += bytes((round(r), round(g), round(b), round(a * 255)))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))


def rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def rounded(x0, y0, x1, y1, r):
    """Inside test of a rounded rectangle."""
    def inside(x, y):
        if x < x0 or x >= x1 or y < y0 or y >= y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(x0, y0, x1, y1, r, width):
    outer = rounded(x0, y0, x1, y1, r)
    inner = rounded(x0 + width, y0 + width, x1 - width, y1 - width, max(0, r - width))
    return lambda x, y: outer(x, y) and not inner(x, y)


def segment(ax, ay, bx, by, half_width):
    """Inside test of a thick line with round caps."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half_width * half_width
    return inside


def shadow_frame(size, shadow, radius, body="#ffffff", strength=0.16):
    """A white body with a soft shadow of `shadow` pixels on every side.

    Nine-grid margin: shadow + radius."""
    c = Canvas(size, size)
    for i in range(shadow):
        # Rings from the outside in, each a little darker.
        a = strength * ((i + 1) / shadow) ** 2
        c.fill(ring(i, i, size - i, size - i, radius + shadow - i, 1), (0, 0, 0), a)
    c.fill(rounded(shadow, shadow, size - shadow, size - shadow, radius), rgb(body))
    return c


def states_strip(w, h, states, draw):
    c = Canvas(w * len(states), h)
    for i, state in enumerate(states):
        draw(c, i * w, state)
    return c


def button(w, h, radius, looks):
    """A rounded button; looks: (fill, border) per state, border may be None."""
    def draw(c, ox, look):
        fill, border = look
        if border:
            c.fill(rounded(ox, 0, ox + w, h, radius), rgb(border), box=(ox, 0, ox + w, h))
            c.fill(rounded(ox + 1, 1, ox + w - 1, h - 1, radius - 1), rgb(fill), box=(ox, 0, ox + w, h))
        else:
            c.fill(rounded(ox, 0, ox + w, h, radius), rgb(fill), box=(ox, 0, ox + w, h))
    return states_strip(w, h, looks, draw)


def close_glyph(size, colours):
    """An "x" in each state's colour on a transparent ground."""
    def draw(c, ox, colour):
        m, hw = size * 0.3, size * 0.06
        for a, b in (((m, m), (size - m, size - m)), ((size - m, m), (m, size - m))):
            c.fill(segment(ox + a[0], a[1], ox + b[0], b[1], hw), rgb(colour), box=(ox, 0, ox + size, size))
    return states_strip(size, size, colours, draw)


def drop_arrow(size, colours):
    """A chevron pointing down, per state."""
    def draw(c, ox, colour):
        cx, cy, d, hw = size / 2, size / 2 + size * 0.08, size * 0.22, size * 0.06
        for a, b in (((cx - d, cy - d / 2), (cx, cy + d / 2)), ((cx, cy + d / 2), (cx + d, cy - d / 2))):
            c.fill(segment(ox + a[0], a[1], ox + b[0], b[1], hw), rgb(colour), box=(ox, 0, ox + size, size))
    return states_strip(size, size, colours, draw)


def check_mark(size, colour):
    c = Canvas(size, size)
    hw = size * 0.07
    pts = ((size * 0.22, size * 0.52), (size * 0.42, size * 0.72), (size * 0.78, size * 0.3))
    for a, b in zip(pts, pts[1:]):
        c.fill(segment(a[0], a[1], b[0], b[1], hw), rgb(colour))
    return c


def success_badge(size, ground):
    """A white tick on a filled disc."""
    c = Canvas(size, size)
    c.fill(rounded(0, 0, size, size, size / 2), rgb(ground))
    hw = size * 0.07
    pts = ((size * 0.27, size * 0.52), (size * 0.44, size * 0.68), (size * 0.74, size * 0.36))
    for a, b in zip(pts, pts[1:]):
        c.fill(segment(a[0], a[1], b[0], b[1], hw), rgb("#ffffff"))
    return c


def check_box(size, looks):
    """Unchecked and checked boxes: normal, hover, pushed, disabled of each."""
    def draw(c, ox, look):
        border, fill, mark = look
        c.fill(rounded(ox, 0, ox + size, size, 3), rgb(border), box=(ox, 0, ox + size, size))
        c.fill(rounded(ox + 1, 1, ox + size - 1, size - 1, 2), rgb(fill), box=(ox, 0, ox + size, size))
        if mark:
            hw = size * 0.08
            pts = ((size * 0.24, size * 0.52), (size * 0.43, size * 0.7), (size * 0.76, size * 0.32))
            for a, b in zip(pts, pts[1:]):
                c.fill(segment(ox + a[0], a[1], ox + b[0], b[1], hw), rgb(mark), box=(ox, 0, ox + size, size))
    return states_strip(size, size, looks, draw)


def scroll_bar(thumb=6, length=24):
    """Thumb in normal, hover, pushed, disabled; vertical strip of 4 looks."""
    looks = ("#d8d8d8", "#c0c0c0", "#a8a8a8", "#ececec")
    c = Canvas(thumb * len(looks), length)
    for i, colour in enumerate(looks):
        ox = i * thumb
        c.fill(rounded(ox, 0, ox + thumb, length, thumb / 2), rgb(colour), box=(ox, 0, ox + thumb, length))
    return c


def caption_button(size, grounds, glyph):
    """A caption button: each state's ground with a white glyph on it;
    glyph: segments (x0, y0, x1, y1) in fractions of the size."""
    def draw(c, ox, ground):
        c.fill(lambda x, y: True, rgb(ground), box=(ox, 0, ox + size, size))
        for x0, y0, x1, y1 in glyph:
            c.fill(segment(ox + x0 * size, y0 * size, ox + x1 * size, y1 * size, size * 0.04), rgb("#ffffff"),
                   box=(ox, 0, ox + size, size))
    return states_strip(size, size, grounds, draw)


class Icon:
    """An icon file of several sizes, each a 32-bit image with alpha."""

    def __init__(self, canvases):
        self.canvases = canvases

    def ico(self):
        header = struct.pack("<HHH", 0, 1, len(self.canvases))
        entries, images = b"", b""
        offset = len(header) + 16 * len(self.canvases)
        for c in self.canvases:
            mask_row = ((c.w + 31) // 32) * 4
            pixels, mask = bytearray(), bytearray()
            for y in reversed(range(c.h)):
                bits = bytearray(mask_row)
                for x in range(c.w):
                    r, g, b, a = c.px[y * c.w + x]
                    pixels += bytes((round(b), round(g), round(r), round(a * 255)))
                    if a <= 0:
                        bits[x // 8] |= 0x80 >> (x % 8)
                mask += bits
            image = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
            image += bytes(pixels) + bytes(mask)
            entries += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(image), offset)
            images += image
            offset += len(image)
        return header + entries + images


class Animation:
    """Frames (canvases of one size) as an animated GIF that loops, each shown
    for `delay_ms`. Colours are blended over `ground` at 15 alpha levels of
    `ink`; a pixel of almost no alpha is transparent."""

    def __init__(self, frames, delay_ms, ink, ground):
        self.frames, self.delay, self.ink, self.ground = frames, delay_ms, rgb(ink), rgb(ground)

    def gif(self):
        w, h = self.frames[0].w, self.frames[0].h
        palette = [self.ground] + [tuple(round(g + (i - g) * level / 15) for i, g in zip(self.ink, self.ground))
                                   for level in range(1, 16)]
        out = bytearray(b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF3, 0, 0))
        for colour in palette:
            out += bytes(colour)
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
        for frame in self.frames:
            indexes = [min(15, round(p[3] * 15)) if p[3] > 0.04 else 0 for p in frame.px]
            # Disposal 2 (back to the transparent ground), transparent index 0.
            out += b"\x21\xf9\x04\x09" + struct.pack("<H", self.delay // 10) + b"\x00\x00"
            out += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x04"
            data = self._lzw(indexes)
            for at in range(0, len(data), 255):
                block = data[at:at + 255]
                out += bytes((len(block),)) + block
            out += b"\x00"
        out += b"\x3b"
        return bytes(out)

    @staticmethod
    def _lzw(indexes):
        """Literal codes only, 5 bits wide: a clear code before every 12
        literals keeps the decoder's table (and so the width) from growing."""
        clear, end = 16, 17
        codes = []
        for at in range(0, len(indexes), 12):
            codes.append(clear)
            codes += indexes[at:at + 12]
        codes.append(end)
        bits, count, data = 0, 0, bytearray()
        for code in codes:
            bits |= code << count
            count += 5
            while count >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                count -= 8
        if count:
            data.append(bits & 0xFF)
        return bytes(data)


def refresh_arrow(size, turn):
    """A three-quarter circle with an arrowhead at its open end, turned by
    `turn` (0..1 of a full circle)."""
    c = Canvas(size, size)
    cx = cy = size / 2
    outer, inner = size * 0.42, size * 0.28
    start = turn * 2 * math.pi

    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        angle = (math.atan2(dy, dx) - start) % (2 * math.pi)
        return inner <= d <= outer and angle <= 1.5 * math.pi
    c.fill(inside, (0, 0, 0))
    # The head: a triangle at the arc's end, pointing along the turn.
    end = start + 1.5 * math.pi
    mid = (outer + inner) / 2
    tip = (cx + mid * math.cos(end + 0.5), cy + mid * math.sin(end + 0.5))
    a = (cx + (outer + size * 0.1) * math.cos(end), cy + (outer + size * 0.1) * math.sin(end))
    b = (cx + (inner - size * 0.1) * math.cos(end), cy + (inner - size * 0.1) * math.sin(end))

    def triangle(x, y):
        def side(p, q):
            return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
        s1, s2, s3 = side(a, b), side(b, tip), side(tip, a)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    c.fill(triangle, (0, 0, 0))
    return c


def spinner(size, centre, outer, inner, turn, track=0.16, arc=0.3):
    """A busy spinner: a faint ring with a bright stretch of it whose tail
    fades, its head turned by `turn` (0..1 of a full circle) clockwise.
    `arc` is the stretch's length in turns. The alpha goes into the ink of
    an Animation; the colour here does not matter."""
    c = Canvas(size, size)
    cx, cy = centre
    head = turn * 2 * math.pi
    span = arc * 2 * math.pi
    x0, x1 = int(cx - outer) - 1, int(cx + outer) + 2
    y0, y1 = int(cy - outer) - 1, int(cy + outer) + 2
    for y in range(max(0, y0), min(size, y1)):
        for x in range(max(0, x0), min(size, x1)):
            total = 0.0
            for sy in range(SS):
                for sx in range(SS):
                    dx, dy = x + (sx + 0.5) / SS - cx, y + (sy + 0.5) / SS - cy
                    if not inner <= math.hypot(dx, dy) <= outer:
                        continue
                    # How far behind the head this point lies, along the turn.
                    behind = (head - math.atan2(dy, dx)) % (2 * math.pi)
                    lit = 1.0 - behind / span if behind <= span else 0.0
                    total += max(track, lit)
            if total:
                c.blend(x, y, (0, 0, 0), total / (SS * SS))
    return c


def avatar_placeholder(size, ground, figure):
    """A neutral head image: the outline of a head and shoulders on a disc,
    cut to the disc."""
    c = Canvas(size, size)
    r = size / 2
    disc = rounded(0, 0, size, size, r)
    c.fill(disc, rgb(ground))
    head = rounded(size * 0.34, size * 0.18, size * 0.66, size * 0.5, size * 0.16)
    # The shoulders: the top of a wide ellipse below the head, inside the disc.
    def shoulders(x, y):
        return disc(x, y) and ((x - r) / (size * 0.34)) ** 2 + ((y - size * 0.98) / (size * 0.4)) ** 2 <= 1
    c.fill(head, rgb(figure))
    c.fill(shoulders, rgb(figure))
    return c


def system_icon(size, tile, panes):
    """A system image's icon: four window panes on a rounded tile; `panes`
    gives the colour of each pane (top left, top right, bottom left, bottom
    right)."""
    c = Canvas(size, size)
    c.fill(rounded(0, 0, size, size, size * 0.2), rgb(tile))
    m, gap = size * 0.24, size * 0.05
    half = (size - 2 * m - gap) / 2
    for i, colour in enumerate(panes):
        x0 = m + (i % 2) * (half + gap)
        y0 = m + (i // 2) * (half + gap)
        c.fill(rounded(x0, y0, x0 + half, y0 + half, size * 0.03), rgb(colour))
    return c


# The icons of the image chooser's tiles: per family, and per edition; each
# also drawn grey for a tile this computer cannot install.
SYSTEM_ICONS = {
    "win7": ("#ffffff", ("#f25022", "#7fba00", "#00a4ef", "#ffb900")),
    "win8": ("#00a4ef", ("#ffffff",) * 4),
    "win10": ("#e8f2fc", ("#0078d7",) * 4),
    "win11": ("#eef7ff", ("#4cc2ff", "#2f9be8", "#2f9be8", "#1a7fd4")),
    "professional": ("#2786df", ("#ffffff",) * 4),
    "enterprise": ("#6b4fd8", ("#ffffff",) * 4),
    "home": ("#27ae60", ("#ffffff",) * 4),
    "education": ("#f39c12", ("#ffffff",) * 4),
    "ultimate": ("#c0392b", ("#ffffff",) * 4),
}


def logo(size):
    """The program's mark: a white ring on a rounded blue square."""
    c = Canvas(size, size)
    c.fill(rounded(0, 0, size, size, size * 0.22), rgb("#2786df"))
    m = size * 0.24
    c.fill(ring(m, m, size - m, size - m, (size - 2 * m) / 2, max(1.5, size * 0.11)), rgb("#ffffff"))
    return c


class Wallpaper:
    """A desktop picture for WinPE (1920 x 1080, RGB): a diagonal gradient
    with the program's ring mark. Rows are sliced from one precomputed
    gradient and the mark is drawn only inside its box, so that the large
    picture takes well under a second."""

    W, H = 1920, 1080
    SLOPE = 1.7  # how much a row shifts the gradient

    def __init__(self, start, end, centre, radius, width, mark="#ffffff", mark_alpha=0.9):
        self.start, self.end = rgb(start), rgb(end)
        self.centre, self.radius, self.width = centre, radius, width
        self.mark, self.mark_alpha = rgb(mark), mark_alpha

    def rows(self):
        span = self.W + int(self.H * self.SLOPE) + 1
        ramp = bytearray()
        for i in range(span):
            t = i / (span - 1)
            t = t * t * (3 - 2 * t)  # smooth ends
            ramp += bytes(round(a + (b - a) * t) for a, b in zip(self.start, self.end))
        cx, cy = self.centre
        outer = self.radius + self.width / 2
        for y in range(self.H):
            off = int(y * self.SLOPE)
            row = bytearray(ramp[off * 3:(off + self.W) * 3])
            if abs(y + 0.5 - cy) < outer + 1:
                x0 = max(0, int(cx - outer - 1))
                x1 = min(self.W, int(cx + outer + 2))
                dy = y + 0.5 - cy
                for x in range(x0, x1):
                    d = math.hypot(x + 0.5 - cx, dy)
                    cover = min(1.0, max(0.0, self.width / 2 + 0.5 - abs(d - self.radius)))
                    if cover <= 0:
                        continue
                    a = cover * self.mark_alpha
                    for k in range(3):
                        row[x * 3 + k] = round(row[x * 3 + k] * (1 - a) + self.mark[k] * a)
            yield bytes(row)

    def png(self):
        raw = bytearray()
        for row in self.rows():
            raw.append(0)
            raw += row

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.W, self.H, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))


CAPTION_GROUNDS = ("#2786df", "#4a9be6", "#1f6fbb", "#2786df")
MENU_GLYPH = ((0.3, 0.34, 0.7, 0.34), (0.3, 0.5, 0.7, 0.5), (0.3, 0.66, 0.7, 0.66))
MIN_GLYPH = ((0.3, 0.5, 0.7, 0.5),)
CLOSE_GLYPH = ((0.32, 0.32, 0.68, 0.68), (0.68, 0.32, 0.32, 0.68))

BLUE = ("#2f80ed", "#4a94f5", "#1f6fd9", "#b8cff0")

# Name of the file (resource IMG:<name without .png>) and how to draw it.
IMAGES = {
    "shadow_border.png": lambda: shadow_frame(40, 7, 4),
    "shadow_round.png": lambda: shadow_frame(48, 7, 12),
    "btn_close.png": lambda: close_glyph(24, ("#999999", "#333333", "#000000", "#d0d0d0")),
    "btn_primary.png": lambda: button(24, 24, 4, [(c, None) for c in BLUE]),
    "btn_secondary.png": lambda: button(24, 24, 4, [("#ffffff", "#d0d0d0"), ("#f4f8fe", "#2f80ed"),
                                                      ("#e8f0fc", "#1f6fd9"), ("#f5f5f5", "#e5e5e5")]),
    "cbx_bg.png": lambda: button(16, 16, 4, [("#ffffff", "#dddddd"), ("#ffffff", "#2f80ed"),
                                              ("#ffffff", "#1f6fd9"), ("#f5f5f5", "#e5e5e5")]),
    "cbx_drop.png": lambda: drop_arrow(16, ("#999999", "#2f80ed", "#1f6fd9", "#d0d0d0")),
    "cbx_list_bg.png": lambda: shadow_frame(24, 2, 4, strength=0.2),
    "cbx_item.png": lambda: button(8, 8, 0, [("#ffffff", None), ("#eef4fd", None), ("#e1ecfb", None),
                                             ("#ffffff", None)]),
    "cbx_check.png": lambda: check_mark(16, "#2f80ed"),
    "check_box.png": lambda: check_box(16, [
        ("#cccccc", "#ffffff", None), ("#2f80ed", "#ffffff", None), ("#1f6fd9", "#f4f8fe", None),
        ("#e5e5e5", "#f5f5f5", None),
        ("#2f80ed", "#2f80ed", "#ffffff"), ("#4a94f5", "#4a94f5", "#ffffff"),
        ("#1f6fd9", "#1f6fd9", "#ffffff"), ("#b8cff0", "#b8cff0", "#ffffff")]),
    "scrollbar.png": scroll_bar,
    # The image chooser's tile box: a checked window draws its pushed state,
    # so the third look is the checked one.
    "check_tile.png": lambda: check_box(16, [
        ("#cccccc", "#ffffff", None), ("#2f80ed", "#ffffff", None), ("#2f80ed", "#2f80ed", "#ffffff"),
        ("#e5e5e5", "#f5f5f5", None)]),
    # The main window's caption buttons.
    "caption_menu.png": lambda: caption_button(28, CAPTION_GROUNDS, MENU_GLYPH),
    "caption_min.png": lambda: caption_button(28, CAPTION_GROUNDS, MIN_GLYPH),
    "caption_close.png": lambda: caption_button(28, ("#2786df", "#e81123", "#b50f1c", "#2786df"), CLOSE_GLYPH),
    # The window and file icon, at the sizes the windows ask for.
    "logo.ico": lambda: Icon([logo(n) for n in (16, 24, 29, 30, 32, 48, 64)]),
    # The same mark in the captions of the main window and its dialogs.
    "logo.png": lambda: logo(24),
    # The dark bar of the format dialog, under white text.
    "device_formating.png": lambda: button(36, 36, 6, [("#1f2a3a", None)]),
    # The two desktop pictures of the prepared WinPE (RESDATA 201 and 202).
    "pe_wallpaper0.png": lambda: Wallpaper("#0b2545", "#2786df", (1380, 470), 190, 44),
    "pe_wallpaper1.png": lambda: Wallpaper("#10324f", "#1f9a8a", (540, 540), 260, 30, mark_alpha=0.75),
    # A finished row of the environment test.
    "env_success.png": lambda: success_badge(24, "#27ae60"),
    # The online page's refresh animation, on the light panel of the facts.
    "refresh.gif": lambda: Animation([refresh_arrow(16, i / 8) for i in range(8)], 60, "#2786df", "#f5f8fc"),
    # The web dialogs' loading animation: a 140 x 140 frame whose spinner
    # sits in its upper half, above the text "加载中..." that the layouts place
    # 30 pixels below the frame's centre; on the dialogs' white ground.
    "loading.gif": lambda: Animation([spinner(140, (70, 56), 22, 16, i / 12) for i in range(12)], 80,
                                     "#2786df", "#ffffff"),
    # The signed-in caption's head image until the user's own picture has
    # loaded (30 x 30, the size of the caption's head image).
    "avatar_placeholder.png": lambda: avatar_placeholder(30, "#dfe6ef", "#ffffff"),
}
for _name, (_tile, _panes) in SYSTEM_ICONS.items():
    IMAGES[f"system_{_name}.png"] = (lambda t, p: lambda: system_icon(66, t, p))(_tile, _panes)
    IMAGES[f"system_{_name}_disable.png"] = lambda: system_icon(66, "#e4e7eb", ("#c3c9d0",) * 4)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "--list":
        print("\n".join(sorted(IMAGES)))
        return 0
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, draw in IMAGES.items():
        image = draw()
        data = image.ico() if name.endswith(".ico") else image.gif() if name.endswith(".gif") else image.png()
        path = os.path.join(out, name)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    if len(argv) > 2:
        with open(argv[2], "w") as f:
            f.write("\n".join(sorted(IMAGES)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
