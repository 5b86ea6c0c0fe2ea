#!/usr/bin/env python3
"""The fake 7z.exe, dism.exe and bcdedit.exe against the host: archives made
and read by Python's zipfile (stored and deflated entries, folders, Chinese
names), run under Wine in a scratch folder each, with the path map of their
mode files standing in for drive letters."""
import argparse
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

ARGS = None
WINE_ENV = None


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_zip(path, entries):
    """entries: (name, bytes or None for a folder, compress)."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data, compress in entries:
            if data is None:
                z.writestr(zipfile.ZipInfo(name), b"")
            else:
                z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED)


def read_zip(path):
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None, "a CRC does not match"
        return {i.filename: z.read(i) for i in z.infolist()}


def payload(seed, size):
    out = bytearray()
    x = seed
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out += bytes((x >> 16 & 0xFF, (x >> 8) % 7 + 97))
    return bytes(out[:size])


class Tool:
    """A copy of one fake in a folder of its own, as the tests' FakeToolCopy makes it."""

    def __init__(self, root, built, name):
        self.dir = os.path.join(root, name + "-copy")
        os.makedirs(self.dir)
        self.stem = name
        self.exe = os.path.join(self.dir, name + ".exe")
        shutil.copy(built, self.exe)

    def mode(self, text):
        with open(os.path.join(self.dir, self.stem + "_mode.txt"), "w", encoding="utf-8") as f:
            f.write(text)

    def run(self, *args):
        # Straight through wine: the emulator script starts a program that
        # ends with code 1 at once a second time, which the fakes do on
        # purpose. A start that Wine itself failed shows as a run the calls
        # file does not know, and only that one is made again.
        for _ in range(2):
            before = len(self.calls())
            p = subprocess.run(["bash", "-c", 'source "$0"; exec wine "$@"', WINE_ENV, self.exe] + list(args),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
            if len(self.calls()) > before:
                break
        return p.returncode, p.stdout.decode("utf-8", "replace")

    def calls(self):
        path = os.path.join(self.dir, self.stem + "_calls.txt")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t", 2) for line in f if line.strip()]

    def file(self, name):
        return os.path.join(self.dir, name)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="fake-tools-")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def tree(self, folder):
        found = {}
        for dirpath, _, files in os.walk(folder):
            for name in files:
                full = os.path.join(dirpath, name)
                with open(full, "rb") as f:
                    found[os.path.relpath(full, folder).replace(os.sep, "/")] = f.read()
        return found


