# Sourced first by the scripts that start Wine programs (the test and run
# commands, and the emulator script ctest runs each test program with): the
# script runs again, once, without address-space randomisation, and so does
# every process under it.
#
# Debian's Wine has no preloader, which would reserve the Windows areas of a
# new process before the loader's heap exists. With randomisation the heap
# starts anywhere in the GiB above 0x7d005000, and about one start in a few
# thousand finds it over the shared user data page at 0x7ffe0000: Wine ends
# that process at once with code 1 ("failed to map the shared user data"),
# before any of the program's code runs, whether a test started it or the
# program did (a bcdedit of the reinstall). Without randomisation the heap
# starts at 0x7d005000, far below that page. Child processes keep the setting.
#
# A container's security profile may refuse that persona: Docker's and
# Podman's default seccomp profiles let personality() take only a few values,
# and this is none of them. There the script goes on with randomisation on,
# says so in one line, and exports the cause in OV_ASLR_ON, so that the
# scripts under it (the emulator script, once per test program) neither try
# again nor say it again. A script that sets no_aslr_quiet finds out without
# saying it: the emulator, so that under ctest started by hand the line is
# not in every test program's output. The start that Wine then ends for want
# of that page is met where it happens: no_aslr_wine below makes it once
# more. One made by a program under test (a bcdedit on the reinstall road)
# is met by the test command's second run.
# ADDR_NO_RANDOMIZE, 0x0040000, in this process's personality.
if (( (0x$(cat /proc/self/personality) & 0x0040000) == 0 )) && [ -z "${OV_ASLR_ON:-}" ]; then
  if no_aslr_refusal=$(setarch "$(uname -m)" --addr-no-randomize true 2>&1); then
    exec setarch "$(uname -m)" --addr-no-randomize "$BASH" "$0" "$@"
  fi
  no_aslr_refusal=${no_aslr_refusal%%$'\n'*}
  export OV_ASLR_ON=${no_aslr_refusal:-setarch failed}
  if [ -z "${no_aslr_quiet:-}" ]; then
    no_aslr_name=${0##*/}
    echo "${no_aslr_name%.sh}: address-space randomisation stays on ($OV_ASLR_ON)" >&2
  fi
fi

# no_aslr_wine ARGS...: wine ARGS, with its exit code. Where randomisation
# stays on, a start that Wine ended with code 1 and its line "failed to map
# the shared user data" is made once more; any other code 1 is the program's
# own answer. Wine writes that line as an error of its virtual memory
# channel, which WINEDEBUG=-all (scripts/wine-env.sh) silences, so those
# errors are turned on for the start, and so for the processes it starts:
# one of those that Wine fails writes the same line to the same stderr, once
# the program has run. So only a start that wrote nothing but that line is
# Wine's own failure (a program that printed nothing and ended with 1
# because a process it started failed that way would be started again too).
# The program's output still reaches ours as it comes, through tee, whose
# copies are looked at: files deleted at once, so that a script killed
# meanwhile leaves none behind.
no_aslr_wine() {
  if [ -z "${OV_ASLR_ON:-}" ]; then
    wine "$@"
    return
  fi
  local out_path err_path out err attempt status name=${0##*/}
  out_path=$(mktemp)
  err_path=$(mktemp)
  exec {out}<>"$out_path" {err}<>"$err_path"
  rm -f "$out_path" "$err_path"
  for attempt in 1 2; do
    status=0
    # wine's stdout through one tee to ours, its stderr (on 3) through the
    # other to ours; the left side ends with wine's code.
    { { WINEDEBUG=${WINEDEBUG:+$WINEDEBUG,}err+virtual wine "$@" 2>&3 3>&- {out}>&- {err}>&- |
      tee "/proc/self/fd/$out" 3>&- {err}>&-; exit "${PIPESTATUS[0]}"; } 3>&1 >&4 4>&- |
      tee "/proc/self/fd/$err" >&2 4>&- {out}>&-; status=${PIPESTATUS[0]}; } 4>&1 || true
    # As Wine 8 writes it: "err:virtual:virtual_alloc_first_teb wine: failed
    # to map the shared user data: c0000018".
    if [ "$attempt" -eq 2 ] || [ "$status" -ne 1 ] || [ -s "/proc/self/fd/$out" ] ||
      [ "$(grep -c . "/proc/self/fd/$err")" -ne 1 ] ||
      ! grep -Eq '^err:virtual:[^ ]+ wine: failed to map the shared user data' "/proc/self/fd/$err"; then
      break
    fi
    echo "${name%.sh}: Wine failed to map the shared user data for ${1##*/} (address-space randomisation is on: $OV_ASLR_ON); starting it once more" >&2
  done
  exec {out}>&- {err}>&-
  return "$status"
}
