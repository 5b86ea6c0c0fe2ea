#!/usr/bin/env python3
"""Every way of crashing ends the crashing program within the bound, with a
non-zero code: a null write, a stack overflow and an uncaught C++ exception,
each on the main thread and on a worker, in test binaries of the console and
the GUI subsystem and in a plain program (as the tests' helpers are). A test
binary also names the test that crashed, and a test that overran its limit
with the note it made of where it waits.

    crash_fails_fast.py <emulator> <plain.exe> <gtest.exe> <gtest_gui.exe>
"""
import os
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

BOUND_S = 10.0
MODES = ("null", "stack", "throw")
THREADS = ("main", "worker")
# The tests' main also ends a test that waits for ever and a process that does
# not end after its tests (with shorter bounds than its defaults, see below).
BOUNDED = ("hang", "linger")


def run_case(emulator, exe, names_test, mode, thread):
    started = time.monotonic()
    # Bounds of the tests' main for the cases that need them: a test limit
    # of 5 s for the hanging test, an exit limit of 2 s for the lingering
    # process; the crashes keep the defaults, so a slow start is no failure.
    env = dict(os.environ)
    if mode == "hang":
        env["OV_TEST_LIMIT_S"] = "5"
    if mode == "linger":
        env["OV_TEST_EXIT_LIMIT_S"] = "2"
    proc = subprocess.Popen([emulator, exe, mode, thread], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, start_new_session=True, env=env)
    try:
        out, _ = proc.communicate(timeout=BOUND_S)
        timed_out = False
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        timed_out = True
    elapsed = time.monotonic() - started
    text = out.decode("utf-8", "replace")
    label = f"{os.path.basename(exe)} {mode} {thread}"
    if timed_out:
        return f"{label}: still running after {BOUND_S:.0f} s\n{text}"
    if proc.returncode == 0:
        return f"{label}: exited 0 after crashing\n{text}"
    if "about to crash" not in text:
        return f"{label}: ended (code {proc.returncode}) before it got to the crash\n{text}"
    expected_name = "the exit after the last test" if mode == "linger" else "Crash.Crashes"
    if names_test and ("FATAL" not in text or expected_name not in text):
        return f"{label}: the output does not name the crashed test\n{text}"
    if mode == "hang" and "(waiting for nothing)" not in text:
        return f"{label}: the output does not give the test's own note of where it waits\n{text}"
    print(f"{label}: code {proc.returncode} after {elapsed:.1f} s", flush=True)
    return None


def main():
    emulator, plain, gtest, gtest_gui = sys.argv[1:5]
    cases = [(plain, False), (gtest, True), (gtest_gui, True)]
    # Wine ends only the thread when a worker's stack overflows; without the
    # tests' main, which ends the process first, a plain program goes on.
    jobs = [(emulator, exe, names, mode, thread) for exe, names in cases for mode in MODES for thread in THREADS
            if names or (mode, thread) != ("stack", "worker")]
    jobs += [(emulator, exe, True, mode, "main") for exe in (gtest, gtest_gui) for mode in BOUNDED]
    with ThreadPoolExecutor(max_workers=6) as pool:
        failures = [f for f in pool.map(lambda job: run_case(*job), jobs) if f]
    for failure in failures:
        print("FAILED " + failure, flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
