#!/usr/bin/env python3
"""Formats image files of 512- and 4,096-byte sectors with the product's
direct FAT32 writer (run under Wine through the image tool) and lets the
host's fsck.fat judge each partition, copied out of its image."""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

DISK_SIZE = 8 * 1024 ** 3


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def copy_range(src, dst, start, size):
    """Copies [start, start + size) of src into dst, holes kept as holes."""
    with open(src, "rb") as fin, open(dst, "wb") as fout:
        fout.truncate(size)
        fd = fin.fileno()
        pos = start
        end = start + size
        while pos < end:
            try:
                data = os.lseek(fd, pos, os.SEEK_DATA)
            except OSError:
                break
            if data >= end:
                break
            hole = min(os.lseek(fd, data, os.SEEK_HOLE), end)
            fin.seek(data)
            fout.seek(data - start)
            left = hole - data
            while left:
                chunk = fin.read(min(left, 1 << 24))
                fout.write(chunk)
                left -= len(chunk)
            pos = hole


def partitions(sfdisk, image):
    """(start, size, type, bootable) of each partition in sfdisk's dump of the image, in sectors."""
    dump = subprocess.run([sfdisk, "--dump", image], capture_output=True, text=True, check=True).stdout
    found = []
    for line in dump.splitlines():
        m = re.search(r"start=\s*(\d+), size=\s*(\d+), type=(\w+)(, bootable)?", line)
        if m:
            found.append((int(m.group(1)), int(m.group(2)), m.group(3), bool(m.group(4))))
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--emulator", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--sfdisk", required=True)
    ap.add_argument("--fsck", required=True)
    args = ap.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for sector in (512, 4096):
            image = os.path.join(work, f"fat32-{sector}.img")
            with open(image, "wb") as f:
                f.truncate(DISK_SIZE)
                f.write(b"\xCC" * (4 << 20))  # old contents the format must clear
            run = subprocess.run([args.emulator, args.tool, "fat32", windows_path(image), str(sector), "TEST"],
                                 capture_output=True, text=True, timeout=240)
            if run.returncode != 0:
                print(f"FAIL {sector}: tool exit {run.returncode}\n{run.stderr}")
                failures += 1
                continue
            dump = subprocess.run([args.sfdisk, "--json", image], capture_output=True, text=True, check=True)
            part = json.loads(dump.stdout)["partitiontable"]["partitions"][0]
            volume = os.path.join(work, f"part-{sector}.img")
            copy_range(image, volume, part["start"] * sector, part["size"] * sector)
            check = subprocess.run([args.fsck, "-n", "-v", volume], capture_output=True, text=True, timeout=120)
            ok = check.returncode == 0 and int(part["type"], 16) == 0x0C
            print(f"{'ok  ' if ok else 'FAIL'} {sector}: fsck.fat exit {check.returncode}")
            if not ok:
                print(check.stdout + check.stderr)
            failures += 0 if ok else 1
    print(f"{2 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
