#!/usr/bin/env bash
# The run command's own walk, in a Wine prefix of its own:
#   run_walk.sh <build dir> <out dir>
# The program starts as scripts/run.sh starts it (scripts/run-env.sh: the
# installation root, the prefix as a PC with its data drive and the tools'
# stand-ins in System32, the emulator with its demo fixture), on a PC that
# has not run it before, and is walked by mouse from the welcome notice
# over the toolbox and the account site's pages to the online reinstall and
# its restart request (run_walk.py walk; a screenshot of each page in
# <out dir>/shots). Then what the walk left is checked (run_walk.py check),
# and that nothing was written outside the installation root, the prefix and
# the emulator's folder: the run's folder holds those two alone, the Wine
# instance's folder outside its prefix and the source tree are as before.
# Exits 77 (skipped) only when Xvfb or xdotool is missing.
set -uo pipefail
build=$(cd "$1" && pwd) out=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
rm -rf "$out"
mkdir -p "$out/shots" "$out/run"
out=$(cd "$out" && pwd)
area=$out/run

export OV_WINE_PROFILE=run
export OV_WINE_INSTANCE="walk${OV_WINE_INSTANCE:+-$OV_WINE_INSTANCE}"
source "$root/scripts/wine-env.sh"
bash "$root/scripts/wine-prefix.sh" >/dev/null 2>&1 8>&- || { echo "the prefix could not be made"; exit 1; }
BUILD=$build
source "$root/scripts/run-env.sh"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  run_env_stop
}
trap cleanup EXIT

# A PC the program has not run on: no work folders, boot store or data
# folder of an earlier walk.
rm -rf "$WINEPREFIX/drive_d/"* "$WINEPREFIX/drive_d/"'$$'* "$WINEPREFIX/drive_c/"'$$'* \
  "$WINEPREFIX/drive_c/Boot" "$WINEPREFIX/drive_c/ProgramData/OVSysRefitTeluroLy"

Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$out/display" >/dev/null 2>&1 &
run_env_pids+=($!)
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$out/display")"
rm -f "$out/display"
if command -v xcompmgr >/dev/null 2>&1; then xcompmgr -n >/dev/null 2>&1 & run_env_pids+=($!); fi

# What lies outside the three folders, before the run.
touch "$out/before"
sources_before=$(git -C "$root" status --porcelain --untracked-files=all 2>/dev/null | grep -v '^?? build/')

run_env_setup "$area/install" "$area/emulator" || exit 1
run_env_start "$area/install/program"
prog_pid=$run_env_program_pid

rc=0
python3 "$root/tests/UI/real/run_walk.py" walk "$out/shots" "$area/install/program/logs/OVLog.log" \
  "$area/emulator/standin/shutdown.standin.log" || rc=1
# The program ends once its window is closed.
for _ in $(seq 100); do kill -0 "$prog_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$prog_pid" 2>/dev/null; then
  echo "the program did not end after its window was closed"; rc=1
else
  wait "$prog_pid"; code=$?
  [ "$code" -eq 0 ] || { echo "the program ended with exit code $code"; rc=1; }
fi
cp "$area/install/program/logs/OVLog.log" "$out/OVLog.log" 2>/dev/null || true

python3 "$root/tests/UI/real/run_walk.py" check "$area/install" "$WINEPREFIX" "$area/emulator/standin" \
  "$build/standin-programs/OVSysRefitPE.exe" || rc=1

# Nothing written outside the installation root, the prefix and the
# emulator's folder.
others=$(find "$area" -mindepth 1 -maxdepth 1 ! -name install ! -name emulator)
[ -z "$others" ] || { echo "written beside the installation root: $others"; rc=1; }
outside=$(find "$OV_WINE_DIR" -newer "$out/before" ! -path "$WINEPREFIX" ! -path "$WINEPREFIX/*" \
  ! -path "$OV_WINE_DIR" ! -name '.services-up' 2>/dev/null)
[ -z "$outside" ] || { echo "written in the Wine instance's folder outside its prefix: $outside"; rc=1; }
sources_after=$(git -C "$root" status --porcelain --untracked-files=all 2>/dev/null | grep -v '^?? build/')
[ "$sources_before" = "$sources_after" ] || { echo "the source tree changed during the run"; rc=1; }

echo "screenshots: $out/shots"
exit $rc
