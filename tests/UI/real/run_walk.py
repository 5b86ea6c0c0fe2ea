#!/usr/bin/env python3
"""The run command's walk, by mouse, as a user makes it, and what it left.

run_walk.py walk SHOTS_FOLDER PROGRAM_LOG RESTART_LOG
  From the welcome notice to the toolbox (its tools' logos) and the account
  site's user centre, feedback and about pages (each closed by its own close
  control), then back on the online tab through the proposal, the chooser
  (the other edition), "AI一键重装", the checks, the confirmation (its box
  ticked), the downloads, to the restart page and "立即重启"; then the main
  window is closed. Every click is a real one: xdotool moves the X server's pointer
  and presses its button, and Wine hands the program the mouse messages. A
  page is known by the windows on the screen (their titles) and by the step
  indicator's circles, the proposal by its line in PROGRAM_LOG, the restart
  by the shutdown stand-in's record RESTART_LOG; each wait is bounded. A
  screenshot of each page goes to SHOTS_FOLDER.

run_walk.py check ROOT PREFIX STANDIN_FOLDER PE_PROGRAM
  What the walk left on the PC: the one restart request; "<work>\main" a
  copy of the installation root ROOT and nothing else; the PE folder with the
  WIM customised the DISM way (the WinPE-side program PE_PROGRAM, the chosen
  edition in its identifier) and the boot file; the one-time boot entry in
  the system store; no error in the program's log.

Each exits 0 when all is as it should be.
"""
import base64
import json
import os
import subprocess
import sys
import time
import zipfile

MAIN = "Osvin一键系统重装(联运版)"
# The step indicator's circles in the main window: 01 选择系统 to 04 重装系统.
STEPS = [(197, 78), (423, 78), (647, 78), (861, 78)]
ACTIVE = (39, 134, 223)
TICK = (39, 174, 96)      # a passed check's mark
CHECKED = (138, 184, 245)  # a chooser tile's ticked box
# The logos of the toolbox's three top cards (the demo fixture's pictures).
LOGOS = [((356, 223), (245, 158, 11)), ((634, 223), (14, 165, 233)), ((912, 223), (99, 102, 241))]
# The account site's dialog, titled by its hidden caption.
ACCOUNT_DIALOG = "登录"
# The page's close control: a cross whose middle lies 25 pixels in from the
# dialog's top right-hand corner (the view's 36-pixel cell inside the
# dialog's 7-pixel shadow), grey, dark while the pointer is on it.
CLOSE = 7 + 18
CROSS = [(0x99, 0x99, 0x99), (0x33, 0x33, 0x33)]


class WalkError(Exception):
    pass


def run(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def windows(title):
    """The visible X windows with exactly this title, with their places."""
    found = []
    for wid in run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title.replace("(", "\\(").replace(
            ")", "\\)")).split():
        shell = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", wid).split())
        if int(shell.get("WIDTH", 0)) > 1:
            found.append((int(shell["X"]), int(shell["Y"]), int(shell["WIDTH"]), int(shell["HEIGHT"])))
    return found


def screen():
    """The screen's pixels: (width, height, RGB bytes)."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True).stdout
    width, height = run("xdotool", "getdisplaygeometry").split()
    return int(width), int(height), data


def pixel(shot, x, y):
    w, _, data = shot
    i = (y * w + x) * 3
    return tuple(data[i:i + 3]) if i + 3 <= len(data) else (0, 0, 0)


def near(colour, target, tolerance=20):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def wait(what, condition, limit_s):
    """Polls the condition until it gives something true, at most limit_s."""
    end = time.monotonic() + limit_s
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            raise WalkError("waited %d s for %s" % (limit_s, what))
        time.sleep(0.2)


def window(title, limit_s=30):
    return wait("the window \"%s\"" % title, lambda: (windows(title) or [None])[0], limit_s)


def gone(title, limit_s=30):
    wait("the window \"%s\" to close" % title, lambda: not windows(title), limit_s)


def menu(limit_s=10):
    """The main menu's popup: a small window without a title."""
    def find():
        for place in windows(""):
            if place[2] < 300 and place[3] < 300:
                return place
        return None
    return wait("the main menu", find, limit_s)


