"""A gamepad as the tests press it: the virtual pad preloaded into the game
(tests/common/virtual_pad.cpp), commanded through a FIFO. Its buttons are in the
controller order every mapped pad shows; by the keys they press, as driver.py names keys.
"""

import errno
import os
import time

import numpy as np
from PIL import Image

from . import keys
from .screen import (ARROW_KEYS, CELL, DIRECTION_NAMES, DOWN, LEFT, RIGHT, STEP, UP, Failure,
                     check, find_pieces)
from .steering import (BallLost, floor, follow_until_turn, observe_course, recover_level,
                       turn_at_crossing)

BUTTONS = {"Return": 0, "F2": 3, "Escape": 4, "space": 6,
           "Up": 11, "Down": 12, "Left": 13, "Right": 14}


class Pad:
    def __init__(self, library, folder, plugged=True, launcher=False, owner=None):
        """The pad's FIFO and log in folder (the FIFO given to owner, (uid, gid), where the
        game runs as another user); launcher: the game is started by the installed
        launcher, which sets what sdl12-compat needs itself."""
        self.fifo = os.path.join(folder, "pad-commands")
        self.log_path = os.path.join(folder, "pad-log")
        os.mkfifo(self.fifo, 0o600)
        if owner:
            os.chown(self.fifo, *owner)
        self.env = {
            "LD_PRELOAD": os.path.abspath(library),
            "QUANDRIX_PAD_COMMANDS": self.fifo,
            "QUANDRIX_PAD_LOG": self.log_path,
            "QUANDRIX_PAD_PLUGGED": "1" if plugged else "0",
        }
        if not launcher:
            # What the launcher and ./play set: sdl12-compat's game-controller mapping.
            self.env["SDL12COMPAT_USE_GAME_CONTROLLERS"] = "1"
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


# The stick's full way along each arrow (SDL's axes: down and right positive).
STICK = {UP: (0, -32768), DOWN: (0, 32767), LEFT: (-32768, 0), RIGHT: (32767, 0)}


def stick_toward(pad, arrow, share):
    x, y = STICK[arrow]
    pad.stick(int(x * share), int(y * share))


def ways_to_steer(keyboard, pad):
    """(name, press(arrow), release(arrow)) of each way an arrow is given: held on the
    keyboard, the d-pad and the stick past half way until the ball turns; tapped (three
    frames) on the keyboard and the d-pad and left to the ball's memory."""
    def held(source):
        return (lambda a: source.keydown(ARROW_KEYS[a]),
                lambda a: source.keyup(ARROW_KEYS[a]))

    def tapped(source):
        return (lambda a: keys.hold(source.keydown, source.keyup, ARROW_KEYS[a], 0.05),
                lambda a: None)

    return [("keyboard", *held(keyboard)), ("d-pad", *held(pad)),
            ("stick", lambda a: stick_toward(pad, a, 0.6), lambda a: pad.stick(0, 0)),
            ("keyboard tapped", *tapped(keyboard)), ("d-pad tapped", *tapped(pad))]


def steer_at_crossing(game, level_map, name, press, release):
    """An arrow given across the ball's course (press, release) turns it at the first
    opening that way, the crossing the arrow was given for."""
    crossings = []
    notes, (arrow, cell, course) = turn_at_crossing(game, level_map, 60, press, release,
                                                    crossings=crossings)
    check(cell == crossings[-1], f"{name}: {DIRECTION_NAMES[arrow]} given for the crossing "
                                 f"{crossings[-1]} turned the ball at {cell}: {notes[-1]}")
    game.log(f"{name}: {notes[-1]}")


def crossings_passed(level_map, start, cell, course, arrow):
    """Cells after start (the ball's centre; a cell whose centre it is on or past may be
    the one it turned into its course at, with the arrow's way the one it came from) up to
    the turn at cell, where the ball rolled straight on while the arrow's way was open."""
    sx, sy = STEP[course]
    ax, ay = STEP[arrow]
    c, r = (start[0] - 12) // CELL, (start[1] - 12) // CELL
    # The first cell centre strictly ahead along the course.
    c += 1 if sx > 0 else (-1 if sx < 0 and (start[0] - 12) % CELL == 0 else 0)
    r += 1 if sy > 0 else (-1 if sy < 0 and (start[1] - 12) % CELL == 0 else 0)
    passed = 0
    while (c, r) != cell and floor(level_map, c, r):
        if floor(level_map, c + ax, r + ay) and floor(level_map, c + sx, r + sy):
            passed += 1
        c, r = c + sx, r + sy
    return passed


