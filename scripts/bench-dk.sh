#!/usr/bin/env bash
# Download-engine benchmark (not part of the test suite; loopback only),
# everything in one run against the loopback test service:
#   - a file through our dk.dll under Wine (build/bin/net_bench_dk.exe) and
#     through the host's aria2c with the same connection count (1, 4 and
#     16), unthrottled and with the server holding each connection to a
#     rate over time, so that the throttled figure measures the segmenting
#     (goal: at least 0.9 of aria2c, throttled);
#   - the MD5 of the file by Md5FileWithProgress under Wine against the
#     host's md5sum, page cache warm for both (goal: at least 0.8);
#   - the peak working set of the downloading process while it fetches a
#     5 GiB file (goal: under 100 MB).
# Each side is timed from the host as a whole process until its file is
# synced (scripts/bench-lib.sh), ROUNDS rounds (at least 5) with the order
# rotated; every file is checked (size and MD5 against the service's
# pattern) and a wrong one fails the script. Each figure is printed with
# both medians and the per-round ratio (min/median/max), and appended to
# the log.
#
#   bash scripts/bench-dk.sh [ROUNDS]
#   OV_BENCH_CONNECTIONS (default "1 4 16"), OV_BENCH_RATE (bytes per
#   second per connection when throttled, default 16000000), OV_BENCH_BYTES
#   (default 1073741824), OV_BENCH_THROTTLED_BYTES (default 268435456),
#   OV_BENCH_BIG_BYTES (default 5368709120), OV_BENCH_LOG (default
#   build/bench-dk.log)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}

if [ "${1:-}" != "--inner" ]; then
  ROUNDS=${1:-5}
  [ "$ROUNDS" -ge 5 ] || { echo "bench-dk: at least 5 rounds" >&2; exit 2; }
  bash "$ROOT/scripts/build.sh" >/dev/null
  command -v aria2c >/dev/null || { echo "bench-dk: aria2c is missing (scripts/install-host-packages.sh)" >&2; exit 1; }
  export OV_BENCH_ROUNDS=$ROUNDS
  export OV_BENCH_LOG=${OV_BENCH_LOG:-$BUILD/bench-dk.log}
  export OV_BENCH_BYTES=${OV_BENCH_BYTES:-1073741824}
  export OV_BENCH_THROTTLED_BYTES=${OV_BENCH_THROTTLED_BYTES:-268435456}
  export OV_BENCH_BIG_BYTES=${OV_BENCH_BIG_BYTES:-5368709120}
  export OV_BENCH_CONNECTIONS=${OV_BENCH_CONNECTIONS:-1 4 16}
  export OV_BENCH_RATE=${OV_BENCH_RATE:-16000000}
  export OV_BENCH_OUT
  OV_BENCH_OUT=$(mktemp -d "${TMPDIR:-/tmp}/ov-bench-dk.XXXXXX")
  trap 'rm -rf "$OV_BENCH_OUT"' EXIT
  export OV_WINE_PROFILE=test
  bash "$ROOT/scripts/wine-prefix.sh"
  exec 3>>"$OV_BENCH_LOG"
  {
    echo "=== bench-dk $(date -u '+%Y-%m-%d %H:%M:%S') UTC, $OV_BENCH_BYTES bytes ($OV_BENCH_THROTTLED_BYTES throttled at $OV_BENCH_RATE B/s per connection), connections $OV_BENCH_CONNECTIONS, $ROUNDS rounds, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'), load:$(uptime | sed 's/.*load average://')"
    echo "host aria2c: $(aria2c --version | head -n 1)"
  } | tee /dev/fd/3
  python3 "$ROOT/tests/service/run_with_server.py" --cert-dir "$BUILD/tests/service/certs" \
    -- bash "$ROOT/scripts/bench-dk.sh" --inner 2>&1 | tee /dev/fd/3
  exit "${PIPESTATUS[0]}"
fi

# Inner part: runs with the service up (OV_TEST_HTTP_URL set).
source "$ROOT/scripts/wine-env.sh"
source "$ROOT/scripts/bench-lib.sh"
"$ROOT/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1
out=$OV_BENCH_OUT
win_out="Z:${out//\//\\}"
results=$out/results.txt
: >"$results"
field() { sed -n "s/.*$1=\([0-9.a-fA-F]*\).*/\1/p" <<<"$2"; }

