# Sourced by the Wine scripts: the environment of one Wine profile.
#   OV_WINE_PROFILE=test  the prefix the test suite runs in (null graphics driver)
#   OV_WINE_PROFILE=run   the prefix the program is started in (X11 driver)
: "${OV_WINE_PROFILE:=test}"
OV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
export OVSYSREFIT_CACHE=${OVSYSREFIT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ovsysrefit}
OV_CACHE=$OVSYSREFIT_CACHE
# OV_WINE_INSTANCE gives a work tree a prefix and Wine server of its own, so
# that several builds on one machine do not share (or stop) each other's.
OV_WINE_DIR=$OV_CACHE/wine/$OV_WINE_PROFILE${OV_WINE_INSTANCE:+-$OV_WINE_INSTANCE}
export WINEPREFIX=$OV_WINE_DIR/prefix
# The prefix links Desktop, Documents and Downloads to $HOME and moves deleted
# files into $HOME's trash: keep the host's home out of reach.
export HOME=$OV_WINE_DIR/home
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko prompts, no .desktop files on the host, and no crash debugger:
# with winedbg a crashing test can hang on a dialog or exit 0.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
# Code pages 936 as on the users' machines. OV_WINE_LANG gives one test
# another host locale (C.UTF-8: code page 1252), from which Wine takes a
# process's ANSI and OEM code pages.
if [ -n "${OV_WINE_LANG:-}" ]; then
  export LANG=$OV_WINE_LANG LC_ALL=$OV_WINE_LANG
elif locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
else
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
fi
unset DISPLAY_WAYLAND WAYLAND_DISPLAY
