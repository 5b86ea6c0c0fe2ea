#!/usr/bin/env bash
# Installs the Debian packages the build and the Wine test harness need.
# Safe to run again: it only touches apt when something is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build dpkg-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-tools libz-mingw-w64-dev
  nlohmann-json3-dev rapidjson-dev googletest
  tcl gcc make
  wine wine64 fonts-wine fonts-wqy-microhei
  xvfb xcompmgr imagemagick x11-utils xdotool
  locales openssl python3
  nasm qemu-system-x86 fdisk clang-format
  dosfstools mtools file
  aria2
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# deb-src entries are needed to fetch the source packages of the cross-built
# dependencies; add them beside the existing binary entries, once.
ensure_deb_src() {
  local f=/etc/apt/sources.list.d/ovsysrefit-src.sources
  if [ -f "$f" ]; then return 1; fi
  if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null \
     || grep -rqs '^deb-src ' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null; then
    return 1
  fi
  $SUDO tee "$f" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  return 0
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

need_update=0
if ensure_deb_src; then need_update=1; fi
# apt-get source needs the source index even when every binary package is there.
if ! ls /var/lib/apt/lists/*_source_Sources* >/dev/null 2>&1; then need_update=1; fi
if [ ${#missing[@]} -gt 0 ]; then need_update=1; fi

if [ $need_update = 1 ]; then
  # A third-party entry that cannot be reached must not stop the set-up.
  $SUDO apt-get update -o Acquire::Retries=2 || true
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Code page 936 under Wine follows the host locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 || true
fi
