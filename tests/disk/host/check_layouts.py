#!/usr/bin/env python3
"""Lays out image files with the product's partition planners (run under Wine
through the image tool) and checks the tables with the host's sfdisk."""
import argparse
import json
import os
import subprocess
import sys
import tempfile

DISK_SIZE = 16_000_000_000
SECTORS_PER_TRACK = 63


def round_data(size, track, sector):
    size = size // track * track
    if 32768 % sector == 0:
        size = size // 32768 * 32768
    return size


def expected(kind, sector):
    track = SECTORS_PER_TRACK * sector
    if kind == "single":
        start = 1 << 20
        return [(start, round_data(DISK_SIZE - start, track, sector), 0x0C, False)]
    pe_start = -(-track // 32768) * 65536
    pe_size = -(-524_288_000 // track) * track
    data_start = pe_start + pe_size
    return [(pe_start, pe_size, 0xEF, False),
            (data_start, round_data(DISK_SIZE - data_start, track, sector), 0x0C, True)]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--emulator", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--sfdisk", required=True)
    args = ap.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for sector in (512, 4096):
            for kind in ("pe", "single"):
                image = os.path.join(work, f"{kind}-{sector}.img")
                with open(image, "wb") as f:
                    f.truncate(DISK_SIZE)
                    f.seek(0)
                    f.write(b"\xCC" * 65536)  # old contents that must be cleared
                run = subprocess.run([args.emulator, args.tool, kind, windows_path(image), str(sector), "1"],
                                     capture_output=True, text=True, timeout=240)
                if run.returncode != 0:
                    print(f"FAIL {kind}/{sector}: tool exit {run.returncode}\n{run.stderr}")
                    failures += 1
                    continue
                dump = subprocess.run([args.sfdisk, "--json", image], capture_output=True, text=True, check=True)
                table = json.loads(dump.stdout)["partitiontable"]
                got = [(p["start"] * sector, p["size"] * sector, int(p["type"], 16), bool(p.get("bootable", False)))
                       for p in table["partitions"]]
                want = expected(kind, sector)
                ok = table["label"] == "dos" and got == want and int(table["id"], 16) != 0
                print(f"{'ok  ' if ok else 'FAIL'} {kind}/{sector}: {got}" + ("" if ok else f" expected {want}"))
                failures += 0 if ok else 1
    print(f"{4 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
