#!/usr/bin/env bash
# The test command: builds everything, then runs the whole suite under Wine.
# Extra arguments go to ctest (for example -R TaskScheduler).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/no-aslr.sh"
BUILD=${OV_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/build.sh"

export OV_WINE_PROFILE=test
source "$ROOT/scripts/wine-env.sh"
# One suite at a time on a Wine instance. Two work trees with the same cache
# and no OV_WINE_INSTANCE share one: a second suite there would empty the
# first one's scratch folders, run each test beside its own twin (which
# RESOURCE_LOCK keeps apart only within one ctest), and end by stopping the
# server under the first one's running tests. So it waits for the instance,
# which it holds from the prefix's check to its server's end. The lock's
# descriptor is closed for every command started under it, so that no Wine
# process outlives the suite holding it.
mkdir -p "$OV_WINE_DIR"
exec 9>"$OV_WINE_DIR/.suite-lock"
if ! flock -n 9; then
  echo "test.sh: another test run holds the Wine instance in $OV_WINE_DIR; waiting for it to end" \
    "(OV_WINE_INSTANCE gives a work tree an instance of its own)" >&2
  flock 9
fi
bash "$ROOT/scripts/wine-prefix.sh" 9>&-
# Each test makes its own scratch folders in the prefix's temporary folder,
# and a failing one leaves them there to be looked at; the next run starts
# with that folder empty, so that the prefix does not grow run by run.
# The screenshot and real-program tests run in prefixes of their own (see
# tests/kit/shot/screenshot.sh and tests/UI/real/real_program.sh), whose
# program copies would otherwise pile up there run by run.
for dir in "$WINEPREFIX" "$OV_CACHE/wine/run-shot${OV_WINE_INSTANCE:+-$OV_WINE_INSTANCE}/prefix" \
  "$OV_CACHE/wine/run-real${OV_WINE_INSTANCE:+-$OV_WINE_INSTANCE}/prefix"; do
  find "$dir/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/Temp/*' -exec rm -rf {} + 2>/dev/null || true
done
# Leave no Wine server behind once the suite is done.
trap 'rm -f "$OV_WINE_DIR/.services-up"; wineserver -k >/dev/null 2>&1 || true' EXIT

# The desktop is made once, by a program detached from every test's output;
# else the first test that needs it lends its output to the desktop's process
# and ctest waits for that test until the desktop closes (see
# tests/harness/DesktopHolder.cpp). It ends with the server.
holder_out=$OV_WINE_DIR/desktop-holder.out
rm -f "$holder_out"
setsid bash "$ROOT/scripts/wine-run.sh" "$BUILD/bin/harness_desktop_holder.exe" </dev/null >"$holder_out" 2>&1 9>&- &
for _ in $(seq 300); do grep -q ready "$holder_out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$holder_out" 2>/dev/null || echo "test.sh: the desktop holder did not start: $(cat "$holder_out" 2>/dev/null)" >&2

# The suite runs once, and what failed runs once more. A test that fails
# twice fails the suite; one that passes only the second time is named at the
# end with its first failing line, so that a flaky test is seen and mended
# instead of hidden by the retry.
runs=$BUILD/Testing/runs
mkdir -p "$runs"
rm -f "$runs"/first.xml "$runs"/second.xml
status=0
ctest --test-dir "$BUILD" -j "$(nproc)" --output-on-failure --timeout 300 \
  --output-junit "$runs/first.xml" "$@" 9>&- || status=$?
if [ "$status" -eq 0 ]; then
  echo
  echo "no test needed a second run"
  exit 0
fi
if [ ! -s "$runs/first.xml" ] || ! grep -q '<failure' "$runs/first.xml"; then
  exit "$status"  # ctest itself failed (no tests, bad arguments): nothing to run again
fi
echo
echo "=== second run of the tests that failed ==="
ctest --test-dir "$BUILD" -j "$(nproc)" --output-on-failure --timeout 300 \
  --output-junit "$runs/second.xml" --rerun-failed "$@" 9>&- || true
report_status=0
python3 "$ROOT/scripts/second-run-report.py" "$runs/first.xml" "$runs/second.xml" 9>&- || report_status=$?
exit "$report_status"
