#!/usr/bin/env bash
# Start-up benchmark (not part of the test suite; loopback only): the
# program against a floor, both started from the host as scripts/run.sh
# starts the program (Wine's X11 driver on an Xvfb display of its own with a
# compositing manager, the program folder with every stand-in, the service
# emulator with its demo fixture, a warm Wine server), ROUNDS rounds (at
# least 5) with the order rotated:
#   - floor: build/bin/ui_bench_startup_floor.exe, a bare window with one
#     painted line;
#   - program: OVSysRefitTeluroLy.exe as an installation leaves it;
#   - program-no-animation: the same without the start-up animation's
#     stand-in (KrSetupLoading.exe, a process of its own that the start-up
#     waits for), to show what that stand-in costs.
# Start-up is the time from the host's start of the process to its first
# full paint (the floor's line; the program's "first full paint" line in its
# log, written once the whole main window is on the screen), both on the
# host's clock. Memory is the peak working set (VmHWM) 10 s after that
# paint. Prints both per round, each side's median and the per-round ratios
# to the floor (min/median/max; goal: start-up at most 2x), then the last
# round's start-up steps of both program sides and the memory table of the
# floor and the program by kind. Everything it prints is appended to the log.
#
#   bash scripts/bench-startup.sh [ROUNDS]
#   OV_BENCH_LOG (default build/bench-startup.log), OV_BENCH_IDLE_S (default 10)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}
ROUNDS=${1:-5}
[ "$ROUNDS" -ge 5 ] || { echo "bench-startup: at least 5 rounds" >&2; exit 2; }
LOG=${OV_BENCH_LOG:-$BUILD/bench-startup.log}
IDLE_S=${OV_BENCH_IDLE_S:-10}

[ -n "${OV_BENCH_NO_BUILD:-}" ] || bash "$ROOT/scripts/build.sh" >/dev/null
export OV_WINE_PROFILE=run
bash "$ROOT/scripts/wine-prefix.sh"
source "$ROOT/scripts/wine-env.sh"
source "$ROOT/scripts/run-env.sh"
source "$ROOT/scripts/bench-lib.sh"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ov-bench-startup.XXXXXX")
cleanup() {
  [ -z "${app:-}" ] || kill -9 "$app" 2>/dev/null || true
  rm -f "$OV_WINE_DIR/.services-up"; wineserver -k >/dev/null 2>&1 || true
  run_env_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
exec 3>>"$LOG"
results=$WORK/results.txt
: >"$results"

# The display is always one of its own, so that nothing else draws on it.
unset DISPLAY
run_env_display
prog=$BUILD/bench-startup/program
plain=$BUILD/bench-startup/program-no-animation
rm -rf "$BUILD/bench-startup"
run_env_program_folder "$plain"
rm -f "$plain/KrSetupLoading.exe"
run_env_program_folder "$prog"
run_env_emulator "$prog"
cp "$prog/service.ini" "$plain/"
run_env_data_folder
# A warm server, as the program meets it on a running Windows.
# (Detached, or Wine's services would hold this script's output open.)
setsid wineserver -p </dev/null >/dev/null 2>&1 || true
setsid wine cmd /c exit </dev/null >/dev/null 2>&1 || true
floor_result=$WORK/floor.result
floor_result_win=$(winepath -w "$floor_result" 2>/dev/null)

echo "=== bench-startup $(date -u '+%Y-%m-%d %H:%M:%S') UTC, $ROUNDS rounds, idle ${IDLE_S} s, $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?'), load:$(uptime | sed 's/.*load average://')" | tee /dev/fd/3
echo "host: $(wine --version), Xvfb $DISPLAY" | tee /dev/fd/3

# Waits (bounded) until the side's first full paint is known; prints its
# time (seconds since 1970).
paint_time() {
  local side=$1 folder=$2 line
  for _ in $(seq 1200); do
    if [ "$side" = floor ]; then
      line=$(sed -n 's/^first_paint=//p' "$floor_result" 2>/dev/null | tr -d '\r')
    else
      line=$(sed -n 's/.*first full paint at \([0-9.]*\) .*/\1/p' "$folder/logs/OVLog.log" 2>/dev/null | head -n 1)
    fi
    if [ -n "$line" ]; then echo "$line"; return 0; fi
    kill -0 "$app" 2>/dev/null || { echo "bench-startup: $side ended before its first paint" >&2; return 1; }
    sleep 0.025
  done
  echo "bench-startup: $side showed no first paint within 30 s" >&2
  return 1
}

# The Linux process of the Windows program that `wine` became.
program_pid() {
  local pid=$1 name=$2
  for _ in $(seq 200); do
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qi "$name"; then echo "$pid"; return 0; fi
    sleep 0.01
  done
  echo "$pid"
}

run_side() {  # side round
  local side=$1 round=$2 folder="" exe t0 paint pid peak
  case $side in
    floor) exe=$BUILD/bin/ui_bench_startup_floor.exe; rm -f "$floor_result" ;;
    program) folder=$prog ;;
    program-no-animation) folder=$plain ;;
  esac
  if [ -n "$folder" ]; then
    exe=$folder/OVSysRefitTeluroLy.exe
    rm -rf "$folder/logs"
  fi
  t0=$(bench_now)
  if [ "$side" = floor ]; then
    wine "$exe" "$floor_result_win" </dev/null >/dev/null 2>&1 &
  else
    wine "$exe" </dev/null >/dev/null 2>&1 &
  fi
  app=$!
  paint=$(paint_time "$side" "$folder")
  pid=$(program_pid "$app" "$(basename "$exe")")
  local startup
  startup=$(awk -v a="$t0" -v b="$paint" 'BEGIN { printf "%.4f", b - a / 1e9 }')
  echo "startup $round $side $startup" >>"$results"
  # The working set's peak once the program has been idle for a while.
  local wake
  wake=$(awk -v p="$paint" -v i="$IDLE_S" -v now="$(bench_now)" 'BEGIN { w = p + i - now / 1e9; printf "%.3f", (w > 0 ? w : 0) }')
  sleep "$wake"
  peak=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1000 }' "/proc/$pid/status")
  echo "peak $round $side $peak" >>"$results"
  python3 "$ROOT/scripts/bench-memory.py" "$pid" "${folder:-$BUILD/bin}" >"$WORK/memory.$side"
  [ -z "$folder" ] || cp "$folder/logs/OVLog.log" "$WORK/log.$side"
  kill -9 "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
  # The animation's stand-in ends with the program (its job); wait for it.
  for _ in $(seq 100); do
    pgrep -f KrSetupLoading.exe >/dev/null 2>&1 || break
    sleep 0.05
  done
  echo "round $round $side: first full paint after $startup s, peak working set $peak MB" | tee /dev/fd/3
}

