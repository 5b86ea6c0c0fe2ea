#!/usr/bin/env python3
"""The emulator script under both kinds of machine. Where address-space
randomisation can be turned off it runs the program once without it (so that
Wine's loader heap never lands on the shared user data page) and passes its
exit code through, also that of a start that failed at once. Under a seccomp
filter that refuses that persona, as the container engines' default profiles
do, it goes on with randomisation on and starts the program once more only
when Wine ended the start with code 1 and wrote nothing but its line "failed
to map the shared user data": not when the program wrote something first,
as it does when a process it started failed that way. The program's own
code 1 is passed through after one start, and its output reaches the caller
either way. A script that sources the same
guard, as the test command does, says once that randomisation stays on, and
the emulator under it says nothing of it. A stand-in `wine` early on PATH
plays Wine and records its personality per start; then the real Wine is
made to fail its start that way (the page it maps for the shared user data
taken by a library preloaded into its loader), so that the line looked for
is the one Wine writes, under the harness's own Wine settings.

    wine_run_test.py <wine-run.sh> <refuse_personality.py> <occupy_shared_user_data.c>
"""
import os
import shutil
import subprocess
import sys
import tempfile

ADDR_NO_RANDOMIZE = 0x0040000
# As Wine 8 writes it.
WINE_LINE = "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018"
STAYS_ON = "address-space randomisation stays on"
RETRIED = "starting it once more"

# Each start appends its personality to a file and does what its step of the
# plan (OV_FAKE_PLAN, one step per start, the last repeated) says.
FAKE_WINE = r"""#!/usr/bin/env bash
# Wine's own services (wine cmd /c exit) are not the program: they start for
# real, else the first real start after this test would start them, on its
# own output.
[ "${1:-}" = cmd ] && exec "$OV_REAL_WINE" "$@"
cat /proc/self/personality >>"$OV_FAKE_STARTS"
read -r -a plan <<<"$OV_FAKE_PLAN"
n=$(wc -l <"$OV_FAKE_STARTS")
step=${plan[$(( n <= ${#plan[@]} ? n - 1 : ${#plan[@]} - 1 ))]}
case $step in
  wine1) echo "$OV_FAKE_WINE_LINE" >&2; exit 1 ;;    # Wine's start failed
  wine3) echo "$OV_FAKE_WINE_LINE" >&2; exit 3 ;;    # that line, but another code
  own1) echo "prog: the drive is busy" >&2; exit 1 ;;  # the program's own answer
  quoted1) echo "prog: $OV_FAKE_WINE_LINE" >&2; exit 1 ;;
  # A process the program started failed that way, after the program ran.
  child1) echo "[ RUN      ] A.Test"; echo "$OV_FAKE_WINE_LINE" >&2; exit 1 ;;
  logged1) echo "prog: starting bcdedit" >&2; echo "$OV_FAKE_WINE_LINE" >&2; exit 1 ;;
  ok) echo "prog ran"; echo "prog: a note on stderr" >&2; exit 0 ;;
esac
"""

# (plan, exit code and starts under the filter, whether the second start is
# named); where randomisation is turned off every plan is one start with its
# first step's code.
CASES = [
    ("wine1 ok", 0, 2, True),
    ("wine1 wine1", 1, 2, True),  # failed twice: the second failure counts
    ("own1 ok", 1, 1, False),
    ("quoted1 ok", 1, 1, False),  # the line inside the program's own text
    ("child1 ok", 1, 1, False),
    ("logged1 ok", 1, 1, False),
    ("wine3 ok", 3, 1, False),
    ("ok", 0, 1, False),
]
FIRST_CODE = {"wine1": 1, "wine3": 3, "own1": 1, "quoted1": 1, "child1": 1, "logged1": 1, "ok": 0}

# A top script as the test command begins: the guard, then the emulator per
# test program.
TOP = """set -euo pipefail
source "$OV_NO_ASLR"
bash "$OV_WINE_RUN" "C:\\\\x\\\\prog.exe" --arg
"""


def can_turn_off_randomisation():
    return subprocess.run(["setarch", os.uname().machine, "--addr-no-randomize", "true"],
                          capture_output=True).returncode == 0


class Runner:
    def __init__(self, folder, wine_run, refuse):
        self.folder = folder
        self.wine_run = wine_run
        self.refuse = refuse
        bin_dir = os.path.join(folder, "bin")
        os.mkdir(bin_dir)
        fake = os.path.join(bin_dir, "wine")
        with open(fake, "w") as f:
            f.write(FAKE_WINE)
        os.chmod(fake, 0o755)
        self.top = os.path.join(folder, "top.sh")
        with open(self.top, "w") as f:
            f.write(TOP)
        env = {k: v for k, v in os.environ.items() if k != "OV_ASLR_ON"}
        self.env = dict(env, PATH=bin_dir + os.pathsep + env["PATH"], OV_REAL_WINE=shutil.which("wine") or "wine",
                        OV_FAKE_WINE_LINE=WINE_LINE,
                        OV_NO_ASLR=os.path.join(os.path.dirname(wine_run), "no-aslr.sh"), OV_WINE_RUN=wine_run)
        self.n = 0

    def run(self, plan, filtered, top):
        """(the run, the personality of each start)"""
        self.n += 1
        starts = os.path.join(self.folder, f"starts{self.n}")
        open(starts, "w").close()
        command = ["bash", self.top] if top else ["bash", self.wine_run, "C:\\\\x\\\\prog.exe", "--arg"]
        if filtered:
            command = [sys.executable, self.refuse] + command
        env = dict(self.env, OV_FAKE_STARTS=starts, OV_FAKE_PLAN=plan)
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        return done, [int(p, 16) for p in open(starts).read().split()]


