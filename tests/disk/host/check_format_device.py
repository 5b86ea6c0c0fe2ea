#!/usr/bin/env python3
"""Prepares image files of 512- and 4,096-byte sectors with the format
dialog's task (run under Wine through the format-device tool) in each layout
and checks the drive with the host's tools: sfdisk reads the table, fsck.fat
judges the FAT32 partition and the WinPE partition's FAT (written by the
fake system formatter) copied out of the image, and the boot code and
the second boot record are compared byte for byte."""
import argparse
import os
import subprocess
import sys
import tempfile

from check_fat32 import copy_range, partitions, windows_path

DISK_SIZE = 4 * 1024 ** 3
# kind: the partition types in table order, the data slot, the active slot
LAYOUTS = {
    "single": (["c"], 0, None),
    "pe": (["ef", "c"], 1, 1),
    "ntfs": (["ef", "7"], 1, 1),
}


def fsck_partition(fsck, image, work, offset, length, label):
    """fsck.fat -n of the partition at offset; its complaint, or None when clean."""
    volume = os.path.join(work, "partition.img")
    copy_range(image, volume, offset, length)
    try:
        check = subprocess.run([fsck, "-n", volume], capture_output=True, text=True, timeout=120)
    finally:
        os.remove(volume)
    if check.returncode != 0:
        return f"fsck.fat{label} exit {check.returncode}\n{check.stdout}{check.stderr}"
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--emulator", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--sfdisk", required=True)
    ap.add_argument("--fsck", required=True)
    ap.add_argument("--mbr", required=True, help="the product's assembled MBR boot code")
    args = ap.parse_args()
    with open(args.mbr, "rb") as f:
        mbr_code = f.read()[:423]
    failures = 0
    cases = 0
    with tempfile.TemporaryDirectory() as work:
        sbr = bytes((i * 13 + 5) & 0xFF for i in range(8192))
        with open(os.path.join(work, "ovmbr.dat"), "wb") as f:
            f.write(sbr)
        for sector in (512, 4096):
            for kind, (types, data_slot, active) in LAYOUTS.items():
                cases += 1
                name = f"{kind}/{sector}"
                image = os.path.join(work, f"{kind}-{sector}.img")
                with open(image, "wb") as f:
                    f.truncate(DISK_SIZE)
                    f.write(b"\xCC" * (2 << 20))
                run = subprocess.run([args.emulator, args.tool, kind, windows_path(image), str(sector),
                                      windows_path(work)], capture_output=True, text=True, timeout=240)
                problems = []
                if run.returncode != 0:
                    problems.append(f"tool exit {run.returncode}: {run.stdout.strip()}\n{run.stderr[-3000:]}")
                else:
                    table = partitions(args.sfdisk, image)
                    if [t for (_, _, t, _) in table] != types:
                        problems.append(f"types {table}")
                    if active is not None and not table[active][3]:
                        problems.append("data partition not active")
                    with open(image, "rb") as f:
                        head = f.read(8192)
                    if head[:423] != mbr_code:
                        problems.append("boot code differs from the product MBR")
                    if head[510:512] != b"\x55\xAA":
                        problems.append("no boot marker")
                    if head[512:8192] != sbr[512:8192]:
                        problems.append("bytes 512-8191 differ from ovmbr.dat")
                    if not problems:
                        start, size, _, _ = table[data_slot]
                        if kind == "ntfs":
                            with open(image, "rb") as f:
                                f.seek(start * sector)
                                if not f.read(12).startswith(b"FAKEFMT:NTFS"):
                                    problems.append("NTFS data partition not handed to the system formatter")
                        else:
                            problem = fsck_partition(args.fsck, image, work, start * sector, size * sector, "")
                            if problem:
                                problems.append(problem)
                        if data_slot == 1:
                            # The system formatter's FAT (the fake fmifs writes FAT16).
                            pe_start, pe_size, _, _ = table[0]
                            with open(image, "rb") as f:
                                f.seek(pe_start * sector)
                                boot = f.read(64)
                            if boot[54:62] != b"FAT16   " or boot[43:54] != b"OSVINPE    ":
                                problems.append("WinPE partition not formatted FAT with its label: %r" % boot[43:62])
                            problem = fsck_partition(args.fsck, image, work, pe_start * sector, pe_size * sector,
                                                     " (WinPE)")
                            if problem:
                                problems.append(problem)
                os.remove(image)
                print(f"{'ok  ' if not problems else 'FAIL'} {name}" + "".join("\n  " + p for p in problems))
                failures += 1 if problems else 0
    print(f"{cases - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