class SevenZip(Scratch):
    def setUp(self):
        super().setUp()
        self.tool = Tool(self.root, ARGS.seven_zip, "7z")
        self.tool.mode("pause_ms=0\n")

    def test_extracts_stored_and_deflated_entries_with_their_folders(self):
        wim = payload(1, 300_000)
        make_zip(self.path("pe.zip"), [("pe/", None, False), ("pe/winpe.wim", wim, True),
                                       ("pe/boot.sdi", b"SDI" * 100, False), ("中文/说明.txt", "重装".encode(), True)])
        # Doubled backslashes, as a runner that escapes them inside quotes writes them.
        out = win(self.path("out")).replace("\\", "\\\\")
        code, text = self.tool.run("x", win(self.path("pe.zip")), "-o" + out, "-bsp1", "-y", "-aoa")
        self.assertEqual(code, 0, text)
        self.assertEqual(self.tree(self.path("out")),
                         {"pe/winpe.wim": wim, "pe/boot.sdi": b"SDI" * 100, "中文/说明.txt": "重装".encode()})
        lines = [line for line in text.split("\r\n") if line]
        self.assertEqual(lines[-1], "Everything is Ok")
        progress = [line for line in lines if re.match(r"^[ \d]{3}% \d+ - ", line)]
        self.assertIn(" 99% 2 - pe\\winpe.wim", progress)
        self.assertEqual(progress[-1], "100% 4 - 中文\\说明.txt")
        calls = self.tool.calls()
        self.assertEqual([c[0] for c in calls], ["start", "exit"])
        self.assertIn("-o" + out, calls[0][2])
        self.assertEqual(calls[1][2], "0")

    def test_extracts_only_the_named_paths_and_replaces_what_is_there(self):
        make_zip(self.path("pe.wim"), [("Windows/System32/pecmd.ini", b"new", True),
                                       ("Windows/System32/other.dll", b"x" * 50, False), ("Program Files/a", b"a", False)])
        os.makedirs(self.path("stage", "Windows", "System32"))
        with open(self.path("stage", "Windows", "System32", "pecmd.ini"), "wb") as f:
            f.write(b"old")
        code, text = self.tool.run("x", win(self.path("pe.wim")), "-o" + win(self.path("stage")),
                                   "windows\\\\system32\\\\PECMD.ini", "-aoa")
        self.assertEqual(code, 0, text)
        self.assertEqual(self.tree(self.path("stage")), {"Windows/System32/pecmd.ini": b"new"})

    def test_adds_a_folder_under_its_name_or_its_children_at_the_root(self):
        make_zip(self.path("pe.wim"), [("Program Files/OVPE/identifier", b"old id", False),
                                       ("Program Files/old.txt", b"kept", True), ("Windows/keep.txt", b"kept too", True),
                                       ("x.txt", b"old x", False)])
        stage = self.path("stage")
        os.makedirs(os.path.join(stage, "Program Files", "OVPE"))
        os.makedirs(os.path.join(stage, "dir"))
        for name, data in (("Program Files/OVPE/identifier", b"new id"), ("Program Files/OVPE/OVSysRefitPE.exe",
                                                                          payload(2, 70_000)),
                           ("x.txt", b"new x"), ("dir/y.txt", b"y")):
            with open(os.path.join(stage, name), "wb") as f:
                f.write(data)
        code, text = self.tool.run("a", win(self.path("pe.wim")), "-o\\", win(os.path.join(stage, "Program Files")))
        self.assertEqual(code, 0, text)
        got = read_zip(self.path("pe.wim"))
        self.assertEqual(got["Program Files/OVPE/identifier"], b"new id")
        self.assertEqual(got["Program Files/OVPE/OVSysRefitPE.exe"], payload(2, 70_000))
        self.assertEqual(got["Program Files/old.txt"], b"kept")
        self.assertEqual(got["Windows/keep.txt"], b"kept too")
        self.assertEqual(got["x.txt"], b"old x")
        self.assertNotIn("dir/y.txt", got)

        code, text = self.tool.run("a", win(self.path("pe.wim")), "-o\\", win(stage) + "\\*")
        self.assertEqual(code, 0, text)
        got = read_zip(self.path("pe.wim"))
        self.assertEqual(got["x.txt"], b"new x")
        self.assertEqual(got["dir/y.txt"], b"y")
        self.assertEqual(got["Windows/keep.txt"], b"kept too")
        self.assertNotIn("stage/x.txt", got)

        # A missing archive is made.
        code, _ = self.tool.run("a", win(self.path("new.zip")), win(os.path.join(stage, "dir")))
        self.assertEqual(code, 0)
        self.assertEqual(read_zip(self.path("new.zip")), {"dir/": b"", "dir/y.txt": b"y"})

    def test_drive_letters_reach_the_mapped_folders(self):
        os.makedirs(self.path("q"))
        make_zip(self.path("q", "pe.zip"), [("a.txt", b"a", False)])
        self.tool.mode("pause_ms=0\nmap:Q:=" + win(self.path("q")) + "\n")
        code, text = self.tool.run("x", "Q:\\pe.zip", "-oQ:\\out")
        self.assertEqual(code, 0, text)
        self.assertEqual(self.tree(self.path("q", "out")), {"a.txt": b"a"})
        code, text = self.tool.run("x", "\\\\?\\Q:\\pe.zip", "-o\\\\?\\Q:\\out2")
        self.assertEqual(code, 0, text)
        self.assertTrue(os.path.exists(self.path("q", "out2", "a.txt")))

    def test_modes_and_refusals(self):
        make_zip(self.path("pe.zip"), [("a.txt", b"a", False), ("b.txt", b"b", False)])
        before = open(self.path("pe.zip"), "rb").read()
        os.makedirs(self.path("add"))
        cases = [
            ("exit=3\n", ("x", win(self.path("pe.zip")), "-o" + win(self.path("o1"))), 3, {}, True),
            ("stop=1\n", ("x", win(self.path("pe.zip")), "-o" + win(self.path("o2"))), 2, {"a.txt": b"a"}, True),
            ("nook=1\n", ("x", win(self.path("pe.zip")), "-o" + win(self.path("o3"))), 0,
             {"a.txt": b"a", "b.txt": b"b"}, True),
            ("fail_match=pe.zip\n", ("x", win(self.path("pe.zip")), "-o" + win(self.path("o4"))), 2, {}, True),
            ("stop=1\n", ("a", win(self.path("pe.zip")), win(self.path("add"))), 2, None, True),
            ("", ("x", win(self.path("missing.zip")), "-o" + win(self.path("o5"))), 2, {}, True),
            ("", ("x", win(self.path("pe.zip"))), 7, None, True),
        ]
        for i, (mode, args, code, tree, ok_missing) in enumerate(cases):
            with self.subTest(mode=mode, args=args[0]):
                self.tool.mode("pause_ms=0\n" + mode)
                got, text = self.tool.run(*args)
                self.assertEqual(got, code, text)
                self.assertEqual("Everything is Ok" not in text, ok_missing, text)
                if tree is not None:
                    self.assertEqual(self.tree(self.path("o%d" % (i + 1))), tree)
                self.assertEqual(open(self.path("pe.zip"), "rb").read(), before)

    def test_an_entry_that_would_leave_the_folder_writes_nothing(self):
        for name in ("../evil.txt", "a/../../evil.txt", "/evil.txt", "c:/evil.txt", "a\\..\\evil.txt"):
            with self.subTest(name=name):
                buffer = io.BytesIO()
                with zipfile.ZipFile(buffer, "w") as z:
                    z.writestr("fine.txt", b"fine")
                    info = zipfile.ZipInfo("x")
                    info.filename = name  # zipfile would clean it
                    z.writestr(info, b"evil")
                with open(self.path("evil.zip"), "wb") as f:
                    f.write(buffer.getvalue())
                code, _ = self.tool.run("x", win(self.path("evil.zip")), "-o" + win(self.path("in", "out")))
                self.assertEqual(code, 2)
                self.assertEqual(self.tree(self.path("in")), {})
                self.assertFalse(os.path.exists(self.path("evil.txt")))


