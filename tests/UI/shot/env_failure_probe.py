"""Probe of the page a failed environment check leads to: the system-drive
size window of error code 8 with the current and the needed size drawn."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "kit", "shot"))
from probe import check, pixels, read_ready  # noqa: E402

png = sys.argv[1]
rects = read_ready(png)
failures = []


def area(name):
    r = rects.get(name)
    if not r or r[2] - r[0] < 4 or r[3] - r[1] < 4:
        failures.append(f"{name} placed")
        return {}
    return pixels(png, r[0], r[1], r[2] - r[0], r[3] - r[1])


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
