"""The animation window: centred 320x100 on the 1024x768 screen, the state
text drawn in its top band, the progress bar 30 % filled in blue."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, near, pixels  # noqa: E402

png = sys.argv[1]
failures = []
left, top = 352 + 1, 334 + 1  # window origin plus the border
text = pixels(png, left + 16, top + 16, 288, 32)
dark = sum(1 for c in text.values() if max(c) < 128)
check(dark > 30, f"the state text is drawn ({dark} dark pixels)", failures)
bar = pixels(png, left + 16, top + 60, 288, 16)
filled = bar.get((10, 8))
check(filled is not None and near(filled, (30, 144, 255), 20), f"progress filled at 10 px: {filled}", failures)
empty = bar.get((200, 8))
check(empty is not None and near(empty, (255, 255, 255), 10), f"progress empty at 200 px: {empty}", failures)
edge = [x for x in range(1, 287) if near(bar.get((x, 8), (0, 0, 0)), (30, 144, 255), 20)]
check(edge and 80 <= max(edge) <= 92, f"filled up to about 30 %: {max(edge) if edge else None}", failures)
sys.exit(1 if failures else 0)
