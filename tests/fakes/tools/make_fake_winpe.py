#!/usr/bin/env python3
"""Writes a small WinPE image of the fakes' kind: a ZIP archive (what the fake
dism mounts and the fake 7z extends) with the files a WinPE keeps where the
preparation writes its own, so that a whole-program test can serve it as
the WinPE package and read back what the program put into it.

Usage: make_fake_winpe.py OUT_FILE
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
    if len(argv) != 2:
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
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