dk_fetch() {  # url file connections
  wine "$BUILD/bin/net_bench_dk.exe" download "$1" "$win_out" "$2" "$3" >"$out/dk.line"
}
aria_fetch() {  # url file connections
  aria2c -q -x "$3" -s "$3" -k 1M --file-allocation=none --allow-overwrite=true \
    --auto-file-renaming=false --console-log-level=error -d "$out" -o "$2" "$1"
}

for mode in unthrottled throttled; do
  bytes=$OV_BENCH_BYTES
  [ "$mode" = throttled ] && bytes=$OV_BENCH_THROTTLED_BYTES
  md5=$(bench_pattern_md5 "$bytes")
  url="$OV_TEST_HTTP_URL/bytes/$bytes"
  [ "$mode" = throttled ] && url="$url?rate=$OV_BENCH_RATE"
  for n in $OV_BENCH_CONNECTIONS; do
    figure="$mode-$n"
    for ((r = 1; r <= OV_BENCH_ROUNDS; r++)); do
      for side in $(bench_rotated "$r" dk.dll aria2c); do
        if [ "$side" = dk.dll ]; then
          s=$(bench_time "$results" "$figure" "$r" dk.dll "$out/dk.bin" dk_fetch "$url" dk.bin "$n")
          bench_check "$out/dk.bin" "$bytes" "$md5" dk.dll
          rm -f "$out/dk.bin"
        else
          s=$(bench_time "$results" "$figure" "$r" aria2c "$out/aria.bin" aria_fetch "$url" aria.bin "$n")
          bench_check "$out/aria.bin" "$bytes" "$md5" aria2c
          rm -f "$out/aria.bin"
        fi
        echo "round $r $figure $side: $s s"
      done
    done
    goal=""
    [ "$mode" = throttled ] && goal=">=0.90"
    bench_report "$results" "$figure" dk.dll aria2c speed "$bytes" $goal
  done
done

# The MD5 of the unthrottled file, read from a warm page cache by both.
bytes=$OV_BENCH_BYTES
md5=$(bench_pattern_md5 "$bytes")
aria_fetch "$OV_TEST_HTTP_URL/bytes/$bytes" hash.bin 4
bench_check "$out/hash.bin" "$bytes" "$md5" aria2c
md5sum "$out/hash.bin" >/dev/null
for ((r = 1; r <= OV_BENCH_ROUNDS; r++)); do
  for side in $(bench_rotated "$r" Md5FileWithProgress md5sum); do
    if [ "$side" = md5sum ]; then
      s=$(bench_time "$results" md5 "$r" md5sum - bash -c "md5sum '$out/hash.bin' >'$out/md5.line'")
      digest=$(cut -d' ' -f1 "$out/md5.line")
    else
      s=$(bench_time "$results" md5 "$r" Md5FileWithProgress - \
        bash -c "wine '$BUILD/bin/net_bench_dk.exe' md5 '$win_out\\hash.bin' >'$out/md5.line'")
      digest=$(field md5 "$(cat "$out/md5.line")")
    fi
    [ "${digest,,}" = "$md5" ] || { echo "bench-dk: $side gave the digest $digest, not $md5" >&2; exit 1; }
    echo "round $r md5 $side: $s s"
  done
done
bench_report "$results" md5 Md5FileWithProgress md5sum speed "$bytes" ">=0.80"
rm -f "$out/hash.bin"

# Peak working set while fetching the big file.
bytes=$OV_BENCH_BIG_BYTES
dk_fetch "$OV_TEST_HTTP_URL/bytes/$bytes" big.bin 4
line=$(cat "$out/dk.line")
echo "big dk.dll: $line"
bench_check "$out/big.bin" "$bytes" "$(bench_pattern_md5 "$bytes")" dk.dll
peak=$(field peak_working_set "$line")
echo "big: peak working set $(python3 -c "print('%.1f' % ($peak / 1e6))") MB over $(python3 -c "print('%.1f' % ($bytes / float('$(field seconds "$line")') / 1e6))") MB/s (goal < 100 MB)"
rm -f "$out/big.bin"