def click(place, x, y):
    """A click at (x, y) of a window placed at `place`."""
    subprocess.run(["xdotool", "mousemove", "--sync", str(place[0] + x), str(place[1] + y), "click", "1"], check=True)


def step(main):
    """The step the main window shows: the index of its active circle."""
    shot = screen()
    for i, (x, y) in enumerate(STEPS):
        if near(pixel(shot, main[0] + x, main[1] + y), ACTIVE, 8):
            return i + 1
    return 0


def region(shot, place, box):
    x0, y0, x1, y1 = box
    return [pixel(shot, place[0] + x, place[1] + y) for y in range(y0, y1) for x in range(x0, x1)]


class Walk:
    def __init__(self, shots, program_log, restart_log):
        self.shots = shots
        self.program_log = program_log
        self.restart_log = restart_log
        self.taken = []

    def shoot(self, name):
        path = os.path.join(self.shots, name + ".png")
        subprocess.run(["import", "-window", "root", path], check=True)
        self.taken.append(path)
        print("walk: %s" % path, flush=True)

    def log_has(self, text):
        try:
            with open(self.program_log, encoding="utf-8", errors="replace") as f:
                return text in f.read()
        except OSError:
            return False

    def restart_requests(self):
        try:
            with open(self.restart_log, encoding="utf-8") as f:
                return [json.loads(line)["cmd"] for line in f if '"cmd"' in line]
        except OSError:
            return []

    def on_step(self, main, n, limit_s):
        wait("step %d of the main window" % n, lambda: step(main) == n, limit_s)

    def account_page(self, name, open_page):
        """An account-site page in its dialog, once it shows its close
        control, closed by that control (its cross, top right)."""
        open_page()

        def ready():
            # The dialog takes the loaded page's size a moment before it
            # moves to the middle of the screen: a place read in between is
            # not where the cross comes to be. So the cross is looked for
            # where the click will go, on a screen taken while the dialog
            # stood at the place read before and after it.
            before = windows(ACCOUNT_DIALOG)
            shot = screen()
            for p in before:
                if p[2] > 200 and p[3] > 200 and windows(ACCOUNT_DIALOG) == before and any(
                        near(pixel(shot, p[0] + p[2] - CLOSE, p[1] + CLOSE), c) for c in CROSS):
                    return p
            return None
        page = wait("the %s page with its close control" % name, ready, 30)
        self.shoot(name)
        click(page, page[2] - CLOSE, CLOSE)
        gone(ACCOUNT_DIALOG)

    def run(self):
        # The welcome notice over the main window: "好的".
        main = window(MAIN, 60)
        notice = window("提醒", 30)
        self.shoot("01-welcome")
        click(notice, 432, 239)
        gone("提醒")

        # The toolbox: three recommended tools with their logos on the top
        # cards, and the section of their type.
        click(main, 72, 183)
        wait("the tools' logos", lambda: all(
            near(pixel(shot, main[0] + x, main[1] + y), colour)
            for shot in [screen()] for (x, y), colour in LOGOS), 30)
        self.shoot("02-toolbox")

        # The account site's pages: the user centre from the caption, the
        # feedback and about pages from the main menu.
        self.account_page("03-user-centre", lambda: click(main, 873, 27))
        for name, item in (("04-feedback", 65), ("05-about", 83)):
            def from_menu():
                click(main, 935, 27)
                click(menu(), 43, item)
            self.account_page(name, from_menu)

        # Back on the online tab, the proposal on its first step: "更换系统 >".
        click(main, 72, 87)
        self.on_step(main, 1, 10)
        wait("the proposal", lambda: self.log_has("在线重装 系统选择 结束"), 60)
        self.shoot("06-proposal")
        click(main, 920, 468)

        # The chooser with the proposal ticked: the other edition, "确定".
        chooser = window("选择系统", 30)
        wait("the chooser's catalogue",
             lambda: near(pixel(screen(), chooser[0] + 410, chooser[1] + 168), CHECKED), 30)
        self.shoot("07-chooser")
        click(chooser, 643, 199)
        wait("the other edition ticked",
             lambda: near(pixel(screen(), chooser[0] + 815, chooser[1] + 168), CHECKED), 10)
        self.shoot("08-chooser-other-edition")
        click(chooser, 781, 536)
        gone("选择系统")

        # "AI一键重装": the checks, row by row.
        click(main, 574, 559)
        self.on_step(main, 2, 10)
        wait("the first check's mark", lambda: near(pixel(screen(), main[0] + 940, main[1] + 251), TICK), 60)
        self.shoot("09-checks")

        # The confirmation: its box ticked, then "继续重装" once its count
        # down has ended and it takes clicks.
        confirm = window("提示", 90)
        box = (256, 477, 276, 497)
        before = region(screen(), confirm, box)
        self.shoot("10-confirmation")
        click(confirm, 266, 487)
        wait("the box ticked", lambda: region(screen(), confirm, box) != before, 10)
        self.shoot("11-confirmation-ticked")

        def enabled():
            red, _, blue = pixel(screen(), confirm[0] + 620, confirm[1] + 480)
            return red < 120 and blue > 200
        wait("\"继续重装\" enabled", enabled, 20)
        click(confirm, 580, 487)
        gone("提示")

        # The downloads, then the restart page: "立即重启".
        self.on_step(main, 3, 20)
        self.shoot("12-downloads")
        self.on_step(main, 4, 120)
        self.shoot("13-restart")
        click(main, 674, 401)
        requests = wait("the restart request", self.restart_requests, 30)
        print("walk: the program asked to restart: %s" % json.dumps(requests, ensure_ascii=False), flush=True)

        # The window closed by its own button.
        click(main, 991, 27)
        gone(MAIN, 30)


