"""The installed launcher as a player types it, from /, on an X display (xvfb.py): its
picture off the screen, scaled down when the game fills a larger screen's height.
packaging/check plays the installed and the moved trees through it, the package's
autopkgtest (debian/tests/play.py) the installed package."""

import os
import subprocess
import time

from harness.screen import SCREEN_H, Failure, check, game_picture

from .processes import spawn, stop_process
from .xvfb import OnDisplay


class Launcher(OnDisplay):
    """One start: args as typed (the launcher, maybe under env -i or runuser); owner gives
    a scratch folder, a log and at_exit (processes.Scratch)."""

    def __init__(self, owner, x, args, home, assets):
        self.x, self.assets, self.log = x, assets, owner.log
        self.shot_folder = os.path.join(home, ".local", "share", "quandrix")
        self.output = os.path.join(owner.scratch, f"game-{time.monotonic_ns()}.out")
        with open(self.output, "wb") as out:
            self.process = spawn(args, cwd="/", stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT)
        owner.at_exit(lambda: stop_process(self.process, "the game"))

    def text(self):
        with open(self.output, "rb") as f:
            return f.read().decode(errors="replace")

    def ended(self):
        return f"; it wrote {self.text()!r}"

    def grab(self):
        image = self.x.grab()
        return image if image.shape[0] == SCREEN_H else game_picture(image)

    def alive(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game did not end within {timeout} s")

    def finish(self, press=None):
        super().finish(press)
        check(self.text() == "", f"the game wrote {self.text()!r}")
