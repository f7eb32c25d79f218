"""The installed game as a player meets it, on the X screen debian/tests/play made.

From /, `quandrix` shows its title; Return starts level 1; F2 writes a 640 x 480 BMP
into ~/.local/share/quandrix; Escape leaves the level for the title and Escape there
ends the game with status 0, nothing written on standard output or error. Then a
deleted asset link is back after the next start, and with nowhere to write (HOME=/)
the launcher says so in one line and ends with status 1. The picture is read by the source
tree's harness (tests/harness, on PYTHONPATH), against the installed assets.
"""

import os
import subprocess
import sys
import tempfile

from harness.driver import Driver
from harness.screen import LEFT_COLUMN_X, LEVEL_TEXTS, Assets, Failure, check, read_hud
from harness.xvfb import ScreenReader

INSTALLED = "/usr/share/games/quandrix"
FOLDER = os.path.expanduser("~/.local/share/quandrix")
BMP_SIZE = 54 + 640 * 480 * 3  # a 24-bit BMP of the whole picture, as SDL writes it


class Player(Driver):
    """One start of the launcher as the player types it, from /."""

    def __init__(self, reader, assets):
        self.reader, self.assets, self.shot_folder = reader, assets, FOLDER
        self.output = tempfile.TemporaryFile(dir=os.environ.get("AUTOPKGTEST_TMP"))
        self.process = subprocess.Popen(["quandrix"], cwd="/", stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=self.output)

    def text(self):
        self.output.seek(0)
        return self.output.read().decode(errors="replace")

    def ended(self):
        return f"; it wrote {self.text()!r}"

    def grab(self):
        return self.reader.grab()

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], capture_output=True, timeout=20)
        check(result.returncode == 0, f"xdotool {' '.join(args)}: {result.stderr!r}")

    def keydown(self, key):
        self.xdotool("keydown", key)

    def keyup(self, key):
        self.xdotool("keyup", key)

    def tap(self, key):
        self.xdotool("key", key)

    def alive(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure(f"the game did not end within {timeout} s")

    def finish(self, press=None):
        super().finish(press)
        check(self.text() == "", f"the game wrote {self.text()!r}")


def check_links():
    for name in sorted(os.listdir(INSTALLED)):
        path = os.path.join(FOLDER, name)
        check(os.path.islink(path) and os.readlink(path) == os.path.join(INSTALLED, name),
              f"{path} is not a link to {INSTALLED}/{name}")


def main():
    check(os.geteuid() != 0, "run as a plain user: autopkgtest --user=NAME with the null "
          "testbed as root")
    reader = ScreenReader(os.environ["DISPLAY"])
    assets = Assets(INSTALLED, os.getcwd())

    player = Player(reader, assets)
    player.wait_message("QUANDRIX", 60)
    player.press("Return")
    level, _ = read_hud(player.wait_board(30), LEFT_COLUMN_X, LEVEL_TEXTS, assets)
    check(level == "LEVEL 1", f"Return on the title started {level!r}, not LEVEL 1")
    name, _ = player.screenshot()
    size = os.path.getsize(os.path.join(FOLDER, name))
    check(size == BMP_SIZE, f"{name} holds {size} bytes, not {BMP_SIZE}")
    player.finish()
    check_links()
    print(f"title, level 1, F2 wrote {FOLDER}/{name} ({size} bytes), Escape twice: "
          "status 0, no output")

    os.remove(os.path.join(FOLDER, "wall.png"))
    player = Player(reader, assets)
    player.wait_message("QUANDRIX", 60)
    player.finish()
    check_links()
    print("a deleted asset link is back at the next start")

    result = subprocess.run(["env", "-i", "HOME=/", f"PATH={os.environ['PATH']}", "quandrix"],
                            cwd="/", capture_output=True, text=True, timeout=30)
    lines = result.stderr.splitlines()
    check(result.returncode == 1 and len(lines) == 1 and lines[0].startswith("quandrix: ")
          and result.stdout == "", f"with HOME=/ the launcher gave status "
          f"{result.returncode}, stdout {result.stdout!r}, stderr {result.stderr!r}")
    print(f"with HOME=/: status 1, {lines[0]!r}")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
