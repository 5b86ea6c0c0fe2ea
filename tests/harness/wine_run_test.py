#!/usr/bin/env python3
"""The emulator script runs the program once, without address-space
randomisation (so that Wine's loader heap never lands on the shared user data
page), and passes its exit code through, also that of a start that failed at
once. A stand-in `wine` early on PATH plays Wine and records its personality.

    wine_run_test.py <wine-run.sh>
"""
import os
import subprocess
import sys
import tempfile

ADDR_NO_RANDOMIZE = 0x0040000

# Each start appends its personality to a file and ends with the case's code.
FAKE_WINE = """#!/usr/bin/env bash
# Wine's own services (wine cmd /c exit) are not the program.
[ "${1:-}" = cmd ] && exit 0
cat /proc/self/personality >>"$OV_FAKE_STARTS"
exit "$OV_FAKE_CODE"
"""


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
        for code in (0, 1, 3):
            starts = os.path.join(folder, f"starts{code}")
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], OV_FAKE_STARTS=starts,
                       OV_FAKE_CODE=str(code))
            done = subprocess.run(["bash", wine_run, "C:\\\\x\\\\prog.exe", "--arg"], env=env,
                                  capture_output=True, text=True, timeout=60)
            personalities = open(starts).read().split() if os.path.exists(starts) else []
            what = f"exit code {code}"
            if done.returncode != code:
                problems.append(f"{what}: the script ended with {done.returncode}")
            if len(personalities) != 1:
                problems.append(f"{what}: {len(personalities)} start(s), expected 1")
            elif not int(personalities[0], 16) & ADDR_NO_RANDOMIZE:
                problems.append(f"{what}: started with randomisation (personality {personalities[0]})")
            if problems and problems[-1].startswith(what):
                print(done.stderr)
    for p in problems:
        print("FAILED", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
