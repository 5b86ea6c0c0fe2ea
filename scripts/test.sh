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

ctest --test-dir "$BUILD" -j "$(nproc)" --output-on-failure --timeout 300 "$@"
