#!/usr/bin/env bash
# The run command: builds the program and starts it under Wine, in a prefix of
# its own. Without a display it starts Xvfb; pass --screenshot FILE to save a
# picture of the screen after a few seconds (needs no display of your own).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}
shot=""
if [ "${1:-}" = "--screenshot" ]; then shot=${2:?file}; shift 2; fi

bash "$ROOT/scripts/build.sh"

export OV_WINE_PROFILE=run
bash "$ROOT/scripts/wine-prefix.sh"
source "$ROOT/scripts/wine-env.sh"

pids=()
cleanup() {
  rm -f "$OV_WINE_DIR/.services-up"; wineserver -k >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do [ -e /tmp/.X11-unix/X$n ] || break; done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  echo "run: no display; the program runs on Xvfb $DISPLAY"
fi

if [ -n "$shot" ]; then
  wine "$BUILD/bin/OVSysRefitTeluroLy.exe" "$@" </dev/null & app=$!
  sleep "${OV_SCREENSHOT_DELAY:-8}"
  import -window root "$shot"
  echo "run: screenshot in $shot"
  kill "$app" 2>/dev/null || true
else
  wine "$BUILD/bin/OVSysRefitTeluroLy.exe" "$@"
fi
