#!/usr/bin/env bash
# Runs one Windows program under Wine in the profile's prefix; ctest uses it as
# CMAKE_CROSSCOMPILING_EMULATOR. The program's exit code is passed through.
set -euo pipefail
# Where randomisation stays on, the test command has said so once already;
# started without it (ctest by hand), a second start names the cause itself.
no_aslr_quiet=1
source "$(dirname "${BASH_SOURCE[0]}")/no-aslr.sh"
# A test that fails before its program prints anything shows at least why.
trap 'echo "wine-run: $BASH_COMMAND failed (line $LINENO)" >&2' ERR
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/wine-env.sh"
"$here/wine-prefix.sh" 8>&-

# Wine's own services inherit the first client's output pipe and would keep
# ctest waiting: start a persistent server and the services once, detached,
# with no inherited descriptors.
# The marker is written once the services run detached; until then every
# caller waits on the lock, or its own wine would start them on its pipe.
# `wineserver -k0` only asks whether the prefix's server is alive.
marker=$OV_WINE_DIR/.services-up
exec 7>"$OV_WINE_DIR/.server-lock"
flock 7
if [ ! -f "$marker" ] || ! wineserver -k0 2>/dev/null; then
  rm -f "$marker"
  setsid wineserver -p </dev/null >/dev/null 2>&1 7>&- || true
  setsid wine cmd /c exit </dev/null >/dev/null 2>&1 7>&- || true
  touch "$marker"
fi
exec 7>&-

# The program's exit code is passed through; one that is not 0 is also named
# with the time the program ran, as a process that ends at start-up prints
# nothing else. Where randomisation stays on, a start that Wine failed before
# the program ran is made once more (scripts/no-aslr.sh).
trap - ERR
started=$(date +%s%N)
status=0
no_aslr_wine "$@" || status=$?
ms=$(( ($(date +%s%N) - started) / 1000000 ))
if [ "$status" -ne 0 ]; then
  echo "wine-run: ${1##*/} ended with exit code $status after $ms ms" >&2
fi
exit "$status"
