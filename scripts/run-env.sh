# Sourced by the run command and the start-up benchmark: the program as an
# installation leaves it, started from the host under Wine's X11 driver
# against the service emulator. Needs OV_ROOT, BUILD and the run profile's
# Wine environment (scripts/wine-env.sh with OV_WINE_PROFILE=run); the
# processes it starts are added to the array run_env_pids.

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

# run_env_program_folder FOLDER: the program and every stand-in in FOLDER
# (with the stand-ins' own folder FOLDER/standin, which OV_STANDIN_DIR names).
run_env_program_folder() {
  local prog=$1 f
  mkdir -p "$prog" "$prog/standin"
  for f in OVSysRefitTeluroLy.exe vip.dll node.dll adv.dll catchhelper.dll KrHotPlug.dll dk.dll; do
    cp "$BUILD/bin/$f" "$prog/"
  done
  cp "$BUILD/fakes/KrSetupLoading.exe" "$BUILD/fakes/KrUp.exe" "$prog/"
  OV_STANDIN_DIR="$(winepath -w "$prog/standin" 2>/dev/null)"
  export OV_STANDIN_DIR
}

# run_env_emulator FOLDER: the service emulator with its demo fixture on
# loopback ports, and the service.ini it writes for itself in FOLDER.
run_env_emulator() {
  local prog=$1
  rm -f "$prog/service.ini"
  python3 "$OV_ROOT/tests/service/service.py" --service-ini "$prog/service.ini" >"$prog/service.env" 2>"$prog/service.err" &
  run_env_pids+=($!)
  for _ in $(seq 100); do [ -s "$prog/service.ini" ] && break; sleep 0.1; done
  [ -s "$prog/service.ini" ] || { echo "the service emulator did not start"; cat "$prog/service.err"; return 1; }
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

# run_env_stop: ends what run_env_* started.
run_env_stop() {
  local p
  for p in "${run_env_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  run_env_pids=()
}
