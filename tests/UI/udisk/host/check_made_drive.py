#!/usr/bin/env python3
"""Makes a boot drive onto a sparse 8 GiB stick image with the make tool
(under Wine: the format dialog's task over the virtual disk driver, then the
make on the two letters it assigned, each a folder through the path seam)
and checks the drive with the host's tools: sfdisk reads the table, the
boot code and the marker second boot record are compared byte for byte,
qemu boots the drive to the marker, the data folder is packed into the data partition with mcopy, mdir lists
the tree and fsck.fat judges the partition. fmifs is played by the fake
format library, which only marks the WinPE volume, so WinPE's files are
checked in the partition's folder."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "disk", "host"))
from boot_in_qemu import MARKER, boot  # noqa: E402
from check_fat32 import copy_range, windows_path  # noqa: E402

STICK_BYTES = 8 * 1024 ** 3
IMAGE_BYTES = 3_000_001
IMAGE_NAME = "0123456789ABCDEF0123456789ABCDEF.esd"
ROOT = "$$OVSysRefitTeluroLy$$"


def partitions(sfdisk, image):
    dump = subprocess.run([sfdisk, "--dump", image], capture_output=True, text=True, check=True).stdout
    found = []
    for line in dump.splitlines():
        m = re.search(r"start=\s*(\d+), size=\s*(\d+), type=(\w+)(, bootable)?", line)
        if m:
            found.append((int(m.group(1)), int(m.group(2)), m.group(3), bool(m.group(4))))
    return found


class Checks:
    def __init__(self):
        self.failures = 0

    def expect(self, ok, what):
        if not ok:
            self.failures += 1
            print("FAIL: " + what)


def main():
    ap = argparse.ArgumentParser()
    for name in ("emulator", "tool", "sfdisk", "fsck", "mcopy", "mdir", "qemu"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--mbr", required=True, help="the product's assembled MBR boot code")
    ap.add_argument("--sbr", required=True, help="the marker second boot record (7680 bytes)")
    args = ap.parse_args()
    with open(args.mbr, "rb") as f:
        mbr_code = f.read()[:423]
    with open(args.sbr, "rb") as f:
        sbr = b"\0" * 512 + f.read()
    c = Checks()
    with tempfile.TemporaryDirectory() as work:
        image = os.path.join(work, "stick.img")
        with open(image, "wb") as f:
            f.truncate(STICK_BYTES)
        letters = os.path.join(work, "letters")
        os.mkdir(letters)
        run = subprocess.run([args.emulator, args.tool, windows_path(image), windows_path(letters), str(IMAGE_BYTES),
                              windows_path(args.sbr)], capture_output=True, text=True, timeout=200)
        out = dict(line.split("=", 1) for line in run.stdout.replace("\r", "").splitlines() if "=" in line)
        if run.returncode != 0 or out.get("result") != "finish":
            print("the make did not finish: " + run.stdout + run.stderr[-2000:])
            return 1
        pe_folder = os.path.join(letters, out["pe_letter"])
        data_folder = os.path.join(letters, out["data_letter"])

        parts = partitions(args.sfdisk, image)
        c.expect([(p[2], p[3]) for p in parts] == [("ef", False), ("c", True)],
                 "the table holds the WinPE partition (0xEF) and the active data partition: %s" % parts)
        with open(image, "rb") as f:
            head = f.read(8192)
        c.expect(head[:423] == mbr_code, "bytes 0-422 hold the product's boot code")
        c.expect(head[510:512] == b"\x55\xaa", "55 AA at 510")
        c.expect(head[512:8192] == sbr[512:8192], "bytes 512-8191 are those of ovmbr.dat")
        if len(parts) != 2:
            return 1
        booted, seen = boot(args, image, os.path.join(work, "serial.txt"), MARKER)
        c.expect(booted, "qemu boots the drive to the marker: %r" % seen[-400:])

        # WinPE as the make left it on its partition, nothing local left.
        c.expect(os.path.isfile(os.path.join(pe_folder, "pe", "winpe.wim")), "pe\\winpe.wim on the WinPE partition")
        c.expect(os.path.isfile(os.path.join(pe_folder, "bootmgr")), "the package's other files beside it")
        local_pe = os.path.join(letters, "W", ROOT, "pe")
        c.expect(sorted(os.listdir(local_pe)) == ["OVWinPE_v2.3_udisk.7z"],
                 "no unpack or staging folder left: %s" % os.listdir(local_pe))

        # The data folder packed into its partition, as Windows' file
        # system driver would have written it.
        offset = parts[1][0] * 512
        target = "%s@@%d" % (image, offset)
        subprocess.run([args.mcopy, "-s", "-i", target, os.path.join(data_folder, ROOT), "::/"], check=True,
                       capture_output=True)

        def mdir(path):
            r = subprocess.run([args.mdir, "-b", "-i", target, "::/" + path], capture_output=True, text=True)
            return sorted(os.path.basename(line.rstrip("/")) for line in r.stdout.splitlines() if line.strip())

        def mread(path):
            return subprocess.run([args.mcopy, "-n", "-i", target, "::/" + path, "-"], capture_output=True,
                                  check=True).stdout

        c.expect(mdir(ROOT) == sorted(["main", "config", "driver", "upgrades", "guid", "image"]),
                 "the tree's folders: %s" % mdir(ROOT))
        guid = mdir(ROOT + "/guid")
        c.expect(len(guid) == 1 and re.fullmatch(r"\{[0-9A-F-]{36}\}", guid[0] if guid else ""),
                 "guid holds one {GUID}: %s" % guid)
        c.expect(mdir(ROOT + "/driver/driver") == ["Devices_Win10x64_db.db"], "the drivers in driver\\driver")
        c.expect(mdir(ROOT + "/upgrades") == [], "no patches for a Windows 10 image")
        c.expect(mdir(ROOT + "/image") == [IMAGE_NAME], "image holds <md5>.<suffix>: %s" % mdir(ROOT + "/image"))
        c.expect(len(mread(ROOT + "/image/" + IMAGE_NAME)) == IMAGE_BYTES, "the image has exactly its size")
        ini = mread(ROOT + "/config/config.ini").decode("utf-16").replace("\r", "")
        c.expect("sid=" in ini and not re.search(r"^(userid|krmid)=.+$", ini, re.M),
                 "config.ini keeps its keys, userid and krmid empty: %r" % ini)
        c.expect("OVSysRefitTeluroLy.exe" in mdir(ROOT + "/main/Program"), "main holds the program")

        part = os.path.join(work, "data.img")
        copy_range(image, part, offset, parts[1][1] * 512)
        fsck = subprocess.run([args.fsck, "-n", part], capture_output=True, text=True)
        c.expect(fsck.returncode == 0, "fsck.fat finds the data partition clean: " + fsck.stdout + fsck.stderr)
    print("made drive: %d failure(s)" % c.failures)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
