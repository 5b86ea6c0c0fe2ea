#!/usr/bin/env bash
# Download-engine benchmark (not part of the test suite), everything in one
# run against the loopback test service:
#   - 1 GiB through our dk.dll under Wine (build/bin/net_bench_dk.exe) and
#     through the host's aria2c at the same connection count, once
#     unthrottled and once with the server limiting each connection's rate,
#     so that the throttled figure measures the segmenting (goal: at least
#     0.9 of aria2c, throttled);
#   - the MD5 of a 1 GiB file by Md5FileWithProgress under Wine against the
#     host's md5sum (goal: at least 0.8);
#   - the peak working set of the downloading process while it fetches a
#     5 GiB file (goal: under 100 MB).
# Every figure is printed with its ratio or goal and appended to the log.
#
#   bash scripts/bench-dk.sh
#   OV_BENCH_CONNECTIONS (default 4), OV_BENCH_RATE (bytes per second per
#   connection when throttled, default 16000000), OV_BENCH_BYTES (default
#   1073741824), OV_BENCH_BIG_BYTES (default 5368709120),
#   OV_BENCH_LOG (default build/bench-dk.log)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}

if [ "${1:-}" != "--inner" ]; then
  bash "$ROOT/scripts/build.sh" >/dev/null
  command -v aria2c >/dev/null || { echo "bench-dk: aria2c is missing (scripts/install-host-packages.sh)" >&2; exit 1; }
  export OV_BENCH_LOG=${OV_BENCH_LOG:-$BUILD/bench-dk.log}
  export OV_BENCH_BYTES=${OV_BENCH_BYTES:-1073741824}
  export OV_BENCH_BIG_BYTES=${OV_BENCH_BIG_BYTES:-5368709120}
  export OV_BENCH_CONNECTIONS=${OV_BENCH_CONNECTIONS:-4}
  export OV_BENCH_RATE=${OV_BENCH_RATE:-16000000}
  export OV_BENCH_OUT
  OV_BENCH_OUT=$(mktemp -d "${TMPDIR:-/tmp}/ov-bench-dk.XXXXXX")
  trap 'rm -rf "$OV_BENCH_OUT"' EXIT
  export OV_WINE_PROFILE=test
  bash "$ROOT/scripts/wine-prefix.sh"
  exec 3>>"$OV_BENCH_LOG"
  {
    echo "=== bench-dk $(date -u '+%Y-%m-%d %H:%M:%S') UTC, $OV_BENCH_BYTES bytes, $OV_BENCH_CONNECTIONS connections, throttled at $OV_BENCH_RATE B/s each, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?')"
    echo "host aria2c: $(aria2c --version | head -n 1)"
  } | tee /dev/fd/3
  python3 "$ROOT/tests/service/run_with_server.py" --cert-dir "$BUILD/tests/service/certs" \
    -- bash "$ROOT/scripts/bench-dk.sh" --inner 2>&1 | tee /dev/fd/3
  exit "${PIPESTATUS[0]}"
fi

# Inner part: runs with the service up (OV_TEST_HTTP_URL set).
source "$ROOT/scripts/wine-env.sh"
out=$OV_BENCH_OUT
win_out="Z:${out//\//\\}"
n=$OV_BENCH_CONNECTIONS
now() { date +%s.%N; }

dk_fetch() {  # url file -> prints the engine's line
  "$ROOT/scripts/wine-run.sh" "$BUILD/bin/net_bench_dk.exe" download "$1" "$win_out" "$2" "$n"
}
aria_fetch() {  # url file -> prints seconds
  local t0 t1
  t0=$(now)
  aria2c -q -x "$n" -s "$n" -k 1M --file-allocation=none --allow-overwrite=true \
    --auto-file-renaming=false --console-log-level=error -d "$out" -o "$2" "$1"
  t1=$(now)
  python3 -c "print('%.3f' % ($t1 - $t0))"
}
field() { sed -n "s/.*$1=\([0-9.a-fA-F]*\).*/\1/p" <<<"$2"; }
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
mbs() { python3 -c "print('%.1f' % ($1 / $2 / 1e6))"; }

for mode in unthrottled throttled; do
  url="$OV_TEST_HTTP_URL/bytes/$OV_BENCH_BYTES"
  [ "$mode" = throttled ] && url="$url?rate=$OV_BENCH_RATE"
  line=$(dk_fetch "$url" dk.bin)
  echo "$mode dk.dll: $line"
  [ "$(field bytes "$line")" = "$OV_BENCH_BYTES" ] || { echo "bench-dk: dk.dll did not complete" >&2; exit 1; }
  dk_s=$(field seconds "$line")
  rm -f "$out/dk.bin"
  aria_s=$(aria_fetch "$url" aria.bin)
  [ "$(stat -c %s "$out/aria.bin")" = "$OV_BENCH_BYTES" ] || { echo "bench-dk: aria2c did not complete" >&2; exit 1; }
  [ "$mode" = throttled ] || rm -f "$out/aria.bin"
  goal=""
  [ "$mode" = throttled ] && goal=" (goal >= 0.90)"
  echo "$mode dk.dll $(mbs "$OV_BENCH_BYTES" "$dk_s") MB/s, aria2c $(mbs "$OV_BENCH_BYTES" "$aria_s") MB/s, ratio $(ratio "$aria_s" "$dk_s")$goal"
done

# The MD5 of the 1 GiB file (aria2c's copy; the page cache is warm for both).
md5sum "$out/aria.bin" >/dev/null
line=$("$ROOT/scripts/wine-run.sh" "$BUILD/bin/net_bench_dk.exe" md5 "$win_out\\aria.bin")
echo "md5 Md5FileWithProgress: $line"
ours_s=$(field seconds "$line")
t0=$(now)
host_md5=$(md5sum "$out/aria.bin" | cut -d' ' -f1)
t1=$(now)
host_s=$(python3 -c "print('%.3f' % ($t1 - $t0))")
ours_md5=$(field md5 "$line")
[ "${ours_md5,,}" = "$host_md5" ] || { echo "bench-dk: the digests differ" >&2; exit 1; }
echo "md5 Md5FileWithProgress $(mbs "$OV_BENCH_BYTES" "$ours_s") MB/s, md5sum $(mbs "$OV_BENCH_BYTES" "$host_s") MB/s, ratio $(ratio "$host_s" "$ours_s") (goal >= 0.80)"
rm -f "$out/aria.bin"

# Peak working set while fetching the big file.
line=$(dk_fetch "$OV_TEST_HTTP_URL/bytes/$OV_BENCH_BIG_BYTES" big.bin)
echo "big dk.dll: $line"
[ "$(field bytes "$line")" = "$OV_BENCH_BIG_BYTES" ] || { echo "bench-dk: the big download did not complete" >&2; exit 1; }
peak=$(field peak_working_set "$line")
echo "big peak working set $(python3 -c "print('%.1f' % ($peak / 1e6))") MB over $(mbs "$OV_BENCH_BIG_BYTES" "$(field seconds "$line")") MB/s (goal < 100 MB)"
rm -f "$out/big.bin"
