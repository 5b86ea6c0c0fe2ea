#!/usr/bin/env bash
# Prepares the Wine prefix of a profile once (under a lock): Windows 10,
# Chinese fonts and font substitutes, the graphics driver of the profile.
# Keyed by a hash of this script, so a changed recipe makes a new prefix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

key=$( { cat "${BASH_SOURCE[0]}" "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"; dpkg-query -W -f='${Version}' wine; } | sha256sum | cut -c1-16)
stamp=$OV_WINE_DIR/.complete-$key

# A prefix outlives the run that made it, and once one was found with its
# settings gone (graphics driver, crash dialog, Windows 10): every window
# failed and the suite with it. A prefix whose server is not running is
# checked against the settings on disk and made again if one is missing.
# With its server running the files may lag behind it, so it is left alone.
settings_lost() {
  local user=$WINEPREFIX/user.reg system=$WINEPREFIX/system.reg
  grep -q '^\[Software\\\\Wine\\\\WineDbg\]' "$user" 2>/dev/null || return 0
  grep -q '"CurrentMajorVersionNumber"=dword:0000000a' "$system" 2>/dev/null || return 0
  if [ "$OV_WINE_PROFILE" = test ]; then
    grep -q '^"Graphics"="null"' "$user" || return 0
  fi
  return 1
}
if [ -f "$stamp" ] && settings_lost && ! wineserver -k0 2>/dev/null; then
  echo "wine-prefix: the '$OV_WINE_PROFILE' prefix in $WINEPREFIX has lost its settings; it is made again" >&2
  rm -f "$stamp"
fi
[ -f "$stamp" ] && exit 0

mkdir -p "$OV_WINE_DIR"
exec 8>"$OV_WINE_DIR/.lock"
flock 8
[ -f "$stamp" ] && exit 0

echo "wine-prefix: preparing the '$OV_WINE_PROFILE' prefix in $WINEPREFIX" >&2
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$OV_WINE_DIR"/.complete-*
mkdir -p "$HOME"

quiet() { "$@" </dev/null >/dev/null 2>&1 8>&-; }
quiet wineboot -i
quiet wine winecfg /v win10
if [ "$OV_WINE_PROFILE" = run ]; then
  # A PC with a data drive: D: is a folder of the prefix, which Wine shows
  # as a fixed NTFS drive with the host file system's free space, the kind
  # of drive the online reinstall keeps its work folder on.
  mkdir -p "$WINEPREFIX/drive_d"
  ln -sfn ../drive_d "$WINEPREFIX/dosdevices/d:"
fi

fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
cp -f /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
cp -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$fonts/" 2>/dev/null || true

reg=$OV_WINE_DIR/settings.reg
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
  for f in "SimSun" "NSimSun" "SimHei" "Microsoft YaHei" "Microsoft YaHei UI" "Segoe UI" "MS Shell Dlg" "MS Shell Dlg 2"; do
    printf '"%s"="WenQuanYi Micro Hei"\r\n' "$f"
  done
  printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n'
  printf '"WenQuanYi Micro Hei (TrueType)"="wqy-microhei.ttc"\r\n'
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n"Decorated"="Y"\r\n'
  if [ "$OV_WINE_PROFILE" = test ]; then
    # Windows, messages, timers and GDI/GDI+ without any X server.
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="null"\r\n'
  fi
  if [ "$OV_WINE_PROFILE" = run ]; then
    # Drive Z: is the host's root folder. As a fixed NTFS drive the online
    # reinstall would take it for its hidden work folder; as a network drive
    # the program leaves it alone and works on the prefix's own drives.
    printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\r\n"z:"="network"\r\n'
    # The run command puts stand-ins of these tools into System32, where
    # Windows keeps them; Wine would start its own built-in stubs in their
    # place, which do nothing and report success.
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]\r\n'
    printf '"dism.exe"="native"\r\n"netsh.exe"="native"\r\n"shutdown.exe"="native"\r\n'
  fi
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n'
  # A crash ends the process at once. With "Auto" "0" a crashing process
  # that has loaded user32 waits for a debugger that never comes.
  printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"Auto"="1"\r\n"Debugger"=""\r\n'
} >"$reg"
quiet wine regedit /S "$(winepath -w "$reg" 2>/dev/null)"
quiet wineserver -w
touch "$stamp"
echo "wine-prefix: ready" >&2