# The server's first window starts Wine's desktop process, which a running
# Windows has up already: one untimed start of the floor, so that it does
# not fall on the first round's first side.
rm -f "$floor_result"
wine "$BUILD/bin/ui_bench_startup_floor.exe" "$floor_result_win" </dev/null >/dev/null 2>&1 &
app=$!
paint_time floor "" >/dev/null || true
kill -9 "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""

for ((r = 1; r <= ROUNDS; r++)); do
  for side in $(bench_rotated "$r" floor program program-no-animation); do run_side "$side" "$r"; done
done

{
  bench_report "$results" startup program floor time "" "<=2"
  bench_report "$results" startup program-no-animation floor time "" "<=2"
  bench_report "$results" peak program floor time "" "" MB
  bench_report "$results" peak program-no-animation floor time "" "" MB
  for side in program program-no-animation; do
    echo "start-up steps of $side (last round):"
    grep -a "start-up" "$WORK/log.$side" | sed 's/^.*\] \[[a-z]*\] /  /'
  done
  echo "memory by kind, kB resident ${IDLE_S} s after the first paint (last round):"
  python3 - "$WORK/memory.floor" "$WORK/memory.program" "$WORK/memory.program-no-animation" <<'EOF'
import sys
tables = []
for path in sys.argv[1:]:
    rows = {}
    for line in open(path):
        name, kb = line.rstrip("\n").rsplit("\t", 1)
        rows[name] = int(kb)
    tables.append(rows)
names = sorted(set().union(*tables), key=lambda n: (n == "total", -max(t.get(n, 0) for t in tables)))
print("  %-72s %9s %9s %9s" % ("kind", "floor", "program", "no anim."))
for name in names:
    print("  %-72s %9d %9d %9d" % ((name,) + tuple(t.get(name, 0) for t in tables)))
EOF
} | tee /dev/fd/3
