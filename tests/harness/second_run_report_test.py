#!/usr/bin/env python3
"""The test command's report: which tests passed only on the second run, with
the line that shows why the first run failed, and which failed both times
(the exit code then fails the suite).

    second_run_report_test.py <second-run-report.py>
"""
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

SERVICE_TRACEBACK = (
    "Traceback (most recent call last):\n"
    '  File "socketserver.py", line 683, in process_request_thread\n'
    "ConnectionResetError: [Errno 104] Connection reset by peer\n"
)

# (name, first run's output or None when it passed, second run's output or
# None when it passed, the line the report must give)
CASES = [
    ("Gtest.Expectation",
     "[ RUN      ] Gtest.Expectation\n../a/BTest.cpp:12: Failure\nExpected equality of these values:\n"
     "[  FAILED  ] Gtest.Expectation (3 ms)\n",
     None, "../a/BTest.cpp:12: Failure Expected equality of these values:"),
    # The service's traceback for a dropped connection comes first; the
    # test's own failure is what counts.
    ("Gtest.BehindATraceback",
     SERVICE_TRACEBACK + "../n/DkTest.cpp:230: Failure\nValue of: Unfinished().empty()\n",
     None, "../n/DkTest.cpp:230: Failure Value of: Unfinished().empty()"),
    ("Main.Crash", "FATAL: crash 0xC0000005 in Main.Crash\n", None, "FATAL: crash 0xC0000005 in Main.Crash"),
    ("Host.Script", SERVICE_TRACEBACK, None, "Traceback (most recent call last):"),
    ("Wine.Start", "wine-run: x.exe ended with exit code 1 after 8 ms\n", None,
     "wine-run: x.exe ended with exit code 1 after 8 ms"),
    ("Both.Times", "../c.cpp:5: Failure\nfirst\n", "../c.cpp:5: Failure\nagain\n", "../c.cpp:5: Failure again"),
    ("Never.Failed", None, None, None),
]


def junit(path, run):
    cases = []
    for name, first, second, _ in CASES:
        out = first if run == 1 else second
        if run == 2 and first is None:
            continue  # the second run has only what failed
        body = f"<system-out>{escape(out or '')}</system-out>"
        failure = '<failure message=""/>' if out is not None else ""  # as ctest writes it
        status = "fail" if out is not None else "run"
        cases.append(f'<testcase name="{name}" status="{status}">{failure}{body}</testcase>')
    with open(path, "w", encoding="utf-8") as f:
        f.write(f'<testsuite tests="{len(cases)}">{"".join(cases)}</testsuite>')


def main(argv):
    report = argv[1]
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        first, second = os.path.join(folder, "first.xml"), os.path.join(folder, "second.xml")
        junit(first, 1)
        junit(second, 2)
        done = subprocess.run([sys.executable, report, first, second], capture_output=True, text=True, timeout=60)
    text = done.stdout
    passed_second = text.split("passed only on the second run:")[-1].split("failed on both runs:")[0]
    failed_both = text.split("failed on both runs:")[-1] if "failed on both runs:" in text else ""
    for name, first_out, second_out, line in CASES:
        if first_out is None:
            if name in text:
                problems.append(f"{name} never failed but is named")
            continue
        where = failed_both if second_out is not None else passed_second
        if f"  {name}: {line}" not in where:
            problems.append(f"{name}: expected '{line}' in its list")
    if done.returncode == 0:
        problems.append("a test failed both times, yet the report exits 0")
    for p in problems:
        print("FAILED", p)
    if problems:
        print(text)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
