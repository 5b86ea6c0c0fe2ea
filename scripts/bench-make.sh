#!/usr/bin/env bash
# Boot-drive make benchmark (not part of the test suite): in one run,
#   - the make onto a sparse 8 GiB stick image under Wine
#     (build/bin/udisk_make_tool.exe): the format's writes into the
#     image, then the whole tree on the two partitions and a 4 GiB system
#     image, through the path seam's folders beside the image, and
#   - dd copying a sparse file of the same number of bytes in the same
#     folder, in 64 KiB blocks,
# each timed from the host as a whole process until its output is synced
# (scripts/bench-lib.sh), ROUNDS rounds (at least 5; 6 by default, as an even
# count puts each side first equally often) with the order rotated;
# a make that does not finish fails the script. Three figures, each with both
# medians and the per-round ratio of the speeds (min/median/max): the whole
# processes (goal: at least 0.8 of dd), the format and make alone as the
# tool times them inside, and the image copy alone, each against the same
# dd. Everything it prints is appended to the log.
#
# The anchor does the make's main job the way the make must do it: the image
# copy is CopyFileExW, which Wine copies in 64 KiB reads and writes from the
# (here sparse) source, so dd reads a sparse source and writes 64 KiB blocks;
# on ext4 with kernel 6.18, dd from /dev/zero in 1 MiB blocks took 2-4 times
# as long as in 64 KiB blocks, which made it no anchor for a 64 KiB writer.
# Each side starts alike, outside its timed span: the previous side's output
# deleted, the file system synced, the deletes' discards (online discard)
# settled and a rest; each side's source is a fresh sparse file, so neither
# finds pages of it in the cache.
#
#   bash scripts/bench-make.sh [ROUNDS]
#   OV_BENCH_IMAGE_BYTES (default 4294967296), OV_BENCH_STICK_BYTES (default
#   8589934592), OV_BENCH_REST_S (default 10), OV_BENCH_LOG (default
#   build/bench-make.log)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}
ROUNDS=${1:-6}
[ "$ROUNDS" -ge 5 ] || { echo "bench-make: at least 5 rounds" >&2; exit 2; }
IMAGE_BYTES=${OV_BENCH_IMAGE_BYTES:-4294967296}
STICK_BYTES=${OV_BENCH_STICK_BYTES:-8589934592}
LOG=${OV_BENCH_LOG:-$BUILD/bench-make.log}
REST_S=${OV_BENCH_REST_S:-10}

[ -n "${OV_BENCH_NO_BUILD:-}" ] || cmake --build "$BUILD" --target udisk_make_tool fake_7z >/dev/null
export OV_WINE_PROFILE=test
bash "$ROOT/scripts/wine-prefix.sh"
source "$ROOT/scripts/wine-env.sh"
source "$ROOT/scripts/bench-lib.sh"
"$ROOT/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1
TOOL=$BUILD/bin/udisk_make_tool.exe
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ov-bench-make.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
results=$WORK/results.txt
: >"$results"
exec 3>>"$LOG"
win() { echo "Z:${1//\//\\}"; }

echo "=== bench-make $(date -u '+%Y-%m-%d %H:%M:%S') UTC, stick $STICK_BYTES bytes, image $IMAGE_BYTES bytes, $ROUNDS rounds, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'), load:$(uptime | sed 's/.*load average://')" | tee /dev/fd/3
echo "host: $(df -T "$WORK" | awk 'NR == 2 { print $2 " on " $1 }') ($(findmnt -no OPTIONS -T "$WORK" 2>/dev/null | tr ',' '\n' | grep -x discard || echo 'no online discard')), kernel $(uname -r), $(wine --version), dd from coreutils $(dpkg-query -W -f='${Version}' coreutils 2>/dev/null || echo '?')" | tee /dev/fd/3

