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

source "$ROOT/scripts/run-env.sh"
cleanup() {
  rm -f "$OV_WINE_DIR/.services-up"; wineserver -k >/dev/null 2>&1 || true
  run_env_stop
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  run_env_display
  echo "run: no display; the program runs on Xvfb $DISPLAY"
fi

# The program folder: the program and every stand-in, and the service.ini
# that the emulator writes for itself.
prog="$BUILD/run-program"
run_env_program_folder "$prog"
run_env_emulator "$prog" || { echo "run: the service emulator did not start"; exit 1; }
echo "run: the service emulator serves the demo fixture ($(tr '\n' ' ' <"$prog/service.env"))"

# The data folder as an installation leaves it.
run_env_data_folder

if [ -n "$shot" ]; then
  wine "$prog/OVSysRefitTeluroLy.exe" "$@" </dev/null & app=$!
  sleep "${OV_SCREENSHOT_DELAY:-8}"
  import -window root "$shot"
  echo "run: screenshot in $shot"
  kill "$app" 2>/dev/null || true
else
  wine "$prog/OVSysRefitTeluroLy.exe" "$@"
fi
