#!/usr/bin/env python3
"""Makes a boot drive onto a sparse 8 GiB stick image with the make tool
(under Wine: the format dialog's task over the virtual disk driver, then the
make on the two letters it assigned, each a folder through the path seam)
and checks the drive with the host's tools: sfdisk reads the table, the
boot code and the marker second boot record are compared byte for byte,
qemu boots the drive to the marker, `file -s` names each partition's file
system (the WinPE partition's FAT16 comes from the fake fmifs, the data
partition's FAT32 from the product's own writer), each folder is packed into
its partition with mcopy as Windows' file system driver would have written
it, mdir lists the trees and fsck.fat judges both partitions. The labels are
those the virtual disk system recorded from the label calls, which the tool
prints."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "disk", "host"))
from boot_in_qemu import MARKER, boot  # noqa: E402
from check_fat32 import copy_range, partitions, windows_path  # noqa: E402

STICK_BYTES = 8 * 1024 ** 3
IMAGE_BYTES = 3_000_001
IMAGE_NAME = "0123456789ABCDEF0123456789ABCDEF.esd"
ROOT = "$$OVSysRefitTeluroLy$$"


class Checks:
    def __init__(self):
        self.failures = 0

    def expect(self, ok, what):
        if not ok:
            self.failures += 1
            print("FAIL: " + what)


def main():
    ap = argparse.ArgumentParser()
    for name in ("emulator", "tool", "sfdisk", "fsck", "mcopy", "mdir", "file", "qemu"):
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
                              windows_path(args.sbr)], capture_output=True, text=True, encoding="utf-8",
                             errors="replace", timeout=200)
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

        c.expect(out.get("pe_label") == "OsvinPE", "the WinPE volume's label: %r" % out.get("pe_label"))
        c.expect(out.get("data_label") == "Osvin重装", "the data volume's label: %r" % out.get("data_label"))
        local_pe = os.path.join(letters, "W", ROOT, "pe")
        c.expect(sorted(os.listdir(local_pe)) == ["OVWinPE_v2.3_udisk.7z"],
                 "no unpack or staging folder left: %s" % os.listdir(local_pe))

        def image_of(part):
            return "%s@@%d" % (image, part[0] * 512)

        def pack(part, folder):
            for name in os.listdir(folder):
                subprocess.run([args.mcopy, "-s", "-i", image_of(part), os.path.join(folder, name), "::/"],
                               check=True, capture_output=True)

        def mdir(part, path):
            r = subprocess.run([args.mdir, "-b", "-i", image_of(part), "::/" + path], capture_output=True, text=True)
            return sorted(os.path.basename(line.rstrip("/")) for line in r.stdout.splitlines() if line.strip())

        def mread(part, path):
            return subprocess.run([args.mcopy, "-n", "-i", image_of(part), "::/" + path, "-"], capture_output=True,
                                  check=True).stdout

        def judge(part, name):
            """`file -s` text of the partition, after fsck.fat found it clean."""
            copy = os.path.join(work, name + ".img")
            copy_range(image, copy, part[0] * 512, part[1] * 512)
            fsck = subprocess.run([args.fsck, "-n", copy], capture_output=True, text=True)
            c.expect(fsck.returncode == 0, "fsck.fat finds the %s partition clean: %s%s" %
                     (name, fsck.stdout, fsck.stderr))
            kind = subprocess.run([args.file, "-s", copy], capture_output=True, text=True, check=True).stdout
            os.remove(copy)
            return kind

        # WinPE, packed from its partition's folder: the unpacked package
        # with pe\winpe.wim beside the boot manager.
        pe_part, data_part = parts
        pack(pe_part, pe_folder)
        c.expect(mdir(pe_part, "") == sorted(os.listdir(pe_folder)) and "bootmgr" in mdir(pe_part, ""),
                 "the WinPE partition's root: %s" % mdir(pe_part, ""))
        c.expect(mdir(pe_part, "pe") == ["winpe.wim"], "pe\\winpe.wim: %s" % mdir(pe_part, "pe"))
        with open(os.path.join(pe_folder, "pe", "winpe.wim"), "rb") as f:
            c.expect(mread(pe_part, "pe/winpe.wim") == f.read(), "pe\\winpe.wim holds the customised WIM")
        kind = judge(pe_part, "pe")
        c.expect("FAT (16 bit)" in kind and 'label: "OSVINPE    "' in kind, "file -s names the WinPE FAT: " + kind)

        # The data tree.
        pack(data_part, data_folder)
        c.expect(mdir(data_part, ROOT) == sorted(["main", "config", "driver", "upgrades", "guid", "image"]),
                 "the tree's folders: %s" % mdir(data_part, ROOT))
        guid = mdir(data_part, ROOT + "/guid")
        c.expect(len(guid) == 1 and re.fullmatch(r"\{[0-9A-F-]{36}\}", guid[0] if guid else ""),
                 "guid holds one {GUID}: %s" % guid)
        c.expect(mdir(data_part, ROOT + "/driver/driver") == ["Devices_Win10x64_db.db"], "the drivers in driver\\driver")
        c.expect(mdir(data_part, ROOT + "/upgrades") == [], "no patches for a Windows 10 image")
        c.expect(mdir(data_part, ROOT + "/image") == [IMAGE_NAME],
                 "image holds <md5>.<suffix>: %s" % mdir(data_part, ROOT + "/image"))
        c.expect(len(mread(data_part, ROOT + "/image/" + IMAGE_NAME)) == IMAGE_BYTES, "the image has exactly its size")
        ini = mread(data_part, ROOT + "/config/config.ini").decode("utf-16").replace("\r", "")
        c.expect("sid=" in ini and not re.search(r"^(userid|krmid)=.+$", ini, re.M),
                 "config.ini keeps its keys, userid and krmid empty: %r" % ini)
        c.expect("OVSysRefitTeluroLy.exe" in mdir(data_part, ROOT + "/main/Program"), "main holds the program")
        kind = judge(data_part, "data")
        c.expect("FAT (32 bit)" in kind, "file -s names the data FAT32: " + kind)
        # file calls "NO NAME    " unlabeled: read the field itself.
        with open(image, "rb") as f:
            f.seek(data_part[0] * 512 + 71)
            boot_label = f.read(11)
        c.expect(boot_label == b"NO NAME    ", "the data boot sector keeps NO NAME: %r" % boot_label)
    print("made drive: %d failure(s)" % c.failures)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
