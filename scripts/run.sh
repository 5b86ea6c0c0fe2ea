#!/usr/bin/env bash
# The run command: builds the program and starts it under Wine as an
# installation leaves it, on a prefix of its own that looks like a Windows PC
# (scripts/run-env.sh): the installation root build/run-install (the program
# folder with every stand-in and a service.ini aimed at the service emulator,
# the WinPE-side program beside it), a data drive D:, the stand-ins of dism,
# bcdedit, netsh and shutdown in System32, and the emulator, started here with
# its demo fixture on loopback only (its output in build/run-emulator). When
# the program asks the shutdown stand-in to restart the computer, the command
# says so. Without a display it starts Xvfb; pass --screenshot FILE to save a
# picture of the screen after a few seconds (needs no display of your own).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/no-aslr.sh"
BUILD=${OV_BUILD_DIR:-$ROOT/build}
shot=""
if [ "${1:-}" = "--screenshot" ]; then shot=${2:?file}; shift 2; fi

bash "$ROOT/scripts/build.sh"

export OV_WINE_PROFILE=run
bash "$ROOT/scripts/wine-prefix.sh"
source "$ROOT/scripts/wine-env.sh"

source "$ROOT/scripts/run-env.sh"
# Where randomisation stays on, a start of the program that Wine failed before
# the program ran is made once more (scripts/no-aslr.sh).
[ -z "${OV_ASLR_ON:-}" ] || run_env_wine=no_aslr_wine
install=$BUILD/run-install
emulator=$BUILD/run-emulator
prog=$install/program
reported=0
# Each restart the program asked for, once.
report_restarts() {
  local line n=0
  while IFS= read -r line; do
    n=$((n + 1))
    [ "$n" -gt "$reported" ] || continue
    echo "run: the program asked to restart the computer: \"$line\" (the shutdown stand-in recorded it and restarts nothing)"
  done < <(run_env_restart_requests)
  [ "$n" -le "$reported" ] || reported=$n
}
cleanup() {
  report_restarts
  rm -f "$OV_WINE_DIR/.services-up"; wineserver -k >/dev/null 2>&1 || true
  run_env_stop
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  run_env_display
  echo "run: no display; the program runs on Xvfb $DISPLAY"
fi

run_env_setup "$install" "$emulator" || { echo "run: the program's environment could not be made"; exit 1; }
echo "run: the service emulator serves the demo fixture ($(tr '\n' ' ' <"$emulator/service.env"))"
echo "run: the installation root is $install"

run_env_start "$prog" "$@"
if [ -n "$shot" ]; then
  sleep "${OV_SCREENSHOT_DELAY:-8}"
  import -window root "$shot"
  echo "run: screenshot in $shot"
  kill "$run_env_program_pid" 2>/dev/null || true
else
  while kill -0 "$run_env_program_pid" 2>/dev/null; do
    report_restarts
    sleep 1
  done
  status=0
  wait "$run_env_program_pid" || status=$?
  exit "$status"
fi
