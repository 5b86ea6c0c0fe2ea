#!/usr/bin/env bash
# Download benchmark (not part of the test suite): 1 GiB from the loopback test
# service into a file, in the same run, through
#   - async_http_client::HttpClient (build/bin/net_bench_download.exe, Wine),
#   - curl.exe built from the same libcurl (Wine),
#   - the host's own curl,
# each several rounds in rotating order; prints the median throughput of each
# and HttpClient's ratio to the other two. The goal is at least 0.95 of
# curl.exe. Everything it prints is appended to the log.
#
#   bash scripts/bench-http.sh [ROUNDS]
#   OV_BENCH_BYTES (default 1073741824), OV_BENCH_LOG (default build/bench-http.log)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}

if [ "${1:-}" != "--inner" ]; then
  ROUNDS=${1:-3}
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
    echo "=== bench-http $(date -u '+%Y-%m-%d %H:%M:%S') UTC, $OV_BENCH_BYTES bytes, $ROUNDS rounds, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?')"
    echo "host curl: $(curl --version | head -n 1)"
  } | tee /dev/fd/3
  python3 "$ROOT/tests/service/run_with_server.py" --cert-dir "$BUILD/tests/service/certs" \
    -- bash "$ROOT/scripts/bench-http.sh" --inner 2>&1 | tee /dev/fd/3
  exit "${PIPESTATUS[0]}"
fi

# Inner part: runs with the service up (OV_TEST_HTTP_URL set).
source "$ROOT/scripts/wine-env.sh"
url="$OV_TEST_HTTP_URL/bytes/$OV_BENCH_BYTES"
out=$OV_BENCH_OUT
win_out="Z:${out//\//\\}"
results=$out/results.txt
: >"$results"
fmt='bytes=%{size_download} seconds=%{time_total} speed=%{speed_download} status=%{http_code}\n'

run_one() {  # client round
  local line
  case $1 in
    httpclient) line=$("$ROOT/scripts/wine-run.sh" "$BUILD/bin/net_bench_download.exe" "$url" "$win_out\\httpclient.bin") ;;
    curl.exe)   line=$("$ROOT/scripts/wine-run.sh" "$OV_BENCH_CURL_EXE" -s -o "$win_out\\curlexe.bin" -w "$fmt" "$url") ;;
    host-curl)  line=$(curl -s -o "$out/hostcurl.bin" -w "$fmt" "$url") ;;
  esac
  rm -f "$out"/*.bin
  local bytes speed
  bytes=$(sed -n 's/.*bytes=\([0-9]*\).*/\1/p' <<<"$line")
  speed=$(sed -n 's/.*speed=\([0-9.]*\).*/\1/p' <<<"$line")
  echo "round $2 $1: $line"
  if [ "$bytes" != "$OV_BENCH_BYTES" ]; then
    echo "bench-http: $1 received $bytes of $OV_BENCH_BYTES bytes" >&2
    return 1
  fi
  echo "$1 $speed" >>"$results"
}

clients=(httpclient curl.exe host-curl)
for ((r = 1; r <= OV_BENCH_ROUNDS; r++)); do
  for ((i = 0; i < 3; i++)); do
    run_one "${clients[$(((i + r - 1) % 3))]}" "$r"
  done
done

python3 - "$results" <<'EOF'
import statistics, sys
speeds = {}
for line in open(sys.argv[1]):
    name, speed = line.split()
    speeds.setdefault(name, []).append(float(speed))
med = {k: statistics.median(v) for k, v in speeds.items()}
for k in ("httpclient", "curl.exe", "host-curl"):
    print("median %-10s %8.1f MB/s" % (k, med[k] / 1e6))
print("ratio HttpClient/curl.exe  %.2f (goal >= 0.95)" % (med["httpclient"] / med["curl.exe"]))
print("ratio HttpClient/host curl %.2f" % (med["httpclient"] / med["host-curl"]))
EOF
