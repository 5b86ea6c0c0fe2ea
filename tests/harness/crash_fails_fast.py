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
import threading
import time
from concurrent.futures import ThreadPoolExecutor

# From the crash (the program's "about to crash" line) to the end; the start
# before it, which a busy machine can stretch to seconds, is bounded apart,
# by a limit that only a start that hangs reaches.
BOUND_S = 10.0
START_BOUND_S = 60.0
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
    # The output is read as it comes, so that the bound runs from the crash.
    crashed_at = []
    chunks = []

    def read():
        for line in iter(proc.stdout.readline, b""):
            if not crashed_at and b"about to crash" in line:
                crashed_at.append(time.monotonic())
            chunks.append(line)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    timed_out = None
    while proc.poll() is None:
        now = time.monotonic()
        if crashed_at and now - crashed_at[0] > BOUND_S:
            timed_out = f"still running {BOUND_S:.0f} s after the crash"
        elif not crashed_at and now - started > START_BOUND_S:
            timed_out = f"not at the crash after {START_BOUND_S:.0f} s"
        if timed_out:
            os.killpg(proc.pid, signal.SIGKILL)
            break
        time.sleep(0.05)
    proc.wait()
    reader.join(10)
    elapsed = time.monotonic() - started
    since_crash = time.monotonic() - crashed_at[0] if crashed_at else 0.0
    text = b"".join(chunks).decode("utf-8", "replace")
    label = f"{os.path.basename(exe)} {mode} {thread}"
    if timed_out:
        return f"{label}: {timed_out}\n{text}"
    if proc.returncode == 0:
        return f"{label}: exited 0 after crashing\n{text}"
    if "about to crash" not in text:
        return f"{label}: ended (code {proc.returncode}) before it got to the crash\n{text}"
    expected_name = "the exit after the last test" if mode == "linger" else "Crash.Crashes"
    if names_test and ("FATAL" not in text or expected_name not in text):
        return f"{label}: the output does not name the crashed test\n{text}"
    if mode == "hang" and "(waiting for nothing)" not in text:
        return f"{label}: the output does not give the test's own note of where it waits\n{text}"
    print(f"{label}: code {proc.returncode} after {elapsed:.1f} s, {since_crash:.1f} s after the crash", flush=True)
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
