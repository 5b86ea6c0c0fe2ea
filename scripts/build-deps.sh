#!/usr/bin/env bash
# Cross-builds the libraries that Debian ships only for Linux (libcurl with
# Schannel, SQLite, jsoncpp, pugixml, fmt, spdlog, GoogleTest) from Debian's
# source packages into a cache outside the clone, and stages the header-only
# ones beside them. Prints the prefix on the last line of stdout.
#
# The cache is keyed by a hash of this recipe, the toolchain file, the
# compiler version and the exact source package names, built in a temporary
# folder and moved into place under a lock, with a stamp written last; a hit
# costs a few seconds.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
CACHE=${OVSYSREFIT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ovsysrefit}
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
SRC_PACKAGES=(curl sqlite3 libjsoncpp pugixml fmtlib spdlog)
JOBS=$(nproc)

mkdir -p "$CACHE/deps"

dsc_names=$(cd "$CACHE/deps" && apt-get source --print-uris "${SRC_PACKAGES[@]}" 2>/dev/null \
  | awk '$2 ~ /\.dsc$/ {print $2}' | sort)
if [ -z "$dsc_names" ]; then
  echo "build-deps: cannot resolve the source packages (is the deb-src entry there?)" >&2
  exit 1
fi
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
key=$( { cat "${BASH_SOURCE[0]}" "$TOOLCHAIN"; echo "$dsc_names"; echo "$gtest_version";
         x86_64-w64-mingw32-g++-posix -dumpfullversion; } | sha256sum | cut -c1-16)
PREFIX=$CACHE/deps/$key

if [ -f "$PREFIX/.complete" ]; then echo "$PREFIX"; exit 0; fi

exec 9>"$CACHE/deps/.lock"
flock 9
if [ -f "$PREFIX/.complete" ]; then echo "$PREFIX"; exit 0; fi

WORK=$(mktemp -d "$CACHE/deps/.build-$key.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
STAGE=$WORK/prefix
mkdir -p "$STAGE/include" "$STAGE/lib"
log() { echo "build-deps: $*" >&2; }

log "fetching sources into $WORK"
(cd "$WORK" && apt-get source --download-only "${SRC_PACKAGES[@]}" >/dev/null 2>&1)
for dsc in "$WORK"/*.dsc; do
  (cd "$WORK" && dpkg-source --no-check -x "$dsc" >/dev/null)
done
srcdir() { find "$WORK" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1; }

cmake_build() { # name source-dir cmake-args...
  local name=$1 src=$2; shift 2
  log "building $name"
  cmake -S "$src" -B "$WORK/build-$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DOV_DEPS_PREFIX="$STAGE" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$STAGE" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$WORK/$name.log" 2>&1 \
    || { tail -n 40 "$WORK/$name.log" >&2; return 1; }
  cmake --build "$WORK/build-$name" -j "$JOBS" >>"$WORK/$name.log" 2>&1 \
    && cmake --install "$WORK/build-$name" >>"$WORK/$name.log" 2>&1 \
    || { tail -n 40 "$WORK/$name.log" >&2; return 1; }
}

# Independent builds run side by side; spdlog needs fmt, so it follows it.
(
  cmake_build curl "$(srcdir curl)" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON \
    -DENABLE_UNICODE=ON -DCURL_ZLIB=ON -DHTTP_ONLY=ON -DUSE_WIN32_IDN=ON \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DBUILD_TESTING=OFF -DBUILD_CURL_EXE=ON \
    -DCURL_STATICLIB=ON -DENABLE_MANUAL=OFF
) & pid_curl=$!
(
  cmake_build jsoncpp "$(srcdir libjsoncpp)" \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
    -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF
) & pid_json=$!
(
  cmake_build pugixml "$(srcdir pugixml)" -DPUGIXML_WCHAR_MODE=OFF -DBUILD_TESTING=OFF
) & pid_pugi=$!
(
  cmake_build gtest /usr/src/googletest -Dgtest_disable_pthreads=OFF -DINSTALL_GTEST=ON
) & pid_gtest=$!
(
  cmake_build fmt "$(srcdir fmtlib)" -DFMT_TEST=OFF -DFMT_DOC=OFF
  cmake_build spdlog "$(srcdir spdlog)" -DSPDLOG_FMT_EXTERNAL=ON \
    -DSPDLOG_WCHAR_FILENAMES=ON -DSPDLOG_WCHAR_SUPPORT=ON -DSPDLOG_BUILD_EXAMPLE=OFF \
    -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_INSTALL=ON
) & pid_log=$!
(
  # The Debian source is the full tree: generate the amalgamation natively,
  # then compile that one file for Windows.
  log "building sqlite3"
  src=$(srcdir sqlite3); mkdir -p "$WORK/build-sqlite-host"
  (cd "$WORK/build-sqlite-host" && "$src/configure" --disable-tcl >"$WORK/sqlite.log" 2>&1 \
     && make -j "$JOBS" sqlite3.c sqlite3.h sqlite3ext.h >>"$WORK/sqlite.log" 2>&1) \
    || { tail -n 40 "$WORK/sqlite.log" >&2; exit 1; }
  h=$WORK/build-sqlite-host
  x86_64-w64-mingw32-gcc-posix -O2 -c "$h/sqlite3.c" -o "$h/sqlite3.o" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_OMIT_LOAD_EXTENSION
  x86_64-w64-mingw32-gcc-ar-posix rcs "$STAGE/lib/libsqlite3.a" "$h/sqlite3.o"
  cp "$h/sqlite3.h" "$h/sqlite3ext.h" "$STAGE/include/"
) & pid_sqlite=$!

status=0
for p in $pid_curl $pid_json $pid_pugi $pid_gtest $pid_log $pid_sqlite; do
  wait "$p" || status=1
done
[ $status = 0 ] || { log "a dependency failed to build"; exit 1; }

# Header-only libraries from Debian's -dev packages: link their folders only,
# never all of /usr/include (it holds glibc headers).
ln -s /usr/include/nlohmann "$STAGE/include/nlohmann"
ln -s /usr/include/rapidjson "$STAGE/include/rapidjson"
# curl.exe from the same libcurl, for comparisons in benchmarks.
cp "$WORK/build-curl/src/curl.exe" "$STAGE/bin/curl.exe" 2>/dev/null || true
# Only static archives in the prefix (see the toolchain file).
find "$STAGE" -name '*.dll.a' -delete

touch "$STAGE/.complete"
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
log "dependencies ready in $PREFIX"
echo "$PREFIX"