def check_nothing_held(game, level_map, arrow, what, seconds=20):
    """Nothing held (what: why not): once the ball has turned, it turns only where it
    cannot roll straight on, and it has passed an opening the arrow would take at least
    once."""
    deadline = time.monotonic() + seconds
    settled, passed = False, 0
    while time.monotonic() < deadline:
        centre, course = observe_course(game, level_map)
        turn = follow_until_turn(game, level_map, centre, course)
        if turn is None:
            settled = False
            continue
        cell, new = turn
        if settled and (course in (LEFT, RIGHT)) != (arrow in (LEFT, RIGHT)):
            passed += crossings_passed(level_map, centre, cell, course, arrow)
            sx, sy = STEP[course]
            check(not floor(level_map, cell[0] + sx, cell[1] + sy),
                  f"{what}, the ball turned {DIRECTION_NAMES[new]} at {cell}, a crossing "
                  f"it rolls straight over with no arrow held")
        settled = True
        if passed:
            game.log(f"{what}: the ball rolled straight over {passed} opening(s) "
                     f"{DIRECTION_NAMES[arrow]}")
            return
    raise BallLost()  # no opening met in time: try again


def pull_out_holding(game, pad, level_map, tries=3):
    """In a running level: an arrow across the ball's course held on the pad, the pad
    pulled out, nothing held after (check_nothing_held); plugged in again after."""
    for _ in range(tries):
        try:
            _, course = observe_course(game, level_map)
            arrow = LEFT if course in (UP, DOWN) else UP
            pad.keydown(ARROW_KEYS[arrow])
            time.sleep(0.1)
            pad.unplug()
            check_nothing_held(game, level_map, arrow,
                               f"the pad pulled out holding {DIRECTION_NAMES[arrow]}")
            pad.plug()
            return
        except BallLost:
            pad.plug()
            recover_level(game)
    raise Failure("no try of pulling the pad out ended with a check")


def drift_in_dead_zone(game, pad, level_map, tries=3):
    """The stick pushed a little (short of half way) across the ball's course presses no
    arrow."""
    for _ in range(tries):
        try:
            _, course = observe_course(game, level_map)
            arrow = LEFT if course in (UP, DOWN) else UP
            stick_toward(pad, arrow, 0.45)
            try:
                check_nothing_held(game, level_map, arrow, f"the stick {DIRECTION_NAMES[arrow]} "
                                   "short of half way")
            finally:
                pad.stick(0, 0)
            return
        except BallLost:
            recover_level(game)
    raise Failure("no try of the stick in its dead zone ended with a check")


# The d-pad's Right against the keyboard's, each given (pressed, and let go three frames
# later) in the wait of level frame N (the virtual pad's frame script), for every N of a
# window holding the frame in which level 1's ball decides its first crossing with a way
# right: it rolls left from its start, turns down at the wall (frame 60) and reaches cell
# (1, 3) in frame 84. SDLK_RIGHT is SDL 1.2's key number; 14 the d-pad's right.
FRAME_WINDOW = range(79, 89)
FRAME_SHOT = 100
FRAME_SOURCES = {"keyboard": ("key 275 1", "key 275 0"), "d-pad": ("button 14 1", "button 14 0")}


def arrow_at_env(pad, source, frame, shot):
    """The game's environment for Right given by source at frame, its picture of
    FRAME_SHOT written to shot."""
    down, up = FRAME_SOURCES[source]
    return dict(pad.env, QUANDRIX_PAD_SCRIPT=f"{frame}:{down},{frame + 3}:{up}",
                QUANDRIX_PAD_SHOT=f"{FRAME_SHOT}:{shot}")


def ball_in_shot(shot, assets):
    with Image.open(shot) as picture:
        balls = find_pieces(np.asarray(picture.convert("RGB")), assets)["ball.png"]
    if len(balls) != 1:
        raise BallLost()
    return balls[0]


def check_same_frames(places, window, log):
    """places[source, frame]: the ball's place; the same by either source at each frame,
    and not the same at every frame (the window holds the frame the ball decides in)."""
    for frame in window:
        log(f"Right at frame {frame}: the ball at {places['keyboard', frame]} by the "
            f"keyboard, at {places['d-pad', frame]} by the d-pad, frame {FRAME_SHOT}")
    differ = [f for f in window if places["keyboard", f] != places["d-pad", f]]
    check(not differ, f"the d-pad's Right and the keyboard's, given at the same frame, leave "
                      f"the ball elsewhere for frames {differ}")
    outcomes = {places["keyboard", f] for f in window}
    check(len(outcomes) > 1, f"Right at every frame of {window} left the ball at {outcomes}: "
                             "the window misses the frame it decides in")
