#!/usr/bin/env bash
# FAT32 format benchmark (not part of the test suite): sparse images of 4
# and 64 GiB, laid out once by the product's partitioning (one data
# partition), and the partition formatted with 32 KiB clusters by
#   - FormatFat32Direct under Wine (build/bin/disk_image_tool.exe format,
#     through the virtual disk driver), and
#   - the host's mkfs.fat -F 32 with the same sector and cluster size, on a
#     copy of the same image at the partition's offset,
# each timed from the host as a whole process until the image is synced
# (scripts/bench-lib.sh), ROUNDS rounds (at least 5) with the order rotated.
# After each format the image is checked with fsck.fat (a bad volume fails
# the script). Two figures per size, each with both medians and the
# per-round ratio (min/median/max): the whole processes, beside the time
# the same tool takes to start and end doing nothing (Wine's part of every
# start, some 50 ms against mkfs.fat's whole run of 10 ms at 4 GiB); and
# the work alone, flushed on both sides (goal: at most 2x): the format and
# the image's flush timed inside the tool, against mkfs.fat's whole
# process, whose native start and end take about a millisecond. Everything
# it prints is appended to the log.
#
#   bash scripts/bench-fat32.sh [ROUNDS]
#   OV_BENCH_LOG (default build/bench-fat32.log), OV_BENCH_SECTOR (default 512)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}
ROUNDS=${1:-5}
[ "$ROUNDS" -ge 5 ] || { echo "bench-fat32: at least 5 rounds" >&2; exit 2; }
SECTOR=${OV_BENCH_SECTOR:-512}
LOG=${OV_BENCH_LOG:-$BUILD/bench-fat32.log}
MKFS=$(command -v mkfs.fat || echo /usr/sbin/mkfs.fat)
FSCK=$(command -v fsck.fat || echo /usr/sbin/fsck.fat)

[ -n "${OV_BENCH_NO_BUILD:-}" ] || cmake --build "$BUILD" --target disk_image_tool >/dev/null
export OV_WINE_PROFILE=test
bash "$ROOT/scripts/wine-prefix.sh"
source "$ROOT/scripts/wine-env.sh"
source "$ROOT/scripts/bench-lib.sh"
"$ROOT/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1
TOOL=$BUILD/bin/disk_image_tool.exe
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ov-bench-fat32.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
results=$WORK/results.txt
: >"$results"
exec 3>>"$LOG"
win() { echo "Z:${1//\//\\}"; }

echo "=== bench-fat32 $(date -u '+%Y-%m-%d %H:%M:%S') UTC, sector $SECTOR, $ROUNDS rounds, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'), load:$(uptime | sed 's/.*load average://')" | tee /dev/fd/3
echo "host: mkfs.fat from dosfstools $(dpkg-query -W -f='${Version}' dosfstools 2>/dev/null || echo '?')" | tee /dev/fd/3

# The Wine sides write their output into files: under Wine every write to a
# handle of /dev/null takes 1 to 4 ms, so the tool's 20-odd disk-log lines
# on standard error cost some 50 ms when sent there, while a file or a pipe
# takes them in microseconds (mkfs.fat, a native program, writes to
# /dev/null for nothing).
tool_start() { wine "$TOOL" >"$WORK/start.out" 2>&1 || [ $? -eq 2 ]; }
ours() {
  wine "$TOOL" format "$(win "$1")" "$SECTOR" BENCH 2>"$WORK/ours.log" >"$WORK/ours.out" ||
    { local status=$?; tail -n 20 "$WORK/ours.log" >&2; return $status; }
}
host() { "$MKFS" -F 32 -S "$SECTOR" -s $((32768 / SECTOR)) --offset="$2" "$1" "$3" >/dev/null 2>&1; }
# The partition's first sector and its size in KiB, from the MBR's first slot.
slot() {
  python3 -c "import struct, sys; d = open(sys.argv[1], 'rb').read(512); s, n = struct.unpack_from('<II', d, 454); print(s, n * $SECTOR // 1024)" "$1"
}
# fsck.fat reads a file system at the start of a file: the partition as a
# sparse file of its own, holding the system area (boot sectors, both FATs,
# the root cluster) as the side wrote it; a format writes nothing beyond it.
check() {
  local img=$1 side=$2 first=$3 kib=$4
  rm -f "$WORK/part.img"
  dd if="$img" of="$WORK/part.img" bs=1M iflag=skip_bytes,count_bytes skip=$((first * SECTOR)) \
    count=$((kib / 4 + 4 * 1048576)) conv=sparse status=none
  truncate -s $((kib * 1024)) "$WORK/part.img"
  "$FSCK" -n "$WORK/part.img" >"$WORK/fsck.log" 2>&1 || { echo "bench-fat32: $side's volume fails fsck.fat:" >&2; cat "$WORK/fsck.log" >&2; exit 1; }
  rm -f "$WORK/part.img"
}

for gib in 4 64; do
  bytes=$((gib * 1024 * 1024 * 1024))
  template=$WORK/template.img
  rm -f "$template"; truncate -s "$bytes" "$template"
  wine "$TOOL" single "$(win "$template")" "$SECTOR" 1 >/dev/null 2>&1
  read -r first kib < <(slot "$template")
  figure="${gib}GiB"
  for ((r = 1; r <= ROUNDS; r++)); do
    for side in $(bench_rotated "$r" FormatFat32Direct mkfs.fat tool-start); do
      img=$WORK/$side.img
      # The copy on the disk before the clock starts: neither side's flush
      # carries it.
      rm -f "$img"; cp --sparse=always "$template" "$img"; sync "$img"
      case $side in
        FormatFat32Direct)
          s=$(bench_time "$results" "$figure" "$r" "$side" "$img" ours "$img")
          work=$(sed -n 's/^format_ms=//p' "$WORK/ours.out" | tr -d '\r')
          echo "$figure-work $r $side $(awk -v m="$work" 'BEGIN { printf "%.4f", m / 1000 }')" >>"$results" ;;
        mkfs.fat)
          s=$(bench_time "$results" "$figure" "$r" "$side" "$img" host "$img" "$first" "$kib")
          echo "$figure-work $r $side $s" >>"$results" ;;
        tool-start) s=$(bench_time "$results" "$figure" "$r" "$side" - tool_start) ;;
      esac
      [ "$side" = tool-start ] || check "$img" "$side" "$first" "$kib"
      rm -f "$img"
      echo "round $r $figure $side: $s s" | tee /dev/fd/3
    done
  done
  bench_report "$results" "$figure" FormatFat32Direct mkfs.fat time | tee /dev/fd/3
  bench_report "$results" "$figure-work" FormatFat32Direct mkfs.fat time "" "<=2" | tee /dev/fd/3
  bench_report "$results" "$figure" tool-start mkfs.fat time | tee /dev/fd/3
done
