#!/usr/bin/env bash
# Download benchmark (not part of the test suite; loopback only): one file
# from the loopback test service into a file, through
#   - async_http_client::HttpClient (build/bin/net_bench_download.exe, Wine),
#   - curl.exe built from the same libcurl (Wine),
#   - the host's own curl,
# each timed from the host as a whole process until its file is synced
# (scripts/bench-lib.sh), ROUNDS rounds (at least 5) with the order rotated.
# Every file is checked (size and MD5 against the service's pattern); a wrong
# file fails the script. Prints each side's median and HttpClient's ratio
# to the other two per round as min/median/max (goal: at least 0.95 of
# curl.exe). Everything it prints is appended to the log.
#
#   bash scripts/bench-http.sh [ROUNDS]
#   OV_BENCH_BYTES (default 1073741824), OV_BENCH_LOG (default build/bench-http.log)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}

if [ "${1:-}" != "--inner" ]; then
  ROUNDS=${1:-5}
  [ "$ROUNDS" -ge 5 ] || { echo "bench-http: at least 5 rounds" >&2; exit 2; }
  bash "$ROOT/scripts/build.sh" >/dev/null
  DEPS=$(bash "$ROOT/scripts/build-deps.sh" | tail -n 1)
  export OV_BENCH_CURL_EXE=$DEPS/bin/curl.exe
  export OV_BENCH_LOG=${OV_BENCH_LOG:-$BUILD/bench-http.log}
  export OV_BENCH_BYTES=${OV_BENCH_BYTES:-1073741824}
  export OV_BENCH_ROUNDS=$ROUNDS
  export OV_BENCH_OUT
  OV_BENCH_OUT=$(mktemp -d "${TMPDIR:-/tmp}/ov-bench-http.XXXXXX")
  trap 'rm -rf "$OV_BENCH_OUT"' EXIT
  export OV_WINE_PROFILE=test
  bash "$ROOT/scripts/wine-prefix.sh"
  exec 3>>"$OV_BENCH_LOG"
  {
    echo "=== bench-http $(date -u '+%Y-%m-%d %H:%M:%S') UTC, $OV_BENCH_BYTES bytes, $ROUNDS rounds, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'), load:$(uptime | sed 's/.*load average://')"
    echo "host curl: $(curl --version | head -n 1)"
  } | tee /dev/fd/3
  python3 "$ROOT/tests/service/run_with_server.py" --cert-dir "$BUILD/tests/service/certs" \
    -- bash "$ROOT/scripts/bench-http.sh" --inner 2>&1 | tee /dev/fd/3
  exit "${PIPESTATUS[0]}"
fi

# Inner part: runs with the service up (OV_TEST_HTTP_URL set).
source "$ROOT/scripts/wine-env.sh"
source "$ROOT/scripts/bench-lib.sh"
# The prefix's server and services up before the first timed start.
"$ROOT/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1
url="$OV_TEST_HTTP_URL/bytes/$OV_BENCH_BYTES"
out=$OV_BENCH_OUT
win_out="Z:${out//\//\\}"
results=$out/results.txt
: >"$results"
md5=$(bench_pattern_md5 "$OV_BENCH_BYTES")

run_one() {  # client round
  local file
  case $1 in
    httpclient)
      file=$out/httpclient.bin
      bench_time "$results" download "$2" "$1" "$file" \
        wine "$BUILD/bin/net_bench_download.exe" "$url" "$win_out\\httpclient.bin" >/dev/null ;;
    curl.exe)
      file=$out/curlexe.bin
      bench_time "$results" download "$2" "$1" "$file" \
        wine "$OV_BENCH_CURL_EXE" -s -f -o "$win_out\\curlexe.bin" "$url" >/dev/null ;;
    host-curl)
      file=$out/hostcurl.bin
      bench_time "$results" download "$2" "$1" "$file" curl -s -f -o "$file" "$url" >/dev/null ;;
  esac
  bench_check "$file" "$OV_BENCH_BYTES" "$md5" "$1"
  rm -f "$file"
  echo "round $2 $1: $(awk -v f=download -v r="$2" -v s="$1" '$1 == f && $2 == r && $3 == s { print $4 " s" }' "$results")"
}

for ((r = 1; r <= OV_BENCH_ROUNDS; r++)); do
  for client in $(bench_rotated "$r" httpclient curl.exe host-curl); do run_one "$client" "$r"; done
done

bench_report "$results" download httpclient curl.exe speed "$OV_BENCH_BYTES" ">=0.95"
bench_report "$results" download httpclient host-curl speed "$OV_BENCH_BYTES"
