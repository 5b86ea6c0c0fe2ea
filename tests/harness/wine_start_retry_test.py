#!/usr/bin/env python3
"""The emulator script starts a program once more only when Wine ended it with
code 1 before the program could have run (within its bound, 40 ms), names that
on the output and in the start-failures log; any other failure is passed
through as it is, after one start. A stand-in `wine` early on PATH plays Wine.

    wine_start_retry_test.py <wine-run.sh>
"""
import os
import subprocess
import sys
import tempfile

# The stand-in: its n-th start (counted in a file) ends as the case says:
# "<code>:<seconds>" per start, the last one repeated.
FAKE_WINE = """#!/usr/bin/env bash
# Wine's own services (wine cmd /c exit) are not the program.
[ "${1:-}" = cmd ] && exit 0
n=$(( $(cat "$OV_FAKE_COUNT" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$OV_FAKE_COUNT"
IFS=' ' read -r -a plan <<<"$OV_FAKE_PLAN"
step=${plan[$(( n <= ${#plan[@]} ? n - 1 : ${#plan[@]} - 1 ))]}
sleep "${step#*:}"
exit "${step%%:*}"
"""

# The stand-in's quickest start is a bash script's, which a loaded machine
# can stretch past the real 40 ms: each case sets the bound so that its
# starts fall on the side it means whatever the load (far above any start
# of the stand-in, or well below the stand-in's sleep).
QUICK = 30000
# (what Wine does per start, the bound in ms, the exit code, how many starts,
# a retry named)
CASES = [
    ("1:0 0:0", QUICK, 0, 2, True),  # a start that failed at once, then the program ran
    ("1:0 1:0", QUICK, 1, 2, True),  # failed twice: the second failure counts
    ("1:0.3", 100, 1, 1, False),     # the program ran and ended with 1: no second start
    ("3:0", QUICK, 3, 1, False),     # another code, however quick: no second start
    ("0:0", QUICK, 0, 1, False),
]


def main(argv):
    wine_run = argv[1]
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        bin_dir = os.path.join(folder, "bin")
        os.mkdir(bin_dir)
        fake = os.path.join(bin_dir, "wine")
        with open(fake, "w") as f:
            f.write(FAKE_WINE)
        os.chmod(fake, 0o755)
        for i, (plan, bound, code, starts, retried) in enumerate(CASES):
            count = os.path.join(folder, f"count{i}")
            log = os.path.join(folder, f"failures{i}.log")
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], OV_FAKE_COUNT=count,
                       OV_FAKE_PLAN=plan, OV_START_FAILURES_LOG=log, OV_WINE_QUICKEST_RUN_MS=str(bound))
            done = subprocess.run(["bash", wine_run, "C:\\\\x\\\\prog.exe", "--arg"], env=env,
                                  capture_output=True, text=True, timeout=60)
            got_starts = int(open(count).read()) if os.path.exists(count) else 0
            named = "starting it once more" in done.stderr
            logged = os.path.exists(log) and "prog.exe --arg: exit code 1" in open(log).read()
            what = f"plan {plan!r}"
            if done.returncode != code:
                problems.append(f"{what}: exit code {done.returncode}, expected {code}")
            if got_starts != starts:
                problems.append(f"{what}: {got_starts} start(s), expected {starts}")
            if named != retried or logged != retried:
                problems.append(f"{what}: retry named on the output {named}, in the log {logged}; expected {retried}")
            if problems and problems[-1].startswith(what):
                print(done.stderr)
    for p in problems:
        print("FAILED", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
