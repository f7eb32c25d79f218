"""A gamepad as the tests press it: the virtual pad preloaded into the game
(tests/common/virtual_pad.cpp), commanded through a FIFO. Its buttons are in the
controller order every mapped pad shows; by the keys they press, as driver.py names keys.
"""

import errno
import os
import time

from . import keys
from .screen import Failure

BUTTONS = {"Return": 0, "F2": 3, "Escape": 4, "space": 6,
           "Up": 11, "Down": 12, "Left": 13, "Right": 14}


class Pad:
    def __init__(self, library, folder, plugged=True):
        self.fifo = os.path.join(folder, "pad-commands")
        self.log_path = os.path.join(folder, "pad-log")
        os.mkfifo(self.fifo)
        self.env = {
            "LD_PRELOAD": os.path.abspath(library),
            # What the launcher and ./play set: sdl12-compat's game-controller mapping.
            "SDL12COMPAT_USE_GAME_CONTROLLERS": "1",
            "QUANDRIX_PAD_COMMANDS": self.fifo,
            "QUANDRIX_PAD_LOG": self.log_path,
            "QUANDRIX_PAD_PLUGGED": "1" if plugged else "0",
        }
        self.fd = None
        self.sent = 0
        self.alive = lambda: True  # the game's, once it runs: an ended game does nothing

    def send(self, command, timeout=5):
        """One command, returned once the pad inside the game has carried it out."""
        deadline = time.monotonic() + timeout
        if not self.alive():
            return
        while self.fd is None:
            try:
                self.fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as error:
                if error.errno != errno.ENXIO or time.monotonic() > deadline:
                    raise Failure(f"the game's pad does not read its commands: {error}")
                time.sleep(0.01)
        os.write(self.fd, (command + "\n").encode())
        self.sent += 1
        while self.done() < self.sent:
            if not self.alive():
                return  # ended, as Escape on the title ends it before the button is let go
            if time.monotonic() > deadline:
                raise Failure(f"the pad inside the game did not carry out {command!r}")
            time.sleep(0.002)

    def done(self):
        try:
            with open(self.log_path) as log:
                return sum(1 for _ in log)
        except FileNotFoundError:
            return 0

    def plug(self):
        self.send("plug")

    def unplug(self):
        self.send("unplug")

    def keydown(self, key):
        self.send(f"button {BUTTONS[key]} 1")

    def keyup(self, key):
        self.send(f"button {BUTTONS[key]} 0")

    def press(self, key, seconds=keys.HOLD):
        keys.hold(self.keydown, self.keyup, key, seconds)

    def stick(self, x, y):
        self.send(f"axis 0 {x}")
        self.send(f"axis 1 {y}")

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