# The block device's discard count (field 12 of its stat), or nothing.
DEVICE_STAT=/sys/class/block/$(basename "$(df --output=source "$WORK" | tail -1)")/stat
discards() { if [ -r "$DEVICE_STAT" ]; then awk '{ print $12 }' "$DEVICE_STAT"; fi; }
# Before each side, outside its time: the deletes written back and their
# discards done (sync, then no discard completed for a second, at most 5 s
# of waiting, as other processes discard too), and then a rest of REST_S
# seconds alike for both sides, in which the virtual disk's host drains
# what the last side wrote.
settle() {
  sync -f "$WORK"
  local before after i
  before=$(discards)
  for ((i = 0; i < 5; i++)); do
    sleep 1
    after=$(discards)
    [ "$after" = "$before" ] && break
    before=$after
  done
  sleep "$REST_S"
}
fresh_stick() {
  rm -rf "$WORK/letters" "$WORK/stick.img"
  mkdir "$WORK/letters"
  truncate -s "$STICK_BYTES" "$WORK/stick.img"
}
# The make's output, synced by bench_time: the stick image and every file
# the make left in the partitions' folders.
make_side() {
  wine "$TOOL" "$(win "$WORK/stick.img")" "$(win "$WORK/letters")" "$IMAGE_BYTES" 2>/dev/null | tr -d '\r' >"$WORK/make.out"
  grep -qx 'result=finish' "$WORK/make.out" || { cat "$WORK/make.out" >&2; return 1; }
  find "$WORK/letters" -type f -exec sync {} +
}
dd_side() {
  dd if="$WORK/source.bin" of="$WORK/dd.bin" bs=64K status=none
}
# What one make writes: the room the format's writes take in the sparse
# image, and the files the make left.
made_bytes() {
  local written formatted
  written=$(sed -n 's/^written_bytes=//p' "$WORK/make.out")
  formatted=$(du -B1 "$WORK/stick.img" | cut -f1)
  echo $((formatted + written))
}

# One make untimed first: the byte count for dd, and Wine warmed up.
fresh_stick
make_side || { echo "bench-make: the make did not finish" >&2; exit 1; }
BYTES=$(made_bytes)
echo "one make writes $BYTES bytes" | tee /dev/fd/3

for ((r = 1; r <= ROUNDS; r++)); do
  for side in $(bench_rotated "$r" make dd); do
    case $side in
      make)
        fresh_stick
        settle
        s=$(bench_time "$results" whole "$r" make "$WORK/stick.img" make_side)
        work=$(awk -F= '/^(format|make)_ms=/ { ms += $2 } END { printf "%.4f", ms / 1000 }' "$WORK/make.out")
        copy=$(awk -F= '/^copy_ms=/ { printf "%.4f", $2 / 1000 }' "$WORK/make.out")
        echo "work $r make $work" >>"$results"
        echo "copy $r make $copy" >>"$results"
        extra=" (format and make alone $work s, image copy $copy s, $(made_bytes) bytes)"
        rm -rf "$WORK/letters" "$WORK/stick.img" ;;
      dd)
        rm -f "$WORK/dd.bin" "$WORK/source.bin"
        truncate -s "$BYTES" "$WORK/source.bin"
        settle
        s=$(bench_time "$results" whole "$r" dd "$WORK/dd.bin" dd_side)
        [ "$(stat -c %s "$WORK/dd.bin")" = "$BYTES" ] || { echo "bench-make: dd wrote $(stat -c %s "$WORK/dd.bin") bytes" >&2; exit 1; }
        echo "work $r dd $s" >>"$results"
        echo "copy $r dd $s" >>"$results"
        extra=""
        rm -f "$WORK/dd.bin" "$WORK/source.bin" ;;
    esac
    echo "round $r $side: $s s$extra, load $(cut -d' ' -f1-3 /proc/loadavg)" | tee /dev/fd/3
  done
done
bench_report "$results" whole make dd speed "$BYTES" ">=0.8" | tee /dev/fd/3
bench_report "$results" work make dd speed "$BYTES" | tee /dev/fd/3
bench_report "$results" copy make dd speed "$BYTES" | tee /dev/fd/3
