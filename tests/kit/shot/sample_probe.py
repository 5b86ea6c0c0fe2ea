"""Probes of the sample-window screenshot (see SampleShot.cpp and SampleUi.cpp).

The 480x530 window sits at 40,40; client coordinates below are shifted by
40. Progress at 60 of 100, check box ticked (so "btn_ok" is enabled).
"""
import sys

from probe import check, near, pixels

png = sys.argv[1]
failures = []


def at(x, y):
    return pixels(png, 40 + x, 40 + y, 1, 1)[(0, 0)]


def count(x, y, w, h, pred):
    return sum(1 for c in pixels(png, 40 + x, 40 + y, w, h).values() if pred(c))


check(near(at(200, 2), (0x2F, 0x80, 0xED)), "caption colour", failures)
check(near(at(16, 16), (0x27, 0xAE, 0x60)), "caption icon", failures)
check(near(at(430, 74), (0x27, 0xAE, 0x60)), "icon stretched to 32 px", failures)
check(near(at(320, 64), (0xE7, 0x4C, 0x3C)), "image skin in state 0", failures)
check(near(at(370, 64), (0x8E, 0x44, 0xAD)), "bitmap set by code", failures)
check(near(at(100, 127), (0x27, 0xAE, 0x60)), "progress filled part", failures)
check(near(at(250, 127), (0xD0, 0xD0, 0xD0)), "progress empty part", failures)
check(near(at(180, 150), (0x2F, 0x80, 0xED)), "button enabled by the check box", failures)
check(near(at(20, 160), (0x27, 0xAE, 0x60)), "check box ticked picture at its left", failures)
check(near(at(140, 150), (0xFF, 0xFF, 0xFF)), "nothing under the rest of the check box", failures)
check(near(at(200, 300), (0xF2, 0xF2, 0xF2)), "tab page background", failures)
anim = at(452, 108)
check(any(near(anim, (c >> 16, (c >> 8) & 0xFF, c & 0xFF)) for c in (0xE74C3C, 0x27AE60, 0x8E44AD)),
      f"animation frame {anim}", failures)
sv_bk = count(244, 190, 200, 120, lambda c: near(c, (0xFF, 0xF8, 0xE1)))
sv_text = count(244, 190, 200, 120, lambda c: max(c) < 120)
check(sv_bk > 8000 and sv_text > 300, f"scroll view rows ({sv_bk} background, {sv_text} text pixels)", failures)
cue = count(244, 320, 224, 26, lambda c: 0x80 <= min(c) and max(c) <= 0xC8)
check(cue > 20, f"cue text of the empty edit ({cue} grey pixels)", failures)
info = count(12, 320, 220, 26, lambda c: max(c) < 120)
check(info > 40, f"text of the read-only edit ({info} dark pixels)", failures)
note = count(12, 356, 456, 36, lambda c: max(c) < 120)
check(note > 300, f"two lines of the rich edit ({note} dark pixels)", failures)
check(near(at(5, 340), (0xFF, 0xFF, 0xFF)), "window background", failures)
title = count(32, 0, 200, 32, lambda c: min(c) > 200)
check(title > 60, f"white Chinese title on the caption ({title} light pixels)", failures)
body = count(12, 44, 260, 40, lambda c: max(c) < 120)
check(body > 200, f"Chinese body text ({body} dark pixels)", failures)
link = count(12, 90, 80, 24, lambda c: c[2] > 180 and c[0] < 120)
check(link > 30, f"blue link text ({link} pixels)", failures)
page = count(22, 200, 200, 24, lambda c: max(c) < 120)
check(page > 30, f"text of the first tab page ({page} dark pixels)", failures)
entries = count(12, 400, 150, 96, lambda c: max(c) < 120)
check(entries > 150, f"list box entries ({entries} dark pixels)", failures)
titles = count(174, 400, 294, 24, lambda c: max(c) < 120)
check(titles > 40, f"header titles ({titles} dark pixels)", failures)
check(near(at(180, 430), (0x2F, 0x80, 0xED)), "first tile of the tile view", failures)
tile_text = count(174, 424, 294, 72, lambda c: near(c, (255, 255, 255), 4))
check(tile_text > 40, f"white tile texts ({tile_text} light pixels)", failures)
sys.exit(1 if failures else 0)
