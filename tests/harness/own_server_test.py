#!/usr/bin/env python3
"""The checks that run a program in a Wine instance of their own (a screenshot
under a real X server, the real program's start) stop only that instance's
server when they end. Until such a check has switched to its own instance,
WINEPREFIX names the suite's prefix, whose server every other test of the
suite runs on: stopped there, the tests running at that moment end with code
1 or with 0 and half their output, and the desktop holder with them. Each
check here ends before its own instance starts, its X server failing to
start, while a server runs for a scratch prefix that stands for the suite's.

    own_server_test.py <screenshot.sh> <real_program.sh>
"""
import os
import shutil
import subprocess
import sys
import tempfile


def server_alive(env):
    return subprocess.run(["wineserver", "-k0"], env=env, capture_output=True).returncode == 0


def main(argv):
    screenshot, real_program = argv[1], argv[2]
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "suite-prefix")
        os.mkdir(prefix)
        suite = dict(os.environ, WINEPREFIX=prefix)
        # An X server that fails at once; the tools the checks look for
        # first are there, so that each reaches its wait for the display.
        stubs = os.path.join(folder, "bin")
        os.mkdir(stubs)
        for tool in ("Xvfb", "xdotool", "import", "convert"):
            path = os.path.join(stubs, tool)
            with open(path, "w") as f:
                f.write("#!/bin/sh\nexit 1\n")
            os.chmod(path, 0o755)
        subprocess.run(["wineserver", "-p"], env=suite, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        try:
            if not server_alive(suite):
                print("the scratch prefix's server did not start")
                return 1
            out = os.path.join(folder, "out")
            checks = {
                "screenshot": ["bash", screenshot, "/bin/false", "prog.exe", out + "/shot", "/dev/null"],
                "real program": ["bash", real_program, "/bin/false", folder, folder, out + "/real", "watcher.exe"],
            }
            env = dict(suite, PATH=stubs + os.pathsep + suite["PATH"])
            runs = {name: subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.STDOUT, text=True)
                    for name, command in checks.items()}
            for name, run in runs.items():
                output, _ = run.communicate(timeout=90)
                if run.returncode != 1 or "Xvfb did not start" not in output:
                    problems.append(f"the {name} check did not end at its X server (code {run.returncode}): {output}")
            if not server_alive(suite):
                problems.append("a check that ended before its own Wine instance started stopped the server "
                                "of the prefix that WINEPREFIX named")
        finally:
            subprocess.run(["wineserver", "-k"], env=suite, capture_output=True)
            subprocess.run(["wineserver", "-w"], env=suite, capture_output=True, timeout=30)
    for p in problems:
        print("FAILED", p)
    return 1 if problems else 0


if __name__ == "__main__":
    if shutil.which("wineserver") is None:
        print("wineserver is not installed")
        sys.exit(1)
    sys.exit(main(sys.argv))
