"""Probe of the reinstall confirmation screenshot: the dialog checks of
tests/uikit/shot/dialog_probe.py, and both tips drawn with their red
warnings inside the white panel."""
import os
import runpy
import sys

here = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(here, "..", "..", "kit", "shot"))
from probe import check, pixels, read_ready  # noqa: E402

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
sys.exit(1 if failures else 0)
