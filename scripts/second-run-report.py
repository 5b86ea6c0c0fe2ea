#!/usr/bin/env python3
"""Compares the two runs of the test command (ctest JUnit files) and names
every test that passed only on the second run, with its first failing line,
and every test that failed both times.

    second-run-report.py <first.xml> [<second.xml>]
"""
import re
import sys
import xml.etree.ElementTree as ET


def read_run(path):
    """name -> (failed, first failing line)"""
    results = {}
    for case in ET.parse(path).getroot().iter("testcase"):
        name = case.get("name", "")
        status = case.get("status", "")
        failure = case.find("failure")
        if status in ("disabled", "notrun", "skipped") and failure is None:
            continue
        failed = failure is not None or status == "fail"
        out = case.findtext("system-out") or ""
        reason = failure.get("message", "") if failure is not None else ""
        results[name] = (failed, first_failing_line(out, reason))
    return results


def first_failing_line(output, reason):
    """The earliest line that reports a failure: gtest's "<file>:<line>: Failure"
    (with the expectation from the next line), the tests' main's "FATAL:", a
    host script's "FAILED ..."; a Python traceback only when there is none of
    those (the loopback service prints one for every connection a client
    drops, which is no failure of the test); else ctest's reason or the last
    line."""
    lines = [line.rstrip() for line in output.splitlines()]
    for i, line in enumerate(lines):
        if re.search(r":\d+: Failure$", line):
            detail = next((l.strip() for l in lines[i + 1:] if l.strip()), "")
            return f"{line.strip()} {detail}".strip()
        if re.match(r"\s*(FATAL:|FAILED\b|\[  FAILED  \])", line):
            return line.strip()
    for line in lines:
        if re.match(r"\s*Traceback", line):
            return line.strip()
    last = next((l.strip() for l in reversed(lines) if l.strip()), "")
    return reason or last or "(no output)"


def main(argv):
    first = read_run(argv[1])
    second = read_run(argv[2]) if len(argv) > 2 else {}
    passed_second = []
    failed_both = []
    for name, (failed, line) in sorted(first.items()):
        if not failed:
            continue
        again = second.get(name)
        if again is not None and not again[0]:
            passed_second.append((name, line))
        else:
            failed_both.append((name, again[1] if again else line))
    print()
    if passed_second:
        print(f"{len(passed_second)} test(s) passed only on the second run:")
        for name, line in passed_second:
            print(f"  {name}: {line}")
    else:
        print("no test needed a second run")
    if failed_both:
        print(f"{len(failed_both)} test(s) failed on both runs:")
        for name, line in failed_both:
            print(f"  {name}: {line}")
    return 1 if failed_both else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