class Dism(Scratch):
    def setUp(self):
        super().setUp()
        self.tool = Tool(self.root, ARGS.dism, "dism")
        os.makedirs(self.path("c", "mount"))
        self.tool.mode("pause_ms=0\nmap:C:=" + win(self.path("c")) + "\n")

    def test_mount_extracts_the_image_and_commit_writes_the_folder_back(self):
        make_zip(self.path("c", "pe.wim"), [("Windows/System32/startnet.cmd", b"wpeinit\r\n", True),
                                            ("Windows/System32/big.dll", payload(3, 100_000), True)])
        code, text = self.tool.run("/mount-image", "/imagefile:C:\\pe.wim", "/index:1", "/mountdir:C:\\mount")
        self.assertEqual(code, 0, text)
        self.assertEqual(self.tree(self.path("c", "mount"))["Windows/System32/startnet.cmd"], b"wpeinit\r\n")
        # A second mount on the same folder is refused.
        os.makedirs(self.path("c", "mount2"))
        code, _ = self.tool.run("/mount-image", "/imagefile:C:\\pe.wim", "/index:1", "/mountdir:C:\\mount")
        self.assertNotEqual(code, 0)

        os.makedirs(self.path("c", "mount", "Program Files", "OVPE"))
        with open(self.path("c", "mount", "Program Files", "OVPE", "identifier"), "wb") as f:
            f.write(b"eyJ9")
        os.remove(self.path("c", "mount", "Windows", "System32", "big.dll"))
        code, text = self.tool.run("/unmount-image", "/mountdir:C:\\mount", "/commit")
        self.assertEqual(code, 0, text)
        self.assertEqual(os.listdir(self.path("c", "mount")), [])
        got = read_zip(self.path("c", "pe.wim"))
        files = {k: v for k, v in got.items() if not k.endswith("/")}
        self.assertEqual(files, {"Windows/System32/startnet.cmd": b"wpeinit\r\n",
                                 "Program Files/OVPE/identifier": b"eyJ9"})
        with open(self.tool.file("dism_commit.txt"), encoding="utf-8") as f:
            listing = f.read()
        self.assertIn("Program Files\\OVPE\\identifier\t4\n", listing)
        # Nothing is mounted any more.
        code, _ = self.tool.run("/unmount-image", "/mountdir:C:\\mount", "/commit")
        self.assertEqual(code, 87)

    def test_discard_leaves_the_image_and_refusals_change_nothing(self):
        make_zip(self.path("c", "pe.wim"), [("a.txt", b"a", False)])
        before = open(self.path("c", "pe.wim"), "rb").read()
        self.assertEqual(self.tool.run("/mount-image", "/imagefile:C:\\pe.wim", "/index:1", "/mountdir:C:\\mount")[0], 0)
        with open(self.path("c", "mount", "b.txt"), "wb") as f:
            f.write(b"b")
        self.assertEqual(self.tool.run("/unmount-image", "/mountdir:C:\\mount", "/discard")[0], 0)
        self.assertEqual(open(self.path("c", "pe.wim"), "rb").read(), before)
        self.assertEqual(os.listdir(self.path("c", "mount")), [])

        with open(self.path("c", "not.wim"), "wb") as f:
            f.write(b"MSWIM\0\0\0")
        with open(self.path("c", "mount", "busy.txt"), "wb") as f:
            f.write(b"x")
        for image, folder, code in (("C:\\not.wim", "C:\\mount", 11), ("C:\\none.wim", "C:\\mount", 2),
                                    ("C:\\pe.wim", "C:\\nowhere", 3), ("C:\\pe.wim", "C:\\mount", 145)):
            with self.subTest(image=image, folder=folder):
                got, _ = self.tool.run("/mount-image", "/imagefile:" + image, "/index:1", "/mountdir:" + folder)
                self.assertEqual(got, code)
        self.assertEqual(os.listdir(self.path("c", "mount")), ["busy.txt"])


