"""What the desktop scenarios share: the log, the checks of the game's process and
picture, the steering and the play through a driver of the desktop's screen."""

import time

import numpy as np

from drivers import installed
from harness import screen, steering
from harness.driver import Driver
from harness.screen import Failure, check


# Correlation of a second of the title's sound with the module's own rendering: 0.99 and
# more where the music plays (0.997 and 0.998 in two runs).
MATCH = 0.45
SMALL_FOR = 5  # s a first picture may stay small before the full-screen size reaches it


def log(message):
    print(f"[desktop {time.strftime('%H:%M:%S')}] {message}", flush=True)


LAUNCHER_SDL = {"SDL12COMPAT_SCALE_METHOD": "nearest", "SDL12COMPAT_USE_GAME_CONTROLLERS": "1"}


def check_environment(game):
    """No SDL variable but the launcher's: sharp scaling, gamepads in one button order."""
    sdl = {k: v for k, v in game.environment().items() if k.startswith("SDL")}
    check(sdl == LAUNCHER_SDL,
          f"the game's SDL variables are {sdl}, expected only the launcher's {LAUNCHER_SDL}")


def check_sharp(game, desk):
    """The output shows the game's picture at 4:3, full height, centred, and sharp: each
    output pixel has the colour of a game pixel at or next to where it maps (read from
    the same grab), which smoothing breaks at every edge."""
    height, width = desk.height, desk.width
    image = desk.grab()
    box = screen.check_fills_height(image, f"output (scale {desk.scale})")
    left, shown = box[0], box[2] - box[0] + 1
    packed = screen.packed(screen.game_picture(image))
    out = screen.packed(image[:, left:left + shown])
    sy = ((np.arange(height) * 2 + 1) * screen.SCREEN_H) // (2 * height)
    sx = ((np.arange(shown) * 2 + 1) * screen.SCREEN_W) // (2 * shown)
    matched = np.zeros(out.shape, bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            ys = np.clip(sy + dy, 0, screen.SCREEN_H - 1)
            xs = np.clip(sx + dx, 0, screen.SCREEN_W - 1)
            matched |= out == packed[ys][:, xs]
    stray = int((~matched).sum())
    log(f"output {width}x{height} at scale {desk.scale}: picture {box}, {stray} pixels "
        "unlike every game pixel next to where they map")
    if stray:
        game.keep(f"not-sharp-scale{desk.scale}", image)
    check(stray == 0, f"{stray} output pixels have a colour no nearby game pixel has: the "
          "picture is smoothed")


class Screen(Driver):
    """The game as the steering drives it (harness/driver.py), its grabs off the window
    timed and their discuses counted."""

    def __init__(self, run, game, desk):
        self.game, self.desk = game, desk
        self.reader = installed.WindowReader(desk, run.options.window_grab)
        self.assets = run.assets
        self.shot_folder = game.folder
        self.grabs = []  # (start, end) of each grab
        self.discuses = []  # discuses in flight in each grab
        self.keydown, self.keyup, self.tap = game.keydown, game.keyup, game.tap
        self.alive, self.wait_exit, self.ended = game.alive, game.wait_exit, game.ended

    def log(self, message):
        log(message)

    def grab(self):
        start = time.monotonic()
        image = self.reader.grab()
        self.grabs.append((start, time.monotonic()))
        pieces = screen.find_pieces(image, self.assets)
        self.discuses.append(len(pieces["discus-h.png"]) + len(pieces["discus-v.png"]))
        return image

    def close(self):
        self.reader.close()

    def window(self):
        """The span in which what changed between the last two grabs happened."""
        return self.grabs[-2][0], self.grabs[-1][1]


def steer_with(run, view, events):
    def turned(cell, new):
        # A turn throws a discus where the maze leaves room for one: only a discus seen
        # to appear with the turn is an event (one hitting a robot at once plays robot.wav).
        if view.discuses[-1] > view.discuses[-2]:
            events.append(("discus.wav", *view.window()))

    # Held until the turn is seen: at least several frames, as a person holds it.
    notes, _ = steering.turn_at_crossing(
        view, run.assets.maps()[0], 90, lambda a: view.keydown(screen.ARROW_KEYS[a]),
        lambda a: view.keyup(screen.ARROW_KEYS[a]), on_turn=turned,
        on_lost=lambda: events.append(("ball.wav", *view.window())))
    log("; ".join(notes))


def play_out_with(run, view, events, hold):
    rng = np.random.default_rng(7)
    last = None
    robots = []  # (grab index, robots seen)
    deadline = time.monotonic() + 75
    while time.monotonic() < deadline:
        image = view.grab()
        message = screen.big_message(image, run.assets)
        if message is not None:
            window = view.window()
            if message == "KICKTUSH!":
                events.append(("robot.wav", *window))  # the last robot
            elif last is not None and last <= 1:
                # Out of time, or the ball lost in the last second.
                events.append((("timeup.wav", "ball.wav"), *window))
            elif last is not None:
                events.append(("ball.wav", *window))
            return message
        seconds, _ = screen.read_countdown(image, run.assets)
        if seconds is not None and last is not None and 1 <= seconds < last <= 10:
            events.append(("tick.wav", *view.window()))
        if seconds is not None:
            last = seconds
        # A robot destroyed: one robot and one discus fewer in the same grab, and the
        # robot gone for good (half a second of grabs), not hidden for a moment.
        seen = screen.find_pieces(image, run.assets)["robot.png"]
        robots.append((len(view.grabs) - 1, len(seen)))
        if len(robots) > 25 and robots[-26][1] > max(count for _, count in robots[-25:]):
            index = robots[-25][0]
            if view.discuses[index] < view.discuses[index - 1]:
                events.append(("robot.wav", view.grabs[index - 1][0], view.grabs[index][1]))
            robots = robots[-25:]
        # No arrows in the last seconds: a discus thrown then would sound over the
        # ticks, which are short and quiet enough for that to hide them.
        if rng.random() < 0.02 and (last is None or last > 12):
            hold(str(rng.choice(["Left", "Right", "Up", "Down"])))
    raise Failure("the level neither ended nor timed out within 75 s")