def check(problems, what, done, personalities, code, starts, retried, randomised, says_stays_on, last_step):
    mine = []
    if done.returncode != code:
        mine.append(f"ended with {done.returncode}, expected {code}")
    if len(personalities) != starts:
        mine.append(f"{len(personalities)} start(s), expected {starts}")
    if any(bool(p & ADDR_NO_RANDOMIZE) == randomised for p in personalities):
        mine.append(f"personalities {[hex(p) for p in personalities]}, randomisation expected "
                    f"{'on' if randomised else 'off'}")
    named = [line for line in done.stderr.splitlines() if RETRIED in line]
    if len(named) != (1 if retried else 0):
        mine.append(f"the second start named {len(named)} time(s)")
    elif retried and "setarch: failed to set personality" not in named[0]:
        mine.append(f"the second start does not name the cause: {named[0]}")
    stays_on = [line for line in done.stderr.splitlines() if STAYS_ON in line]
    if len(stays_on) != (1 if says_stays_on else 0):
        mine.append(f"'{STAYS_ON}' said {len(stays_on)} time(s)")
    elif says_stays_on and "setarch: failed to set personality" not in stays_on[0]:
        mine.append(f"the line does not name the cause: {stays_on[0]}")
    # The program's own output reaches the caller, on the stream it wrote.
    if retried and WINE_LINE not in done.stderr:
        mine.append("Wine's line of the failed start is not on stderr")
    if last_step == "own1" and "the drive is busy" not in done.stderr:
        mine.append("the program's stderr is lost")
    if last_step == "ok" and ("prog ran" not in done.stdout or "a note on stderr" not in done.stderr):
        mine.append("the program's stdout or stderr is lost")
    if mine:
        problems += [f"{what}: {m}" for m in mine]
        print(f"--- {what}\nstdout:\n{done.stdout}\nstderr:\n{done.stderr}")


# (starts whose page is taken, the command line they hold, filtered, exit
# code, the second start named)
PROGRAM = ["cmd", "/c", "exit", "0"]
# cmd prints, then starts a child whose start fails, then ends with 1.
PARENT = ["cmd", "/c", "echo", "parent", "&", "cmd", "/c", "exit", "0", "&", "exit", "1"]
REAL_CASES = [
    (1, None, PROGRAM, True, 0, True),
    (2, None, PROGRAM, True, 1, True),
    (1, "wine64 cmd /c exit", PARENT, True, 1, False),
    (1, None, PROGRAM, False, 1, False),  # randomisation off: as before, one start
]


def real_wine(problems, folder, wine_run, refuse, source, off):
    library = os.path.join(folder, "occupy.so")
    compiler = shutil.which("gcc") or shutil.which("cc")
    built = subprocess.run([compiler or "gcc", "-shared", "-fPIC", "-O2", "-o", library, source], capture_output=True,
                           text=True)
    if built.returncode != 0:
        problems.append(f"the preloaded library did not build: {built.stderr}")
        return
    env = {k: v for k, v in os.environ.items() if k != "OV_ASLR_ON"}
    for i, (taken, match, program, filtered, code, retried) in enumerate(REAL_CASES):
        if not filtered and not off:
            continue
        starts = os.path.join(folder, f"occupied{i}")
        os.mkdir(starts)
        for n in range(taken):
            open(os.path.join(starts, str(n)), "w").close()
        command = ["bash", wine_run] + program
        if filtered:
            command = [sys.executable, refuse] + command
        occupy = dict(env, LD_PRELOAD=library, OV_OCCUPY_DIR=starts)
        if match:
            occupy["OV_OCCUPY_MATCH"] = match
        done = subprocess.run(command, env=occupy, capture_output=True, text=True, errors="replace", timeout=120)
        what = (f"real Wine, {taken} start(s) {'of a child ' if match else ''}finding the page taken, "
                f"{'filtered' if filtered else 'randomisation off'}")
        mine = []
        if os.listdir(starts):
            mine.append(f"{len(os.listdir(starts))} of its starts were not made")
        if done.returncode != code:
            mine.append(f"ended with {done.returncode}, expected {code}")
        named = done.stderr.count(RETRIED)
        if named != (1 if retried else 0):
            mine.append(f"the second start named {named} time(s)")
        lines = done.stderr.count("failed to map the shared user data: c0000018")
        if filtered and lines != taken:
            mine.append(f"Wine's line on stderr {lines} time(s), expected {taken}")
        if mine:
            problems += [f"{what}: {m}" for m in mine]
            print(f"--- {what}\nstdout:\n{done.stdout}\nstderr:\n{done.stderr}")


def main(argv):
    wine_run, refuse, occupy = argv[1], argv[2], argv[3]
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        runner = Runner(folder, wine_run, refuse)
        off = can_turn_off_randomisation()
        if not off:
            print("randomisation cannot be turned off here: only the cases under the filter run")
        for plan, code, starts, retried in CASES:
            steps = plan.split()
            if off:
                for top in (False, True):
                    done, personalities = runner.run(plan, False, top)
                    check(problems, f"plan {plan!r}, randomisation off{', under a top script' if top else ''}", done,
                          personalities, FIRST_CODE[steps[0]], 1, False, False, False, steps[0])
            # By hand (ctest without the test command) the emulator finds out
            # itself and keeps quiet; under a top script that one says it.
            for top in (False, True):
                done, personalities = runner.run(plan, True, top)
                check(problems, f"plan {plan!r}, filtered{', under a top script' if top else ''}", done,
                      personalities, code, starts, retried, True, top, steps[min(starts, len(steps)) - 1])
        real_wine(problems, folder, wine_run, refuse, occupy, off)
    for p in problems:
        print("FAILED", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
