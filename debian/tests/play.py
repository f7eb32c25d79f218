"""The installed game as a player meets it, on the X screen debian/tests/play made.

From /, `quandrix` shows its title; Return starts level 1; F2 writes a 640 x 480 BMP
into ~/.local/share/quandrix; Escape leaves the level for the title and Escape there
ends the game with status 0, nothing written on standard output or error. Then a
deleted asset link is back after the next start, and with nowhere to write the launcher
says so in one line and ends with status 1: for a plain user HOME=/, which root may
write, so as root HOME is a file (/dev/null), where no one can make a folder. As root
the game plays in a home of its own under $AUTOPKGTEST_TMP, so root's stays untouched.
The picture is read by the source tree's drivers and harness (tests/, on PYTHONPATH),
against the installed assets.
"""

import os
import subprocess
import sys

from drivers.launcher import Launcher
from drivers.processes import Scratch
from drivers.xvfb import Display
from harness.screen import LEFT_COLUMN_X, LEVEL_TEXTS, Assets, Failure, check, read_hud

INSTALLED = "/usr/share/games/quandrix"
ROOT = os.geteuid() == 0
HOME = (os.path.join(os.environ.get("AUTOPKGTEST_TMP", "/tmp"), "home") if ROOT
        else os.path.expanduser("~"))
FOLDER = os.path.join(HOME, ".local", "share", "quandrix")
NOWHERE = "/dev/null" if ROOT else "/"  # a HOME where no folder can be made
BMP_SIZE = 54 + 640 * 480 * 3  # a 24-bit BMP of the whole picture, as SDL writes it


def check_links():
    for name in sorted(os.listdir(INSTALLED)):
        path = os.path.join(FOLDER, name)
        check(os.path.islink(path) and os.readlink(path) == os.path.join(INSTALLED, name),
              f"{path} is not a link to {INSTALLED}/{name}")


def main():
    if ROOT:
        os.makedirs(HOME)
        os.environ["HOME"] = HOME
    x = Display(os.environ["DISPLAY"])
    assets = Assets(INSTALLED, os.getcwd())
    run = Scratch("quandrix-autopkgtest-")
    try:
        play(run, x, assets)
    finally:
        run.cleanup()
        x.close()


def play(run, x, assets):
    player = Launcher(run, x, ["quandrix"], HOME, assets)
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
    player = Launcher(run, x, ["quandrix"], HOME, assets)
    player.wait_message("QUANDRIX", 60)
    player.finish()
    check_links()
    print("a deleted asset link is back at the next start")

    result = subprocess.run(["env", "-i", f"HOME={NOWHERE}", f"PATH={os.environ['PATH']}",
                             "quandrix"], cwd="/", capture_output=True, text=True, timeout=30)
    lines = result.stderr.splitlines()
    check(result.returncode == 1 and len(lines) == 1 and lines[0].startswith("quandrix: ")
          and result.stdout == "", f"with HOME={NOWHERE} the launcher gave status "
          f"{result.returncode}, stdout {result.stdout!r}, stderr {result.stderr!r}")
    print(f"with HOME={NOWHERE}{' (as root)' if ROOT else ''}: status 1, {lines[0]!r}")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
