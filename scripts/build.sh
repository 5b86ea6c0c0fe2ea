#!/usr/bin/env bash
# Installs what is missing, cross-builds the dependencies (cached) and builds
# the project for 64-bit Windows into build/ (or $OV_BUILD_DIR).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/install-host-packages.sh"
DEPS=$(bash "$ROOT/scripts/build-deps.sh" | tail -n 1)

if [ ! -f "$BUILD/build.ninja" ] || ! grep -q "OV_DEPS_PREFIX:PATH=$DEPS\$" "$BUILD/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DOV_DEPS_PREFIX="$DEPS" "$@"
fi
cmake --build "$BUILD" -j "$(nproc)"
