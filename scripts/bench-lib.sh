# Sourced by the benchmark scripts: one way to time, check and compare.
#
# Every side of a comparison is timed from the host as a whole process, from
# its start until its output is on disk (the file synced), with the same
# clock; the sides run in an order that rotates from round to round; every
# output file is checked before its time counts; the ratio is taken within
# each round, so that the load of the machine, which changes from round to
# round, falls on both sides of it alike.

BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bench_now() { date +%s%N; }

# bench_time RESULTS FIGURE ROUND SIDE OUTPUT-FILE|- COMMAND...: runs the
# command, syncs the output file (when one is named), appends
# "FIGURE ROUND SIDE SECONDS" to RESULTS and prints the seconds. Fails when
# the command fails.
bench_time() {
  local results=$1 figure=$2 round=$3 side=$4 file=$5
  shift 5
  local t0 t1 status=0
  t0=$(bench_now)
  "$@" || status=$?
  if [ "$status" -eq 0 ] && [ "$file" != - ]; then sync "$file" || status=$?; fi
  t1=$(bench_now)
  if [ "$status" -ne 0 ]; then
    echo "bench: $side ($figure, round $round) failed with exit code $status" >&2
    return 1
  fi
  local seconds
  seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  echo "$figure $round $side $seconds" >>"$results"
  echo "$seconds"
}

# bench_check FILE BYTES MD5 SIDE: the file must have that size and digest.
bench_check() {
  local file=$1 bytes=$2 md5=$3 side=$4 size digest
  size=$(stat -c %s "$file" 2>/dev/null || echo missing)
  if [ "$size" != "$bytes" ]; then
    echo "bench: $side wrote $size bytes, not $bytes ($file)" >&2
    return 1
  fi
  digest=$(md5sum "$file" | cut -d' ' -f1)
  if [ "$digest" != "$md5" ]; then
    echo "bench: $side wrote a file whose MD5 is $digest, not $md5 ($file)" >&2
    return 1
  fi
}

# bench_pattern_md5 BYTES: the MD5 of the test service's /bytes/BYTES body,
# computed from the pattern's formula, not by any client under test.
bench_pattern_md5() {
  python3 - "$1" "$BENCH_ROOT/tests/service" <<'EOF'
import hashlib, sys
sys.path.insert(0, sys.argv[2])
import service
digest = hashlib.md5()
for view in service.pattern_slices(0, int(sys.argv[1])):
    digest.update(view)
print(digest.hexdigest())
EOF
}

# bench_rotated ROUND SIDE...: the sides in this round's order.
bench_rotated() {
  local round=$1
  shift
  local n=$# i
  local sides=("$@")
  for ((i = 0; i < n; i++)); do echo "${sides[$(((i + round - 1) % n))]}"; done
}

# bench_report RESULTS FIGURE OURS ANCHOR KIND [BYTES] [GOAL]: the medians
# of both sides and the per-round ratio (min/median/max). KIND "speed": the
# ratio is OURS's speed over ANCHOR's (ANCHOR's seconds over OURS's), higher
# is better; "time": OURS's seconds over ANCHOR's, lower is better.
bench_report() {
  python3 "$BENCH_ROOT/scripts/bench-stats.py" "$@"
}
