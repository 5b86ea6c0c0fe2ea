#!/usr/bin/env python3
"""The stand-ins of Windows' dism.exe, bcdedit.exe, netsh.exe and
shutdown.exe (standins/systools) against the host: images made and read by
Python's zipfile, stores written and read as the stand-in keeps them, the
output read as the program reads it (code page 936), the starts recorded in
the stand-ins' folder. Each runs under Wine from the build, with a scratch
folder as OV_STANDIN_DIR."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

ARGS = None
WINE_ENV = None


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.standins = os.path.join(self.root, "standin")
        os.makedirs(self.standins)

    def tearDown(self):
        self.tmp.cleanup()

    def run_tool(self, name, *args):
        env = dict(os.environ, OV_STANDIN_DIR=win(self.standins))
        p = subprocess.run(["bash", "-c", 'source "$0"; exec wine "$@"', WINE_ENV,
                            os.path.join(ARGS.tools, name + ".exe")] + list(args),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, env=env)
        return p.returncode, p.stdout.decode("cp936", "replace")

    def starts(self, name):
        path = os.path.join(self.standins, name + ".standin.log")
        with open(path, encoding="utf-8") as f:
            records = [json.loads(line) for line in f]
        codes = {r["exit"]: r["code"] for r in records if "exit" in r}
        return [(r["cmd"], codes.get(r["start"])) for r in records if "start" in r]


class Dism(Case):
    def test_a_mount_unpacks_the_image_and_its_commit_packs_the_folder_back(self):
        image = os.path.join(self.root, "winpe.wim")
        with zipfile.ZipFile(image, "w") as z:
            z.writestr(zipfile.ZipInfo("Windows/"), b"")
            z.writestr("Windows/System32/winpeshl.ini", b"[LaunchApps]\r\n", compress_type=zipfile.ZIP_DEFLATED)
            z.writestr("Windows/壁纸.txt", b"stored", compress_type=zipfile.ZIP_STORED)
        mount = os.path.join(self.root, "mount")
        os.makedirs(mount)
        mount_line = ["/mount-image", "/imagefile:" + win(image), "/index:1", "/mountdir:" + win(mount)]
        code, out = self.run_tool("dism", *mount_line)
        self.assertEqual(code, 0, out)
        self.assertIn("The operation completed successfully.", out)
        self.assertIn("100.0%", out)
        with open(os.path.join(mount, "Windows", "壁纸.txt"), "rb") as f:
            self.assertEqual(f.read(), b"stored")
        # The mount is registered: the folder is taken until it is unmounted.
        code, out = self.run_tool("dism", *mount_line)
        self.assertEqual(code, 183, out)

        os.makedirs(os.path.join(mount, "Program Files", "OVPE"))
        with open(os.path.join(mount, "Program Files", "OVPE", "identifier"), "wb") as f:
            f.write(b"abc")
        code, out = self.run_tool("dism", "/unmount-image", "/mountdir:" + win(mount), "/commit")
        self.assertEqual(code, 0, out)
        self.assertIn("Saving image", out)
        self.assertEqual(os.listdir(mount), [])
        with zipfile.ZipFile(image) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.read("Program Files/OVPE/identifier"), b"abc")
            self.assertEqual(z.read("Windows/System32/winpeshl.ini"), b"[LaunchApps]\r\n")
        code, out = self.run_tool("dism", "/unmount-image", "/mountdir:" + win(mount), "/commit")
        self.assertEqual(code, 87, "nothing is mounted there any more")

        # A discarded mount leaves the image as it was.
        with open(image, "rb") as f:
            before = f.read()
        self.assertEqual(self.run_tool("dism", *mount_line)[0], 0)
        os.remove(os.path.join(mount, "Windows", "壁纸.txt"))
        self.assertEqual(self.run_tool("dism", "/unmount-image", "/mountdir:" + win(mount), "/discard")[0], 0)
        with open(image, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual([code for _, code in self.starts("dism")], [0, 183, 0, 87, 0, 0])

    def test_what_cannot_be_mounted_is_refused_and_nothing_is_written(self):
        mount = os.path.join(self.root, "mount")
        os.makedirs(mount)
        not_zip = os.path.join(self.root, "random.wim")
        with open(not_zip, "wb") as f:
            f.write(os.urandom(4096))
        full = os.path.join(self.root, "full")
        os.makedirs(full)
        with open(os.path.join(full, "x"), "w") as f:
            f.write("x")
        good = os.path.join(self.root, "good.wim")
        with zipfile.ZipFile(good, "w") as z:
            z.writestr("a.txt", b"a")
        for image, folder, code in ((os.path.join(self.root, "missing.wim"), mount, 2), (not_zip, mount, 11),
                                    (good, os.path.join(self.root, "nowhere"), 3), (good, full, 145)):
            got, out = self.run_tool("dism", "/mount-image", "/imagefile:" + win(image), "/index:1",
                                     "/mountdir:" + win(folder))
            self.assertEqual(got, code, out)
            self.assertIn("Error: %d" % code, out)
        self.assertEqual(os.listdir(mount), [])


class Bcdedit(Case):
    def store(self):
        path = os.path.join(self.root, "BCD")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"objects": [
                {"id": "{bootmgr}", "type": "bootmgr",
                 "elements": [["description", "Windows Boot Manager"], ["displayorder", "{current}"]]},
                {"id": "{current}", "type": "osloader", "elements": [["description", "Windows 10"]]}]}, f)
        return path

    def test_the_one_time_entry_is_made_listed_and_taken_away_again(self):
        store = win(self.store())
        loader = "{11111111-2222-3333-4444-555555555555}"
        ramdisk = "{66666666-7777-8888-9999-000000000000}"
        for args in (("/create", ramdisk, "/d", "Osvin PE Online Install Mode", "/device"),
                     ("/set", ramdisk, "ramdisksdipath", "\\$$OVSysRefitTeluroLyPE$$\\boot.sdi"),
                     ("/create", loader, "/d", "Osvin Windows PE", "/application", "osloader"),
                     ("/set", loader, "device", "ramdisk=[C:]\\x.wim," + ramdisk),
                     ("/bootsequence", loader)):
            code, out = self.run_tool("bcdedit", "/store", store, *args)
            self.assertEqual(code, 0, out)
        code, out = self.run_tool("bcdedit", "/store", store)
        self.assertEqual(code, 0, out)
        lines = out.split("\r\n")
        self.assertIn("displayorder            {current}", lines)
        self.assertIn("bootsequence            " + loader, lines)
        self.assertIn("标识符                  {bootmgr}", lines, "a Chinese name fills its column by bytes")
        self.assertNotIn(loader, "".join(l for l in lines if l.startswith("displayorder")),
                         "a created entry stays out of the display order")
        code, out = self.run_tool("bcdedit", "/store", store, "/enum", loader)
        self.assertIn("description             Osvin Windows PE", out.split("\r\n"))
        self.assertIn("device                  ramdisk=[C:]\\x.wim," + ramdisk, out.split("\r\n"))

        self.assertEqual(self.run_tool("bcdedit", "/store", store, "/delete", loader, "/f")[0], 0)
        code, out = self.run_tool("bcdedit", "/store", store)
        self.assertNotIn("bootsequence", out, "the deleted entry's place in the sequence goes with it")
        self.assertEqual(self.run_tool("bcdedit", "/store", store, "/delete", loader, "/f")[0], 1)
        self.assertEqual(len(self.starts("bcdedit")), 10)

    def test_bad_commands_and_a_missing_store_fail(self):
        store = win(self.store())
        for args in (("/store", win(os.path.join(self.root, "none"))), ("/store", store, "/create", "{x}", "/d", "a",
                                                                       "/device"),
                     ("/store", store, "/set", "{missing}", "a", "b"), ("/store", store, "/bootsequence", "{none}"),
                     ("/store", store, "/frobnicate")):
            code, out = self.run_tool("bcdedit", *args)
            self.assertEqual(code, 1, (args, out))


class NetshAndShutdown(Case):
    def test_netsh_exports_the_demo_profile_and_shutdown_only_records_its_request(self):
        folder = os.path.join(self.root, "wifi backup")
        os.makedirs(folder)
        code, out = self.run_tool("netsh", "wlan", "export", "profile", "key=clear", "folder=" + win(folder))
        self.assertEqual(code, 0, out)
        with open(os.path.join(folder, "Wi-Fi-OVDemo.xml"), encoding="utf-8") as f:
            self.assertIn("<keyMaterial>ovdemo-passphrase</keyMaterial>", f.read())
        code, _ = self.run_tool("netsh", "wlan", "add", "profile", "filename=" + win(os.path.join(folder, "no.xml")))
        self.assertEqual(code, 1)
        self.assertEqual(self.run_tool("netsh", "advfirewall", "reset")[0], 1)

        code, out = self.run_tool("shutdown", "/r", "/f", "/t", "0")
        self.assertEqual((code, out), (0, ""))
        (line, exit_code), = self.starts("shutdown")
        self.assertTrue(line.endswith("shutdown.exe\" /r /f /t 0") or line.endswith("shutdown.exe /r /f /t 0"), line)
        self.assertEqual(exit_code, 0)


def main():
    global ARGS, WINE_ENV
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--tools", required=True, help="the folder of the built stand-ins")
    ARGS, rest = parser.parse_known_args()
    WINE_ENV = os.path.join(os.path.dirname(ARGS.emulator), "wine-env.sh")
    # The prefix and its server, made and started as every test run does.
    subprocess.run([ARGS.emulator, "cmd", "/c", "exit"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, timeout=280)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
