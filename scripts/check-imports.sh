#!/usr/bin/env bash
# Fails when a built .exe or .dll imports anything but Windows system DLLs
# (a MinGW runtime DLL would be missing on the users' machines).
set -euo pipefail
dir=${1:?folder of built programs}
allowed='^(kernel32|user32|gdi32|gdiplus|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|rpcrt4|ws2_32|wsock32|crypt32|wintrust|bcrypt|secur32|normaliz|wldap32|winmm|wininet|winhttp|iphlpapi|setupapi|cfgmgr32|version|imm32|dwmapi|uxtheme|msimg32|psapi|userenv|wtsapi32|netapi32|shcore|ntdll|msvcrt|dbghelp|wbemuuid|propsys|usp10|powrprof|virtdisk|fmifs|vssapi|mpr|api-ms-win-.*)\.dll$'
bad=0; n=0
while IFS= read -r -d '' f; do
  n=$((n+1))
  while read -r dll; do
    lc=$(echo "$dll" | tr 'A-Z' 'a-z')
    if ! [[ $lc =~ $allowed ]]; then
      echo "$f imports $dll"; bad=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$f" | awk '/DLL Name:/ {print $3}')
done < <(find "$dir" -maxdepth 1 -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
echo "checked $n programs and DLLs"
[ $n -gt 0 ] && [ $bad = 0 ]
