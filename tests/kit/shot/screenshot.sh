#!/usr/bin/env bash
# Screenshot check of a program under a real X server:
#   screenshot.sh <emulator> <program.exe> <out-dir> <probe-script> [program args...]
# Starts its own Xvfb (the server picks a free display), a compositor so that
# layered windows are translucent, and a Wine instance with the X11 driver;
# runs the program until it writes <out-dir>/ready, then takes screenshots
# until <probe-script> (python3, given the PNG) accepts one or time runs out.
# Exits 77 (skipped) only when Xvfb is missing.
set -uo pipefail
emu=$1 exe=$2 out=$3 probe=$4
shift 4
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
for tool in import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing"; exit 1; }
done
mkdir -p "$out"
rm -f "$out/ready" "$out"/*.png
work=$(mktemp -d)
pids=()
own_prefix=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # The Wine instance of this check only, once it has one: until then
  # WINEPREFIX is the suite's, whose server every other test runs on.
  if [ -n "$own_prefix" ]; then WINEPREFIX=$own_prefix wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1024x768x24 -br -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
echo "display $DISPLAY"
if command -v xcompmgr >/dev/null 2>&1; then
  xcompmgr -n >/dev/null 2>&1 &
  pids+=($!)
else
  echo "xcompmgr missing: translucency will not show"
fi

# A prefix with the X11 driver, apart from the test prefix and from the
# prefix the program is run in by hand.
export OV_WINE_PROFILE=run
export OV_WINE_INSTANCE="shot${OV_WINE_INSTANCE:+-$OV_WINE_INSTANCE}"
source "$(dirname "$emu")/wine-env.sh"
own_prefix=$WINEPREFIX
bash "$(dirname "$emu")/wine-prefix.sh" >/dev/null 2>&1 8>&- || true

"$emu" "$exe" "$(winepath -w "$out/ready" 2>/dev/null || echo "$out/ready")" "$@" >"$out/program.log" 2>&1 &
prog=$!
pids+=($prog)
for _ in $(seq 600); do
  [ -f "$out/ready" ] && break
  kill -0 "$prog" 2>/dev/null || { echo "program ended early"; cat "$out/program.log"; exit 1; }
  sleep 0.1
done
[ -f "$out/ready" ] || { echo "program never got ready"; exit 1; }

# The compositor paints asynchronously: poll the screen until it shows what
# the probe expects.
for i in $(seq 50); do
  import -window root "$out/shot.png" 2>/dev/null || true
  if [ -f "$out/shot.png" ] && python3 "$probe" "$out/shot.png" >"$out/probe.log" 2>&1; then
    cat "$out/probe.log"
    echo "screenshot: $out/shot.png"
    exit 0
  fi
  sleep 0.2
done
cat "$out/probe.log"
echo "screenshot: $out/shot.png (probe failed)"
exit 1
