#!/usr/bin/env bash
# Installs what is missing, cross-builds the dependencies (cached) and builds
# the project for 64-bit Windows into build/ (or $OV_BUILD_DIR).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${OV_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/install-host-packages.sh"
DEPS=$(bash "$ROOT/scripts/build-deps.sh" | tail -n 1)

if [ ! -f "$BUILD/build.ninja" ] || ! grep -q "OV_DEPS_PREFIX:PATH=$DEPS\$" "$BUILD/CMakeCache.txt" 2>/dev/null; then
  # Package locations found in another prefix must not stay in the cache.
  rm -f "$BUILD/CMakeCache.txt"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DOV_DEPS_PREFIX="$DEPS" "$@"
fi
# One compile job needs up to about 1.5 GiB here (fmt, spdlog, gtest); cap
# the jobs by the memory that is free, and let ninja hold back while the
# machine is busy with other builds.
if [ -z "${OV_JOBS:-}" ]; then
  avail_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  OV_JOBS=$(( avail_kib / 1572864 ))
  [ "$OV_JOBS" -gt "$(nproc)" ] && OV_JOBS=$(nproc)
  [ "$OV_JOBS" -lt 2 ] && OV_JOBS=2
fi
cmake --build "$BUILD" -j "$OV_JOBS" -- -l "$(nproc)"
