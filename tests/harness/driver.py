"""The game as a test drives it, whatever runs it: one small interface, and the waits,
the screenshot and the way out of a level written once against it.

A platform's driver gives:
  grab()                  the game's 640 x 480 picture, an RGB array
  keydown(key), keyup(key), tap(key)   keys by their X names (Return, Escape, F2, space,
                          Left, ...); tap is the platform's quickest press
  alive()                 whether the game still runs
  wait_exit(timeout)      its exit status, once it has ended
  shot_folder             where its F2 screenshots land
  assets                  a screen.Assets
and may change pause(seconds) (how it waits), press(key) (how its tests press a key:
held as a person holds it, unless said otherwise), log(), keep(label, image) (a
picture for the artifacts) and ended() (what the game left behind, for a message).
"""

import os
import re
import time

import numpy as np
from PIL import Image

from . import keys
from .screen import (LEFT_COLUMN_X, LEVEL_TEXTS, Failure, big_message, board_up, check,
                     lives_panel, read_countdown, read_hud)

SHOT_NAME = re.compile(r"[a-z]{8}\.bmp")
RESULT_MESSAGES = ("YOU FAIL IT!", "KICKTUSH!")


def level_mark(image, assets):
    """What a result screen changes for the next try: the level's number, the lives."""
    level, _ = read_hud(image, LEFT_COLUMN_X, LEVEL_TEXTS, assets)
    return level, lives_panel(image, assets).count("ball")


class Driver:
    discuses_seen = 0  # counted by the steering, for its log

    # --- what a platform may change

    def pause(self, seconds):
        time.sleep(seconds)

    def press(self, key):
        self.hold(key)

    def log(self, message):
        print(message, flush=True)

    def keep(self, label, image):
        pass

    def ended(self):
        return ""

    # --- keys

    def hold(self, key, seconds=keys.HOLD):
        keys.hold(self.keydown, self.keyup, key, seconds, self.pause)

    # --- the screen

    def wait_for(self, what, predicate, timeout=20, interval=0.05):
        """Grabs until predicate(picture) is true; returns that picture."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.grab()
            if predicate(image):
                self.keep(what, image)
                return image
            if not self.alive():
                self.keep("last-before-exit", image)
                raise Failure(f"the game ended (status {self.wait_exit(5)}) while waiting for "
                              f"{what}{self.ended()}")
            if time.monotonic() > deadline:
                self.keep(f"timeout-{what}", image)
                raise Failure(f"no {what} on the screen within {timeout} s")
            self.pause(interval)

    def wait_message(self, text, timeout=20):
        return self.wait_for(f"message {text}", lambda im: big_message(im, self.assets) == text,
                             timeout)

    def wait_board(self, timeout=20):
        """Until a level runs (see screen.board_up)."""
        return self.wait_for("level board", lambda im: board_up(im, self.assets), timeout)

    # --- what a player does

    def screenshot(self, press=None, timeout=15):
        """F2 (by press, else self.press); (name, picture) of the one new file, once whole."""
        folder = self.shot_folder
        before = set(os.listdir(folder))
        (press or self.press)("F2")
        deadline = time.monotonic() + timeout
        last_size = None
        while True:
            check(self.alive(), f"the game ended after F2{self.ended()}")
            new = sorted(n for n in set(os.listdir(folder)) - before
                         if not n.endswith(".crdownload"))
            if new:
                check(len(new) == 1 and SHOT_NAME.fullmatch(new[0]), f"F2 made {new}")
                path = os.path.join(folder, new[0])
                size = os.path.getsize(path)
                # The file is written while the game runs on: wait until its size holds
                # still and the whole picture decodes.
                if size and size == last_size:
                    try:
                        with Image.open(path) as shot:
                            image = np.asarray(shot.convert("RGB")).copy()
                        self.keep(f"F2-{new[0]}", image)
                        return new[0], image
                    except (OSError, SyntaxError):
                        pass
                last_size = size
            check(time.monotonic() < deadline, f"F2 wrote no screenshot within {timeout} s")
            self.pause(0.05)

    def leave_level(self, press=None, timeout=20):
        """Escape from a running level to the title; returns the title's picture.

        A ball lost (or the last robot destroyed) just before the key shows a result
        screen, which takes that Escape as 'continue' and starts the next try or level.
        Only then is Escape pressed again: the screen seen, or its mark left on the next
        level (a life fewer, another level number). A level that runs on after Escape,
        its countdown two seconds further with the same mark, has lost the key, and that
        fails: no second Escape on a timeout, nor after a result screen that came later."""
        press = press or self.press
        assets = self.assets
        image = self.grab()
        mark, at = level_mark(image, assets), read_countdown(image, assets)[0]
        deadline = time.monotonic() + timeout
        press("Escape")
        result_seen = False
        while True:
            image = self.grab()
            shown = big_message(image, assets)
            if shown == "QUANDRIX":
                self.keep("title after Escape", image)
                return image
            check(self.alive(), f"the game ended after Escape in a level{self.ended()}")
            result_seen |= shown in RESULT_MESSAGES
            if shown is None and board_up(image, assets):
                now, seconds = level_mark(image, assets), read_countdown(image, assets)[0]
                if result_seen or (now != mark and None not in now):
                    self.log(f"a result screen took Escape (level and lives {mark} -> {now}); "
                             f"Escape again")
                    mark, at, result_seen = now, seconds, False
                    press("Escape")
                elif None not in (at, seconds) and seconds <= at - 2:
                    raise Failure(f"the level ran on after Escape (countdown {at} -> {seconds}, "
                                  f"level and lives {mark}): the key was lost",
                                  [("level-after-Escape", image)])
            if time.monotonic() > deadline:
                raise Failure(f"no title within {timeout} s of Escape in a level (showing "
                              f"{shown or 'the level'}, level and lives {mark})",
                              [("no-title-after-Escape", image)])
            self.pause(0.05)

    def finish(self, press=None, timeout=20):
        """Out of a level if in one, Escape on the title: the game ends with status 0."""
        press = press or self.press
        if big_message(self.grab(), self.assets) != "QUANDRIX":
            self.leave_level(press)
        press("Escape")
        status = self.wait_exit(timeout)
        check(status == 0, f"exit status {status} after Escape on the title{self.ended()}")
        return status
