"""The installed game on the desktop of session.py: started from its desktop entry with
`gio launch`, as a player's menu starts it, its picture read off the compositor's
output, its process watched.

The package is either installed system-wide (apt-get, as packaging/check does) or
unpacked into a folder with dpkg-deb (long runs, so that the system's package stays
free for other checks); the launcher finds the game relative to itself either way.
"""

import os
import re
import shutil
import signal
import subprocess
import time

import numpy as np

from harness import screen
from harness.driver import Driver
from harness.screen import SCREEN_H, SCREEN_W, Failure, check, game_picture

from .session import read_ppm

GAME = "usr/libexec/quandrix/quandrix"
ENTRY = "usr/share/applications/quandrix.desktop"


def unpack(deb, target):
    """The package's files under target, as an installation under that prefix."""
    subprocess.run(["dpkg-deb", "-x", deb, target], check=True)
    os.chmod(target, 0o755)
    # The font is a link into fonts-dejavu-extra (DejaVu Sans Condensed), a dependency.
    fonts = os.path.join(target, "usr/share/fonts/truetype/dejavu")
    os.makedirs(fonts, exist_ok=True)
    for name in os.listdir("/usr/share/fonts/truetype/dejavu"):
        os.symlink(os.path.join("/usr/share/fonts/truetype/dejavu", name),
                   os.path.join(fonts, name))
    return target


def use_root(desk, root):
    """Points the session at a package unpacked under root ("/" when installed)."""
    if root != "/":
        desk.env["PATH"] = f"{root}/usr/games:{desk.env['PATH']}"
        desk.env["XDG_DATA_DIRS"] = f"{root}/usr/share:/usr/local/share:/usr/share"


def grab_region(desk, box):
    """Part of the game's picture, grabbed alone (far cheaper than the whole output)."""
    width, height = desk.width, desk.height
    shown = height * 4 // 3
    left = (width - shown) // 2
    x0, y0, x1, y1 = box
    xs = left + ((np.arange(x0, x1) * 2 + 1) * shown) // (2 * screen.SCREEN_W)
    ys = ((np.arange(y0, y1) * 2 + 1) * height) // (2 * screen.SCREEN_H)
    gx, gy = int(xs[0]), int(ys[0])
    grabbed = read_ppm(desk.run(
        ["grim", "-g", f"{gx},{gy} {int(xs[-1]) - gx + 1}x{int(ys[-1]) - gy + 1}", "-t", "ppm",
         "-"]).stdout)
    picture = np.zeros((screen.SCREEN_H, screen.SCREEN_W, 3), np.uint8)
    picture[:] = screen.BACKGROUND
    picture[y0:y1, x0:x1] = grabbed[ys - gy][:, xs - gx]
    return picture


class Game(Driver):
    """One start of the installed game through its desktop entry, and its driver: keys
    held as a person holds them, pictures off the compositor's output (or, given a
    reader, off the game's window)."""

    def __init__(self, desk, root, log, env=None, artifacts=None, assets=None):
        self.desk, self.root, self.log = desk, root, log
        self.assets = assets
        self.artifacts = artifacts  # where the last grab goes when a wait fails
        self.reader = None
        self.exe = os.path.realpath(os.path.join(root, GAME))
        self.folder = self.shot_folder = os.path.join(desk.home, ".local", "share", "quandrix")
        self.status = None
        self.started = time.monotonic()
        before = set(desk.user_pids())
        gio = desk.spawn("gio", ["gio", "launch", os.path.join(root, ENTRY)], env=env)
        check(gio.wait(timeout=30) == 0, f"gio launch failed: {desk.log_text('gio')}")
        deadline = time.monotonic() + 20
        self.pid = None
        while self.pid is None:
            for pid in set(desk.user_pids()) - before:
                try:
                    if os.readlink(f"/proc/{pid}/exe") == self.exe:
                        self.pid = pid
                except OSError:
                    pass
            check(self.pid is not None or time.monotonic() < deadline,
                  f"no game process within 20 s of gio launch: {desk.log_text('gio')}")
            time.sleep(0.05)
        self.log(f"gio launch {ENTRY}: game pid {self.pid}")

    def environment(self):
        with open(f"/proc/{self.pid}/environ", "rb") as f:
            pairs = f.read().split(b"\0")
        return dict(p.decode(errors="replace").split("=", 1) for p in pairs if b"=" in p)

    def alive(self):
        if self.status is not None:
            return False
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return True
        self.status = os.waitstatus_to_exitcode(status)
        return False

    def wait_exit(self, timeout=20):
        deadline = time.monotonic() + timeout
        while self.alive():
            if time.monotonic() > deadline:
                raise Failure(f"the game did not end within {timeout} s")
            time.sleep(0.05)
        self.log(f"the game ended with status {self.status}")
        return self.status

    def output(self):
        """What the game wrote: gio hands it the launcher's standard output and error."""
        return self.desk.log_text("gio")

    def ended(self):
        return f": {self.output()!r}"

    def rss_kib(self):
        with open(f"/proc/{self.pid}/status") as f:
            line = next(line for line in f if line.startswith("VmRSS:"))
        return int(line.split()[1])

    def signal(self, signum):
        os.kill(self.pid, signum)

    def stop(self):
        if self.alive():
            os.kill(self.pid, signal.SIGKILL)
            self.wait_exit()

    # --- the driver's side (harness/driver.py)

    def grab(self):
        return self.reader.grab() if self.reader else game_picture(self.desk.grab())

    def keydown(self, key):
        self.desk.xdotool("keydown", key)

    def keyup(self, key):
        self.desk.xdotool("keyup", key)

    def tap(self, key):
        self.desk.tap(key)

    def keep(self, label, image):
        if self.artifacts:
            from PIL import Image
            os.makedirs(self.artifacts, exist_ok=True)
            name = re.sub(r"[^A-Za-z0-9_.-]+", "-", label)
            Image.fromarray(image).save(os.path.join(self.artifacts, f"{name}.png"))


class WindowReader:
    """The game's picture read from its X window by window_grab (about 20 ms a grab)."""

    def __init__(self, desk, program):
        self.process = subprocess.Popen(desk.command([program]), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        start_new_session=True)

    def grab(self):
        size = SCREEN_W * SCREEN_H * 3
        try:
            self.process.stdin.write(b"grab\n")
            self.process.stdin.flush()
            data = self.process.stdout.read(size)
        except (BrokenPipeError, OSError):
            data = b""
        if len(data) != size:
            raise Failure(f"window_grab ended: {self.process.stderr.read().decode().strip()}")
        return np.frombuffer(data, np.uint8).reshape(SCREEN_H, SCREEN_W, 3)

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def copy_logs(desk, target):
    os.makedirs(target, exist_ok=True)
    for name in os.listdir(desk.logs):
        shutil.copy(os.path.join(desk.logs, name), target)
