#!/usr/bin/env python3
"""Prints one comparison of a benchmark's results (see scripts/bench-lib.sh).

usage: bench-stats.py RESULTS FIGURE OURS ANCHOR KIND [BYTES] [GOAL] [UNIT]

RESULTS holds lines "FIGURE ROUND SIDE SECONDS". The line printed names the
median seconds of both sides (with MB/s when BYTES is given and not 0) and
the ratio taken in each round that has both sides, as min/median/max:
KIND "speed" is OURS's speed over ANCHOR's (higher is better), "time"
OURS's seconds over ANCHOR's (lower is better). GOAL, when given, is
printed beside it with whether the median ratio meets it (">=0.9" or
"<=2"); a missed goal is reported, not failed, as the figures depend on the
machine's load. UNIT names what the values are (default "s", seconds).
"""
import statistics
import sys


def main(argv):
    if len(argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    results, figure, ours, anchor, kind = argv[1:6]
    size = int(argv[6]) if len(argv) > 6 and argv[6] else 0
    goal = argv[7] if len(argv) > 7 else ""
    unit = argv[8] if len(argv) > 8 else "s"
    rounds = {}
    for line in open(results):
        parts = line.split()
        if len(parts) == 4 and parts[0] == figure:
            rounds.setdefault(parts[1], {})[parts[2]] = float(parts[3])
    both = [r for r in rounds.values() if ours in r and anchor in r]
    if not both:
        print("%s: no round has both %s and %s" % (figure, ours, anchor))
        return 1
    if kind == "speed":
        ratios = [r[anchor] / r[ours] for r in both]
    else:
        ratios = [r[ours] / r[anchor] for r in both]

    def side(name):
        median = statistics.median(r[name] for r in rounds.values() if name in r)
        text = "%s %.3f %s" % (name, median, unit)
        if size:
            text += " (%.1f MB/s)" % (size / median / 1e6)
        return text

    ratio = statistics.median(ratios)
    line = "%s: median %s, %s; %s/%s per round min %.2f / median %.2f / max %.2f over %d rounds (%s)" % (
        figure, side(ours), side(anchor), ours, anchor, min(ratios), ratio, max(ratios), len(ratios),
        ", ".join("%.2f" % r for r in ratios))
    if goal:
        bound = float(goal.lstrip("<>="))
        missed = ratio < bound if goal.startswith(">") else ratio > bound
        line += " goal %s%s" % (goal, ": MISSED" if missed else ": met")
    print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
