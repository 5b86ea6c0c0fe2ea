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
# ADDR_NO_RANDOMIZE, 0x0040000, in this process's personality.
if (( (0x$(cat /proc/self/personality) & 0x0040000) == 0 )); then
  exec setarch "$(uname -m)" --addr-no-randomize "$BASH" "$0" "$@"
fi
