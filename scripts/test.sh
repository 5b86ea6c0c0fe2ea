#!/usr/bin/env bash
# The test command: builds everything, then runs the whole suite under Wine.
# Extra arguments go to ctest (for example -R TaskScheduler).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/build.sh"

export OV_WINE_PROFILE=test
bash "$ROOT/scripts/wine-prefix.sh"
source "$ROOT/scripts/wine-env.sh"
# Leave no Wine server behind once the suite is done.
trap 'rm -f "$OV_WINE_DIR/.services-up"; wineserver -k >/dev/null 2>&1 || true' EXIT

# A test that fails is run once more before it counts: under full parallel
# load a Wine process now and then ends at start-up without a word, which is
# no fault of the test. A test that fails twice fails the suite.
ctest --test-dir "$BUILD" -j "$(nproc)" --output-on-failure --timeout 300 --repeat until-pass:2 "$@"
