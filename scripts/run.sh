#!/usr/bin/env bash
# The run command: builds the program and starts it under Wine, in a prefix of
# its own, as an installation leaves it: every stand-in beside the program, a
# service.ini aimed at the service emulator (started here with its demo
# fixture, on loopback only) and a config.ini in the data folder. Without a
# display it starts Xvfb; pass --screenshot FILE to save a picture of the
# screen after a few seconds (needs no display of your own).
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
  # The program's windows are translucent: without a compositing manager the
  # X server draws them black.
  if command -v xcompmgr >/dev/null 2>&1; then xcompmgr -n >/dev/null 2>&1 & pids+=($!); fi
  echo "run: no display; the program runs on Xvfb $DISPLAY"
fi

# The program folder: the program and every stand-in, and the service.ini
# that the emulator writes for itself.
prog="$BUILD/run-program"
mkdir -p "$prog" "$prog/standin"
for f in OVSysRefitTeluroLy.exe vip.dll node.dll adv.dll catchhelper.dll KrHotPlug.dll dk.dll; do
  cp "$BUILD/bin/$f" "$prog/"
done
cp "$BUILD/fakes/KrSetupLoading.exe" "$BUILD/fakes/KrUp.exe" "$prog/"
rm -f "$prog/service.ini"
python3 "$ROOT/tests/service/service.py" --service-ini "$prog/service.ini" >"$prog/service.env" 2>"$prog/service.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$prog/service.ini" ] && break; sleep 0.1; done
[ -s "$prog/service.ini" ] || { echo "run: the service emulator did not start"; cat "$prog/service.err"; exit 1; }
echo "run: the service emulator serves the demo fixture ($(tr '\n' ' ' <"$prog/service.env"))"

# The data folder as an installation leaves it.
data="$WINEPREFIX/drive_c/ProgramData/OVSysRefitTeluroLy"
mkdir -p "$data"
if [ ! -f "$data/config.ini" ]; then
  { printf '\xff\xfe'; printf '[App]\r\nsid=001\r\n' | iconv -f UTF-8 -t UTF-16LE; } >"$data/config.ini"
fi
export OV_STANDIN_DIR="$(winepath -w "$prog/standin" 2>/dev/null)"

if [ -n "$shot" ]; then
  wine "$prog/OVSysRefitTeluroLy.exe" "$@" </dev/null & app=$!
  sleep "${OV_SCREENSHOT_DELAY:-8}"
  import -window root "$shot"
  echo "run: screenshot in $shot"
  kill "$app" 2>/dev/null || true
else
  wine "$prog/OVSysRefitTeluroLy.exe" "$@"
fi
