#!/usr/bin/env python3
"""Writes a small WinPE image of the fakes' kind: a ZIP archive (what the fake
dism mounts and the fake 7z extends) with the files a WinPE keeps where the
preparation writes its own, so that a whole-program test can serve it as
the WinPE package and read back what the program put into it. With a second
file, also the USB drive's WinPE package of the same kind: the boot files
and that image as pe/winpe.wim, what the fake 7z unpacks onto a drive.

Usage: make_fake_winpe.py OUT_FILE [USB_PACKAGE]
"""
import os
import sys
import zipfile

FILES = {
    "Windows/System32/winpeshl.ini": "[LaunchApps]\r\n%SYSTEMDRIVE%\\Program Files\\OVPE\\OVSysRefitPE.exe\r\n",
    "Windows/System32/startnet.cmd": "wpeinit\r\n",
    "Windows/System32/pecmd.ini": "LOGO X:\\Windows\\Web\\Wallpaper\\Windows\\img0.jpg\r\n",
    "Windows/Web/Wallpaper/Windows/img0.jpg": "the stock picture",
}


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    tmp = argv[1] + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in ("Windows/", "Windows/System32/", "Windows/Web/", "Windows/Web/Wallpaper/",
                     "Windows/Web/Wallpaper/Windows/"):
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), b"")
        for name, text in FILES.items():
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), text.encode("utf-8"),
                       compress_type=zipfile.ZIP_DEFLATED)
    os.replace(tmp, argv[1])
    if len(argv) == 3:
        with open(argv[1], "rb") as f:
            wim = f.read()
        tmp = argv[2] + ".tmp"
        with zipfile.ZipFile(tmp, "w") as z:
            for name in ("boot/", "pe/"):
                z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), b"")
            for name, data in (("bootmgr", b"the boot manager"), ("boot/bcd", b"bcd"), ("pe/winpe.wim", wim)):
                z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data)
        os.replace(tmp, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
