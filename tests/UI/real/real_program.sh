#!/usr/bin/env bash
# The real program once, as a user starts it, in a Wine prefix of its own:
#   real_program.sh <emulator> <bin dir> <fakes dir> <out dir> <watcher.exe>
# The program folder holds OVSysRefitTeluroLy.exe with every stand-in beside
# it and a service.ini aimed at the service emulator; the data folder holds
# the config.ini an installation leaves. The watcher starts the program,
# waits for its main window, the screenshot is taken, the watcher closes the
# window and reports exit code 0; the log must show no error and the
# shutdown through the download engine.
# Exits 77 (skipped) only when Xvfb is missing.
set -uo pipefail
emu=$1 bin=$2 fakes=$3 out=$4 watcher=$5
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
mkdir -p "$out"
rm -f "$out"/*.png "$out/ready" "$out/done"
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

Xvfb -displayfd 5 -screen 0 1280x800x24 -br -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
if command -v xcompmgr >/dev/null 2>&1; then xcompmgr -n >/dev/null 2>&1 & pids+=($!); fi

export OV_WINE_PROFILE=run
export OV_WINE_INSTANCE="real${OV_WINE_INSTANCE:+-$OV_WINE_INSTANCE}"
source "$(dirname "$emu")/wine-env.sh"
own_prefix=$WINEPREFIX
bash "$(dirname "$emu")/wine-prefix.sh" >/dev/null 2>&1 8>&- || true

# The service emulator with the demo fixture, on loopback ports of its own.
prog="$work/prog"
mkdir -p "$prog" "$work/standin"
python3 "$root/tests/service/service.py" --service-ini "$prog/service.ini" >"$work/service.env" 2>"$work/service.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$prog/service.ini" ] && break; sleep 0.1; done
[ -s "$prog/service.ini" ] || { echo "the emulator did not start"; cat "$work/service.err"; exit 1; }

for f in OVSysRefitTeluroLy.exe vip.dll node.dll adv.dll catchhelper.dll KrHotPlug.dll dk.dll; do
  cp "$bin/$f" "$prog/" || { echo "missing $f"; exit 1; }
done
cp "$fakes/KrSetupLoading.exe" "$fakes/KrUp.exe" "$prog/"
data="$WINEPREFIX/drive_c/ProgramData/OVSysRefitTeluroLy"
rm -rf "$data"; mkdir -p "$data"
printf '\xff\xfe' >"$data/config.ini"
printf '[App]\r\nsid=001\r\n' | iconv -f UTF-8 -t UTF-16LE >>"$data/config.ini"
export OV_STANDIN_DIR="$(winepath -w "$work/standin" 2>/dev/null)"

"$emu" "$watcher" "$(winepath -w "$prog/OVSysRefitTeluroLy.exe")" "$(winepath -w "$out/ready")" \
  "$(winepath -w "$out/done")" >"$out/watcher.log" 2>&1 &
watch=$!
# The watcher's own bounds (the main window, then the welcome reminder)
# end it first: this one only ends a watcher that hangs.
for _ in $(seq 1500); do
  [ -f "$out/ready" ] && break
  kill -0 "$watch" 2>/dev/null || break
  sleep 0.1
done
if [ ! -f "$out/ready" ]; then echo "the main window never showed"; cat "$out/watcher.log"; exit 1; fi
ok=1
for _ in $(seq 30); do
  import -window root "$out/main_window.png" 2>/dev/null || true
  if python3 "$(dirname "${BASH_SOURCE[0]}")/main_window_probe.py" "$out/main_window.png" >"$out/probe.log" 2>&1; then
    ok=0; break
  fi
  sleep 0.2
done
cat "$out/probe.log"
touch "$out/done"
wait "$watch"; rc=$?
cat "$out/watcher.log"
log="$prog/logs/OVLog.log"
if [ ! -s "$log" ]; then echo "no program log at $log"; rc=1; else cp "$log" "$out/OVLog.log"; fi
# Against the emulator nothing of the start-up fails, and the program ends
# through the download engine's shutdown. Wine's disks answer no layout
# request, so the online page's probe of the system disk's partition style
# fails there, as it would not on Windows.
if grep -a '\]\[error\]\[' "$out/OVLog.log" 2>/dev/null | grep -av '\]\[error\]\[BLLUtil.cpp:[0-9]*\] 获取分区起始偏移量失败'; then
  echo "the log shows errors"; rc=1
fi
grep -aq 'download engine stopped, ending the process' "$out/OVLog.log" 2>/dev/null ||
  { echo "the log does not show the shutdown through the download engine"; rc=1; }
[ $ok -eq 0 ] || { echo "the screenshot does not show the main window: $out/main_window.png"; rc=1; }
echo "screenshot: $out/main_window.png"
exit $rc
