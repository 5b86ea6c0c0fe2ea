"""Probe of the page a failed environment check leads to: the system-drive
size window of error code 8 with the current and the needed size drawn."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, placed_pixels, read_ready  # noqa: E402

png = sys.argv[1]
rects = read_ready(png)
failures = []


def area(name):
    return placed_pixels(png, rects, name, failures)


px = area("error")
if px:
    ink = sum(1 for c in px.values() if min(c) < 160)
    check(ink > 200, f"the error window drawn ({ink})", failures)
for name in ("current", "needed"):
    px = area(name)
    if px:
        ink = sum(1 for c in px.values() if min(c) < 200)
        check(ink > 10, f"{name} size drawn ({ink})", failures)
sys.exit(1 if failures else 0)
