# Sourced by the run command, the test of its walk and the start-up
# benchmark: the program as an installation leaves it, on a Wine prefix that
# looks like a Windows PC, started from the host under Wine's X11 driver
# against the service emulator. Needs OV_ROOT, BUILD and the run profile's
# Wine environment (scripts/wine-env.sh with OV_WINE_PROFILE=run, the prefix
# made by scripts/wine-prefix.sh: its data drive D: and the settings that
# start the tools' stand-ins); the processes it starts are added to the
# array run_env_pids.
#
# The run's folders:
#   ROOT\program      the program with every stand-in beside it, and the
#                     service.ini the emulator writes (the program folder)
#   ROOT\x64, ROOT\x86  the WinPE-side program, OVSysRefitPE.exe
#   EMULATOR          the emulator's output (service.env, service.err) and,
#                     in "standin", the stand-ins' knobs and records (the
#                     folder OV_STANDIN_DIR names)
# ROOT, the installation root, holds nothing else: the online reinstall
# copies it whole into its work folder.

run_env_pids=()

# run_env_display: a display of its own (Xvfb, with a compositing manager,
# since the program's windows are translucent and the X server draws them
# black without one) unless DISPLAY names one already.
run_env_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  local n
  for n in $(seq 90 130); do [ -e /tmp/.X11-unix/X$n ] || break; done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  run_env_pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if command -v xcompmgr >/dev/null 2>&1; then
    xcompmgr -n >/dev/null 2>&1 &
    run_env_pids+=($!)
  fi
}

# run_env_standin_folder FOLDER: the stand-ins' folder, which OV_STANDIN_DIR
# names for the program and every process it starts.
run_env_standin_folder() {
  run_env_standin_host=$1
  mkdir -p "$run_env_standin_host"
  OV_STANDIN_DIR="$(winepath -w "$run_env_standin_host" 2>/dev/null)"
  export OV_STANDIN_DIR
}

# run_env_program_folder FOLDER [STANDIN_FOLDER]: the program and every
# stand-in in FOLDER; the stand-ins' folder is STANDIN_FOLDER, else
# FOLDER/standin.
run_env_program_folder() {
  local prog=$1 f
  mkdir -p "$prog"
  for f in OVSysRefitTeluroLy.exe vip.dll node.dll adv.dll catchhelper.dll KrHotPlug.dll dk.dll; do
    cp "$BUILD/bin/$f" "$prog/"
  done
  cp "$BUILD/fakes/KrSetupLoading.exe" "$BUILD/fakes/KrUp.exe" "$prog/"
  run_env_standin_folder "${2:-$prog/standin}"
}

# run_env_installation ROOT STANDIN_FOLDER: the installation root made anew,
# as the installer leaves it: ROOT/program (run_env_program_folder) and the
# WinPE-side program in ROOT/x64 and ROOT/x86 (both the 64-bit stand-in:
# 32-bit programs do not run under this Wine).
run_env_installation() {
  local root=$1 arch
  rm -rf "$root"
  run_env_program_folder "$root/program" "$2"
  for arch in x64 x86; do
    mkdir -p "$root/$arch"
    cp "$BUILD/standin-programs/OVSysRefitPE.exe" "$root/$arch/"
  done
}

# run_env_pc: the prefix as a Windows PC for the online reinstall. Its
# system drive C: and its data drive D: (a folder of the prefix that Wine
# shows as a fixed NTFS drive, made by scripts/wine-prefix.sh), and the
# stand-ins of dism, bcdedit, netsh and shutdown in System32, where the
# program's tool locator finds them as on Windows.
run_env_pc() {
  local system32=$WINEPREFIX/drive_c/windows/system32 tool
  [ -d "$WINEPREFIX/dosdevices/d:/" ] || { echo "the prefix has no drive D: (scripts/wine-prefix.sh makes it)"; return 1; }
  for tool in dism bcdedit netsh shutdown; do
    cp "$BUILD/standin-programs/system32/$tool.exe" "$system32/$tool.exe"
  done
}

# run_env_emulator PROGRAM_FOLDER [EMULATOR_FOLDER]: the service emulator with
# its demo fixture on loopback ports, the service.ini it writes for itself in
# the program folder, its output in EMULATOR_FOLDER (else the program
# folder). It serves the small WinPE image from the fakes' folder and the
# toolbox's tool from the stand-in programs' folder.
run_env_emulator() {
  local prog=$1 out=${2:-$1}
  mkdir -p "$out"
  rm -f "$prog/service.ini"
  python3 "$OV_ROOT/tests/service/service.py" --service-ini "$prog/service.ini" \
    --fakes-dir "$BUILD/fakes" --standins-dir "$BUILD/standin-programs" >"$out/service.env" 2>"$out/service.err" &
  run_env_pids+=($!)
  for _ in $(seq 100); do [ -s "$prog/service.ini" ] && break; sleep 0.1; done
  [ -s "$prog/service.ini" ] || { echo "the service emulator did not start"; cat "$out/service.err"; return 1; }
}

# run_env_data_folder: the data folder with the config.ini an installation
# leaves (kept when there is one).
run_env_data_folder() {
  local data="$WINEPREFIX/drive_c/ProgramData/OVSysRefitTeluroLy"
  mkdir -p "$data"
  if [ ! -f "$data/config.ini" ]; then
    { printf '\xff\xfe'; printf '[App]\r\nsid=001\r\n' | iconv -f UTF-8 -t UTF-16LE; } >"$data/config.ini"
  fi
}

# run_env_setup ROOT EMULATOR_FOLDER: everything the run command starts the
# program in: the installation root ROOT made anew (its stand-ins' folder in
# EMULATOR_FOLDER/standin, without the restart requests of an earlier run),
# the prefix as a PC, the emulator and the data folder.
run_env_setup() {
  local root=$1 out=$2
  run_env_installation "$root" "$out/standin"
  rm -f "$out/standin/shutdown.standin.log"
  run_env_pc || return 1
  run_env_emulator "$root/program" "$out" || return 1
  run_env_data_folder
}

# run_env_start PROGRAM_FOLDER [ARGS...]: the program started as a user
# starts it, in the background, by the command run_env_wine names (wine
# unless set); its process is added to run_env_pids and named by
# run_env_program_pid.
run_env_start() {
  local prog=$1
  shift
  "${run_env_wine:-wine}" "$prog/OVSysRefitTeluroLy.exe" "$@" </dev/null &
  run_env_program_pid=$!
  run_env_pids+=($run_env_program_pid)
}

# run_env_restart_requests: the command lines the program started the
# shutdown stand-in with, one a line (none when it never ran).
run_env_restart_requests() {
  local log=$run_env_standin_host/shutdown.standin.log
  [ -f "$log" ] || return 0
  python3 -c 'import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    record = json.loads(line)
    if "cmd" in record:
        print(record["cmd"])' "$log"
}

# run_env_stop: ends what run_env_* started.
run_env_stop() {
  local p
  for p in "${run_env_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  run_env_pids=()
}
