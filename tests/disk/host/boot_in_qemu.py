#!/usr/bin/env python3
"""Boots an image written by the product's MBR and second-boot-record writers
in qemu (no network, serial console to a file, always time-limited): with a
test second boot record the marker must appear; without one, the product's
boot code must say "Missing helper."."""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

MARKER = b"OVSBR-MARKER"
MISSING = b"Missing helper."
# The serial text screen places every character with a cursor sequence.
ESCAPES = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]")


def serial_text(path):
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return ESCAPES.sub(b"", f.read())


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def prepare(args, work, name, sbr):
    image = os.path.join(work, name + ".img")
    with open(image, "wb") as f:
        f.truncate(64 << 20)
    folder = os.path.join(work, name)
    os.mkdir(folder)
    with open(os.path.join(folder, "ovmbr.dat"), "wb") as f:
        f.write(b"\0" * 512 + sbr)
    for step in (["single", "1"], ["boot", windows_path(folder)]):
        run = subprocess.run([args.emulator, args.tool, step[0], windows_path(image), "512", step[1]],
                             capture_output=True, text=True, timeout=240)
        if run.returncode != 0:
            raise RuntimeError(f"{step[0]} failed ({run.returncode}):\n{run.stderr}")
    return image


def boot(args, image, serial, expect, seconds=60):
    # sga sends the BIOS text screen to the serial port too; isa-debug-exit
    # lets the test record end the machine itself.
    cmd = [args.qemu, "-drive", f"file={image},format=raw,if=ide", "-nic", "none", "-display", "none",
           "-machine", "graphics=off", "-serial", f"file:{serial}", "-monitor", "none", "-no-reboot",
           "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-m", "32"]
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + seconds
    seen = b""
    try:
        while time.monotonic() < deadline:
            seen = serial_text(serial)
            if expect in seen:
                return True, seen
            if proc.poll() is not None:
                break
            time.sleep(0.2)
        seen = serial_text(serial)
        return expect in seen, seen
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--emulator", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--qemu", required=True)
    ap.add_argument("--sbr", required=True)
    args = ap.parse_args()
    with open(args.sbr, "rb") as f:
        sbr = f.read()
    assert len(sbr) == 7680, len(sbr)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, record, expect in (("helper", sbr, MARKER), ("nohelper", b"\0" * 7680, MISSING)):
            image = prepare(args, work, name, record)
            ok, seen = boot(args, image, os.path.join(work, name + ".serial"), expect)
            print(f"{'ok  ' if ok else 'FAIL'} {name}: {expect!r}" + ("" if ok else f" not in {seen[-400:]!r}"))
            failures += 0 if ok else 1
    print(f"{2 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