def walk(shots, program_log, restart_log):
    walker = Walk(shots, program_log, restart_log)
    try:
        walker.run()
    except WalkError as e:
        path = os.path.join(shots, "failed.png")
        subprocess.run(["import", "-window", "root", path])
        print("walk: %s; the screen: %s" % (e, path), flush=True)
        return 1
    return 0


def files_below(folder):
    """Relative path -> size of every file below the folder."""
    out = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            out[os.path.relpath(path, folder)] = os.path.getsize(path)
    return out


def records(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


def started(log):
    """The command lines of a stand-in's starts, each with its exit code."""
    entries = records(log)
    codes = {e["exit"]: e["code"] for e in entries if "exit" in e}
    return [(e["cmd"], codes.get(e["start"])) for e in entries if "start" in e]


def check(root, prefix, standins, pe_program):
    problems = []

    def expect(ok, what):
        if not ok:
            problems.append(what)
        return ok

    restarts = [cmd for cmd, _ in started(os.path.join(standins, "shutdown.standin.log"))]
    expect(restarts == ["shutdown /r /f /t 0"], "the restart requests are %s" % restarts)

    # The work folder on D: and the installation's copy in it.
    work = os.path.join(prefix, "drive_d", "$$OVSysRefitTeluroLy$$")
    main = files_below(os.path.join(work, "main"))
    installed = files_below(root)
    expect(set(main) <= set(installed), "<work>\\main holds what the installation root does not: %s"
           % sorted(set(main) - set(installed)))
    for needed in ("program/OVSysRefitTeluroLy.exe", "program/service.ini", "x64/OVSysRefitPE.exe",
                   "x86/OVSysRefitPE.exe"):
        expect(needed in main, "<work>\\main lacks %s" % needed)
    expect(sum(main.values()) <= sum(installed.values()),
           "<work>\\main holds %d bytes, the installation root %d" % (sum(main.values()), sum(installed.values())))
    markers = os.listdir(os.path.join(work, "guid")) if os.path.isdir(os.path.join(work, "guid")) else []
    expect(len(markers) == 1, "the work folder's markers: %s" % markers)

    # The PE folder on C: and the WIM customised through DISM.
    pe = os.path.join(prefix, "drive_c", "$$OVSysRefitTeluroLyPE$$")
    wim = os.path.join(pe, "OVWinPE_Plus_online.wim")
    expect(os.path.isfile(os.path.join(pe, "boot.sdi")), "the PE folder has no boot.sdi")
    expect(os.listdir(os.path.join(pe, "guid")) == markers if os.path.isdir(os.path.join(pe, "guid")) else False,
           "the PE folder's marker is not the work folder's")
    try:
        with zipfile.ZipFile(wim) as z:
            names = set(z.namelist())
            expect("Windows/System32/winpeshl.ini" in names, "the WIM lost the package's own files")
            with open(pe_program, "rb") as f:
                expect(z.read("Program Files/OVPE/OVSysRefitPE.exe") == f.read(),
                       "the WIM's OVSysRefitPE.exe is not the installation's")
            identifier = json.loads(base64.b64decode(z.read("Program Files/OVPE/identifier")))
            expect(identifier.get("VersionDisplayName") == "家庭中文版" and identifier.get("Guid") in markers,
                   "the identifier is %s" % identifier)
            expect({"Windows/Web/Wallpaper/Windows/img0.jpg", "Windows/Web/Wallpaper/Windows/img1.jpg"} <= names,
                   "the WIM lacks the wallpapers")
    except (OSError, KeyError, ValueError, zipfile.BadZipFile) as e:
        expect(False, "the WIM %s: %s" % (wim, e))
    dism = started(os.path.join(standins, "dism.standin.log"))
    expect(len(dism) == 2 and "/mount-image" in dism[0][0] and "/unmount-image" in dism[1][0]
           and "/commit" in dism[1][0] and all(code == 0 for _, code in dism), "the DISM runs: %s" % dism)
    expect(not os.path.exists(os.path.join(root, "program", "7z.exe")), "a 7z.exe is beside the program")

    # The one-time boot entry in the system store.
    # The first command deletes an entry of the new id before it is made,
    # which bcdedit cannot find.
    bcdedit = started(os.path.join(standins, "bcdedit.standin.log"))
    expect(len(bcdedit) == 12 and all(code == 0 for _, code in bcdedit[1:]), "the bcdedit runs: %s" % bcdedit)
    try:
        with open(os.path.join(prefix, "drive_c", "Boot", "BCD"), encoding="utf-8") as f:
            store = {o["id"]: dict(o["elements"]) for o in json.load(f)["objects"]}
        loader = store["{bootmgr}"].get("bootsequence", "")
        device = store.get(loader, {}).get("device", "")
        expect(device.startswith("ramdisk=[C:]\\$$OVSysRefitTeluroLyPE$$\\OVWinPE_Plus_online.wim,{")
               and store.get(loader, {}).get("winpe") == "Yes", "the next start boots %s: %s" % (loader, device))
    except (OSError, KeyError, ValueError) as e:
        expect(False, "the system store: %s" % e)

    # Nothing failed on the way. Wine's disks answer no layout request, so
    # the probe of the system disk's partition offset fails there.
    with open(os.path.join(root, "program", "logs", "OVLog.log"), encoding="utf-8", errors="replace") as f:
        errors = [line.strip() for line in f
                  if "][error][" in line and "获取分区起始偏移量失败" not in line]
    expect(not errors, "the program's log shows errors: %s" % errors[:5])

    for p in problems:
        print("check: %s" % p)
    return 1 if problems else 0


def main(argv):
    if len(argv) == 5 and argv[1] == "walk":
        return walk(*argv[2:])
    if len(argv) == 6 and argv[1] == "check":
        return check(*argv[2:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