class Bcdedit(Scratch):
    L = "{0b9ac4d2-41f1-4f6e-9d0e-1c2b3a4d5e6f}"
    R = "{7e1d2c3b-aaaa-4bbb-8ccc-0123456789ab}"

    def setUp(self):
        super().setUp()
        self.tool = Tool(self.root, ARGS.bcdedit, "bcdedit")
        self.esp = self.path("esp")
        os.makedirs(os.path.join(self.esp, "EFI", "Microsoft", "Boot"))
        self.bcd = os.path.join(self.esp, "EFI", "Microsoft", "Boot", "BCD")
        open(self.bcd, "w").close()
        self.volume = "\\\\?\\Volume{1c2d3e4f-0000-0000-0000-000000000001}\\"
        self.tool.mode("map:" + self.volume + "=" + win(self.esp) + "\n")

    def store(self, path):
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t") for line in f if line.strip()]

    def test_the_boot_entry_commands_build_the_entries_in_the_named_store(self):
        prefix = ["/store", self.volume + "EFI\\Microsoft\\Boot\\BCD"]
        wim = "ramdisk=[C:]\\$$OVSysRefitTeluroLyPE$$\\a&b%x%.wim," + self.R
        steps = [
            (["/delete", self.R, "/f"], 1),
            (["/create", self.R, "/d", "Osvin PE Online Install Mode", "/device"], 0),
            (["/set", self.R, "ramdisksdidevice", "partition=C:"], 0),
            (["/create", self.L, "/d", "Osvin Windows PE", "/application", "osloader"], 0),
            (["/set", self.L, "device", wim], 0),
            (["/set", self.L, "winpe", "Yes"], 0),
            (["/set", self.L, "winpe", "No"], 0),
            (["/bootsequence", self.L], 0),
        ]
        for args, code in steps:
            with self.subTest(args=args):
                self.assertEqual(self.tool.run(*(prefix + args))[0], code)
        self.assertEqual(self.store(self.bcd), [
            [self.R, "Osvin PE Online Install Mode", "type=device", "ramdisksdidevice=partition=C:"],
            [self.L, "Osvin Windows PE", "type=osloader", "device=" + wim, "winpe=No"],
            ["{bootmgr}", "Windows Boot Manager", "type=bootmgr", "bootsequence=" + self.L],
        ])
        # The system store was not touched.
        self.assertFalse(os.path.exists(self.tool.file("bcdedit_store.txt")))
        self.assertEqual(self.tool.run(*(prefix + ["/delete", self.L, "/f"]))[0], 0)
        self.assertEqual([row[0] for row in self.store(self.bcd)], [self.R, "{bootmgr}"])

    def test_refusals_and_chosen_failures(self):
        cases = [
            (["/store", "C:\\none\\BCD", "/enum", "{current}"], 1),
            (["/create", "{not-a-guid}", "/d", "x", "/device"], 1),
            (["/create", self.L, "/d", "x", "/application", "bootsector"], 1),
            (["/set", self.L, "device", "x"], 1),
            (["/bootsequence", self.L], 1),
            (["/create", self.L, "/d", "x", "/device"], 0),
            (["/create", self.L, "/d", "x", "/device"], 1),
            (["/bootsequence", self.L], 0),
        ]
        for args, code in cases:
            with self.subTest(args=args):
                self.assertEqual(self.tool.run(*args)[0], code)
        code, text = self.tool.run()
        self.assertEqual(code, 0)
        self.assertIn("bootsequence            " + self.L, text)

        self.tool.mode("fail_call=%d\n" % (len(self.tool.calls()) // 2 + 2))
        codes = [self.tool.run("/enum", "{current}")[0] for _ in range(3)]
        self.assertEqual(codes, [0, 1, 0])
        self.tool.mode("fail_match=osdevice\n")
        self.assertEqual(self.tool.run("/set", self.L, "osdevice", "x")[0], 1)
        self.assertEqual(self.tool.run("/set", self.L, "device", "x")[0], 0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--seven-zip", required=True)
    parser.add_argument("--dism", required=True)
    parser.add_argument("--bcdedit", required=True)
    ARGS, rest = parser.parse_known_args()
    global WINE_ENV
    WINE_ENV = os.path.join(os.path.dirname(ARGS.emulator), "wine-env.sh")
    # The prefix and its server, made and started as every test run does.
    subprocess.run([ARGS.emulator, "cmd", "/c", "exit"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, timeout=280)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
