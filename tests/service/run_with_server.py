#!/usr/bin/env python3
"""Runs one command with the loopback test service up, and stops the service
when the command ends (also when this script is terminated).

    run_with_server.py [--cert-dir DIR] [--log FILE] [--fixture FILE] [--fakes-dir DIR] -- COMMAND [ARGS...]

The service emulates the maker's web services with the data and secrets of
the fixture (JSON; fixtures/demo.json when none is named); see emulator.py.
Fixture files made from test programs are read from the fakes folder.

The command finds the service through environment variables (see
Service.env): OV_TEST_HTTP_URL, OV_TEST_HTTPS_URL, OV_TEST_HTTPS_IP_URL,
OV_TEST_REFUSED_URL, OV_TEST_BLACKHOLE_URL, OV_TEST_CA_FILE and
OV_TEST_OTHER_CA_FILE (Windows paths, for programs under Wine) and
OV_TEST_CA_FILE_HOST. The exit code is the command's.

A gtest listing (--gtest_list_tests, used by test discovery) runs without the
service, as it sends no request.
"""

import argparse
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service import Service  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert-dir",
                        default=os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                             "ovsysrefit-test-certs"))
    parser.add_argument("--log")
    parser.add_argument("--fixture")
    parser.add_argument("--fakes-dir")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    if "--gtest_list_tests" in command:
        return subprocess.call(command)

    service = Service(args.cert_dir, args.log, args.fixture, args.fakes_dir).start()
    env = dict(os.environ)
    env.update(service.env())
    child = subprocess.Popen(command, env=env)

    def forward(signum, frame):
        child.send_signal(signum)
    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGINT, forward)
    try:
        return child.wait()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
