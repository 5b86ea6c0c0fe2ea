#!/usr/bin/env bash
# FAT32 format benchmark (not part of the test suite): in one run, sparse
# images of 4 and 64 GiB are formatted with 32 KiB clusters by
#   - FormatFat32Direct under Wine (build/bin/disk_image_tool.exe, through
#     the virtual disk driver; the time of the format call alone), and
#   - the host's mkfs.fat -F 32 with the same sector and cluster size,
# each several rounds; prints the median of each and the ratio (goal: at
# most 2x). Everything it prints is appended to the log.
#
#   bash scripts/bench-fat32.sh [ROUNDS]
#   OV_BENCH_LOG (default build/bench-fat32.log), OV_BENCH_SECTOR (default 512)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}
ROUNDS=${1:-3}
SECTOR=${OV_BENCH_SECTOR:-512}
LOG=${OV_BENCH_LOG:-$BUILD/bench-fat32.log}
MKFS=$(command -v mkfs.fat || echo /usr/sbin/mkfs.fat)

[ -n "${OV_BENCH_NO_BUILD:-}" ] || cmake --build "$BUILD" --target disk_image_tool >/dev/null
export OV_WINE_PROFILE=test
bash "$ROOT/scripts/wine-prefix.sh"
source "$ROOT/scripts/wine-env.sh"
TOOL=$BUILD/bin/disk_image_tool.exe
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ov-bench-fat32.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
exec 3>>"$LOG"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "=== bench-fat32 $(date -u '+%Y-%m-%d %H:%M:%S') UTC, sector $SECTOR, $ROUNDS rounds, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?')" | tee /dev/fd/3
echo "host: mkfs.fat from dosfstools $(dpkg-query -W -f='${Version}' dosfstools 2>/dev/null || echo '?')" | tee /dev/fd/3
for gib in 4 64; do
  bytes=$((gib * 1024 * 1024 * 1024))
  ours=() host=()
  for round in $(seq "$ROUNDS"); do
    img=$WORK/ours.img
    rm -f "$img"; truncate -s "$bytes" "$img"
    out=$(wine "$TOOL" fat32 "Z:${img//\//\\}" "$SECTOR" BENCH 2>/dev/null)
    ours+=("$(sed -n 's/^format_ms=//p' <<<"$out" | tr -d '\r')")
    # The same partition as the product lays out: from 1 MiB to the end,
    # rounded as its planner does (whole 63-sector tracks, 32 KiB steps).
    part=$WORK/host.img
    rm -f "$part"
    track=$((63 * SECTOR))
    size=$(( (bytes - 1048576) / track * track / 32768 * 32768 ))
    truncate -s "$size" "$part"
    start=$(date +%s%N)
    "$MKFS" -F 32 -S "$SECTOR" -s $((32768 / SECTOR)) "$part" >/dev/null
    end=$(date +%s%N)
    host+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e6 }')")
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  h=$(printf '%s\n' "${host[@]}" | median)
  ratio=$(awk -v o="$o" -v h="$h" 'BEGIN { printf "%.2f", (h > 0) ? o / h : 0 }')
  echo "${gib} GiB: FormatFat32Direct ${o} ms, mkfs.fat ${h} ms, ratio ${ratio}x (rounds: ${ours[*]} / ${host[*]})" | tee /dev/fd/3
done
