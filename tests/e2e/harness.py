"""Machinery shared by the end-to-end scenarios.

The built game runs in a scratch copy of data/ under a private Xvfb, with its sound
going to SDL's disk driver. Keys reach it through xdotool, and its picture comes back
through its own F2 screenshots and through grabs of the X screen. Every process
started here is ended by the scenario that started it, whatever happens.
"""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from Xlib import X, display as xdisplay, error as xerror

SCREEN_W, SCREEN_H = 640, 480
BOARD_LEFT, BOARD_TOP = 92, 12
CELL = 24
BOARD_CELLS = 19
BOARD_PIXELS = CELL * BOARD_CELLS
LEFT_COLUMN_X, RIGHT_COLUMN_X, COLUMN_W = 0, 548, 92
HUD_Y = 24
LIVES_X, LIVES_Y = 558, 48

BACKGROUND = (0, 255, 192)
TEXT_COLOUR = (0, 168, 224)
TRANSPARENT = (252, 252, 252)

SPRITES = ["floor.png", "wall.png", "robot.png", "ball.png", "discus-h.png", "discus-v.png"]
FONT = "font.ttf"
MUSIC = "REPBEAT.IT"
EFFECTS = ["ball.wav", "discus.wav", "robot.wav", "tick.wav", "timeup.wav"]
ASSETS = SPRITES + [FONT, MUSIC] + EFFECTS  # the order in which the game loads them

BIG_POINTS, SMALL_POINTS = 48, 16
BIG_MESSAGES = ["QUANDRIX", "PAUSED", "YOU FAIL IT!", "KICKTUSH!"]

# Directions as the game numbers them, with their board steps.
UP, LEFT, DOWN, RIGHT = 0, 1, 2, 3
STEP = {UP: (0, -1), LEFT: (-1, 0), DOWN: (0, 1), RIGHT: (1, 0)}
DIRECTION_NAMES = {UP: "up", LEFT: "left", DOWN: "down", RIGHT: "right"}
ARROW_KEYS = {UP: "Up", LEFT: "Left", DOWN: "Down", RIGHT: "Right"}


class Failure(Exception):
    """A check about the game failed; may carry pictures that show how."""

    def __init__(self, message, images=()):
        super().__init__(message)
        self.images = list(images)


class ScenarioTimeout(Exception):
    """The scenario ran past its time bound."""


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---------------------------------------------------------------------------------
# Scenario: time bound, log, processes to end, artifacts kept on failure.


class Scenario:
    def __init__(self, name, options, time_bound):
        self.name = name
        self.game_path = os.path.abspath(options.game)
        self.data_dir = os.path.abspath(options.data)
        self.source_dir = os.path.abspath(options.source)
        self.artifacts = os.path.join(os.path.abspath(options.artifacts), name)
        self.keep_always = options.keep_artifacts
        self.time_bound = time_bound
        self.started = time.monotonic()
        self.scratch = tempfile.mkdtemp(prefix=f"quandrix-e2e-{name}-")
        self.cleanups = []  # run in reverse order
        self.images = []  # (label, array) kept for the artifacts folder
        self.games = []
        self.game_counter = 0
        self.assets = Assets(self.data_dir, self.source_dir)

    # Log lines carry the time since the start, which is what one wants when a
    # scenario hangs on a loaded machine.
    def log(self, message):
        print(f"[{self.name} {time.monotonic() - self.started:6.2f}s] {message}", flush=True)

    def keep(self, label, image):
        """Keeps a picture for the artifacts folder; the oldest go first past a bound."""
        self.images.append((label, image))
        if len(self.images) > 60:
            del self.images[0]

    def at_exit(self, function):
        self.cleanups.append(function)

    def run(self, body):
        def on_alarm(signum, frame):
            raise ScenarioTimeout(f"time bound of {self.time_bound} s exceeded")

        def on_terminate(signum, frame):
            raise ScenarioTimeout(f"stopped by signal {signum}")

        shutil.rmtree(self.artifacts, ignore_errors=True)
        signal.signal(signal.SIGALRM, on_alarm)
        signal.signal(signal.SIGTERM, on_terminate)
        signal.signal(signal.SIGINT, on_terminate)
        signal.alarm(int(self.time_bound))
        failed = None
        try:
            body(self)
        except (Failure, ScenarioTimeout) as error:
            failed = f"FAILED: {error}"
            self.images.extend(getattr(error, "images", []))
        except Exception as error:  # a fault of the harness itself still has to clean up
            import traceback
            traceback.print_exc()
            failed = f"ERROR in the harness: {error!r}"
        finally:
            signal.alarm(0)
            self.cleanup()
        if failed or self.keep_always:
            self.save_artifacts()
        shutil.rmtree(self.scratch, ignore_errors=True)
        if failed:
            self.log(failed)
            self.log(f"screenshots, grabs and the game's output are in {self.artifacts}")
            return 1
        self.log(f"passed in {time.monotonic() - self.started:.1f} s")
        return 0

    def cleanup(self):
        while self.cleanups:
            function = self.cleanups.pop()
            try:
                function()
            except Exception as error:
                print(f"cleanup: {error!r}", file=sys.stderr)

    def save_artifacts(self):
        os.makedirs(self.artifacts, exist_ok=True)
        for number, (label, image) in enumerate(self.images):
            safe = re.sub(r"[^A-Za-z0-9_.-]+", "-", label)
            Image.fromarray(image).save(os.path.join(self.artifacts, f"{number:02d}-{safe}.png"))
        for game in self.games:
            game.save_output(self.artifacts)

    # Conveniences used by nearly every scenario.
    def xserver(self, width=SCREEN_W, height=SCREEN_H, window_manager=False):
        return XServer(self, width, height, window_manager)

    def game(self, x, omit=(), rename=None):
        self.game_counter += 1
        game = Game(self, x, f"game{self.game_counter}", omit, rename or {})
        self.games.append(game)
        return game


_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child before exec: should the harness itself be killed outright (a
    # CTest timeout), the kernel still ends what it started.
    _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def spawn(args, **options):
    return subprocess.Popen(args, preexec_fn=_die_with_parent, start_new_session=True, **options)


def stop_process(process, name, grace=3.0):
    """Ends a process started here and the group it leads: TERM, then KILL."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait(timeout=grace)
            print(f"cleanup: {name} had to be killed", file=sys.stderr)


# ---------------------------------------------------------------------------------
# The X server, keys and grabs.


class XServer:
    def __init__(self, scenario, width, height, window_manager):
        self.scenario = scenario
        self.width, self.height = width, height
        log_path = os.path.join(scenario.scratch, "xvfb.log")
        read_end, write_end = os.pipe()
        with open(log_path, "wb") as log:
            # -displayfd lets the server pick a free display itself, so parallel
            # scenarios never race for a number.
            self.process = spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write_end)
        scenario.at_exit(lambda: stop_process(self.process, "Xvfb"))
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(left, 0))
            if not ready:
                os.close(read_end)
                raise Failure(f"Xvfb did not start within 20 s (log {log_path})")
            chunk = os.read(read_end, 64)
            if not chunk:
                os.close(read_end)
                raise Failure(f"Xvfb ended at start, status {self.process.wait()}")
            number += chunk
        os.close(read_end)
        self.display = f":{int(number.strip())}"
        scenario.log(f"Xvfb {width}x{height}x24 on display {self.display}")
        self.reader = ScreenReader(self.display)
        scenario.at_exit(self.reader.close)
        if window_manager:
            self.start_openbox()

    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
        env["DISPLAY"] = self.display
        env.pop("XAUTHORITY", None)
        return env

    def start_openbox(self):
        ready = os.path.join(self.scenario.scratch, "openbox-ready")
        env = self.env()
        # A private home, so no settings of whoever runs the tests get in.
        home = os.path.join(self.scenario.scratch, "openbox-home")
        os.makedirs(home, exist_ok=True)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"))
        log = open(os.path.join(self.scenario.scratch, "openbox.log"), "wb")
        self.openbox = spawn(["openbox", "--sm-disable", "--startup", f"touch {ready}"],
                             env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        self.scenario.at_exit(lambda: stop_process(self.openbox, "openbox"))
        deadline = time.monotonic() + 20
        while not os.path.exists(ready):
            check(self.openbox.poll() is None,
                  f"openbox ended at start, status {self.openbox.returncode}")
            check(time.monotonic() < deadline, "openbox did not come up within 20 s")
            time.sleep(0.05)
        self.scenario.log("openbox is running")

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=20)
        check(result.returncode == 0,
              f"xdotool {' '.join(args)} failed: {result.stderr.decode(errors='replace')}")

    def key(self, *names):
        self.xdotool("key", *names)

    def keydown(self, name):
        self.xdotool("keydown", name)

    def keyup(self, name):
        self.xdotool("keyup", name)

    def grab(self):
        """The whole X screen as an RGB array."""
        return self.reader.grab()


class ScreenReader:
    """Reads the root window's pixels with one GetImage request on the root alone.

    xwd first walks every window on the screen for its visual and colormap, and dies with
    BadWindow when one is destroyed during the walk (the game's window at its exit, say).
    No other window is named here, so a failure means the server itself is in trouble.
    """

    def __init__(self, name):
        try:
            self.connection = xdisplay.Display(name)
        except (xerror.DisplayError, OSError) as error:
            raise Failure(f"cannot open display {name}: {error}")
        screen = self.connection.screen()
        self.root = screen.root
        self.width, self.height = screen.width_in_pixels, screen.height_in_pixels
        visual = next(v for d in screen.allowed_depths for v in d.visuals
                      if v.visual_id == screen.root_visual)
        self.masks = (visual.red_mask, visual.green_mask, visual.blue_mask)
        least_first = self.connection.display.info.image_byte_order == X.LSBFirst
        self.word = "<u4" if least_first else ">u4"

    def grab(self):
        try:
            reply = self.root.get_image(0, 0, self.width, self.height, X.ZPixmap, 0xFFFFFFFF)
        except (xerror.XError, xerror.ConnectionClosedError, OSError) as error:
            raise Failure(f"reading the X screen failed: {error}")
        check(len(reply.data) == self.width * self.height * 4,
              f"unexpected image layout: {len(reply.data)} bytes for "
              f"{self.width}x{self.height} at depth {reply.depth}")
        words = np.frombuffer(reply.data, self.word).reshape(self.height, self.width)

        def channel(mask):
            shift = (mask & -mask).bit_length() - 1
            return ((words & mask) >> shift).astype(np.uint8)

        return np.dstack([channel(m) for m in self.masks])

    def close(self):
        try:
            self.connection.close()
        except xerror.ConnectionClosedError:
            pass  # the server went first; whatever ended it is reported elsewhere


# ---------------------------------------------------------------------------------
# The game in its scratch folder.

DISK_DRIVER_FIRST = "CRITICAL: You are using the SDL disk i/o audio driver!"


class Game:
    def __init__(self, scenario, x, label, omit, rename):
        self.scenario, self.x, self.label = scenario, x, label
        self.discuses_seen = 0
        self.folder = os.path.join(scenario.scratch, label)
        shutil.copytree(scenario.data_dir, self.folder)
        for name in omit:
            os.remove(os.path.join(self.folder, name))
        for old, new in rename.items():
            os.rename(os.path.join(self.folder, old), os.path.join(self.folder, new))
        self.data_files = sorted(os.listdir(self.folder))
        self.audio_path = os.path.join(scenario.scratch, f"{label}.audio.raw")
        self.stdout_path = os.path.join(scenario.scratch, f"{label}.stdout")
        self.stderr_path = os.path.join(scenario.scratch, f"{label}.stderr")
        env = x.env()
        env["SDL_AUDIODRIVER"] = "disk"
        env["SDL_DISKAUDIOFILE"] = self.audio_path
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = spawn([scenario.game_path], cwd=self.folder, env=env,
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        scenario.at_exit(lambda: stop_process(self.process, "the game"))
        scenario.log(f"{label}: started pid {self.process.pid} in {self.folder}")

    # --- process and output

    def alive(self):
        return self.process.poll() is None

    def quit_request(self):
        """What closing the window sends: SDL turns SIGTERM into a quit event."""
        self.process.send_signal(signal.SIGTERM)

    def wait_exit(self, timeout=15):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.label} did not end within {timeout} s")
        self.scenario.log(f"{self.label}: ended with status {status}")
        return status

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stderr_lines(self):
        """The game's own lines on standard error, without the disk driver's two."""
        with open(self.stderr_path, "rb") as f:
            lines = f.read().decode(errors="replace").splitlines()
        second = re.compile(r"^CRITICAL:\s+Writing to file \[" + re.escape(self.audio_path)
                            + r"\]\.?$")
        return [line for line in lines if line != DISK_DRIVER_FIRST and not second.match(line)]

    def check_clean_end(self, status):
        check(status == 0,
              f"{self.label}: exit status {status}, expected 0; stderr {self.stderr_lines()}")
        check(self.stdout() == "", f"{self.label}: wrote to standard output: {self.stdout()!r}")
        check(self.stderr_lines() == [],
              f"{self.label}: wrote to standard error: {self.stderr_lines()}")
        extra = sorted(set(os.listdir(self.folder)) - set(self.data_files))
        check(all(re.fullmatch(r"[a-z]{8}\.bmp", name) for name in extra),
              f"{self.label}: left files other than screenshots: {extra}")

    def save_output(self, target):
        for path in (self.stdout_path, self.stderr_path):
            if os.path.exists(path):
                shutil.copy(path, target)
        if os.path.isdir(self.folder):
            for name in os.listdir(self.folder):
                if name.endswith(".bmp"):
                    shutil.copy(os.path.join(self.folder, name),
                                os.path.join(target, f"{self.label}-{name}"))

    def audio(self):
        """The captured output: signed 16-bit stereo frames."""
        with open(self.audio_path, "rb") as f:
            data = f.read()
        return np.frombuffer(data[:len(data) // 4 * 4], "<i2").reshape(-1, 2)

    # --- picture

    def grab(self, label=None):
        image = self.x.grab()
        if label:
            self.scenario.keep(f"{self.label}-{label}", image)
        return image

    def wait_for(self, what, predicate, timeout=20, interval=0.05):
        """Grabs the screen until predicate(image) gives something true; returns both."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.x.grab()
            result = predicate(image)
            if result:
                self.scenario.keep(f"{self.label}-{what}", image)
                return image, result
            if not self.alive():
                self.scenario.keep(f"{self.label}-last-before-exit", image)
                raise Failure(f"{self.label} ended (status {self.process.returncode}) while "
                              f"waiting for {what}; stderr {self.stderr_lines()}")
            if time.monotonic() > deadline:
                self.scenario.keep(f"{self.label}-timeout-{what}", image)
                raise Failure(f"no {what} on the screen within {timeout} s")
            time.sleep(interval)

    def wait_message(self, text, timeout=20):
        assets = self.scenario.assets
        image, _ = self.wait_for(f"message {text}", lambda im: big_message(im, assets) == text,
                                 timeout)
        return image

    def wait_board(self, timeout=20):
        """Until a level runs: board corners, lives panel and the countdown, which the
        level's first frame writes just after the board has been shown."""
        assets = self.scenario.assets

        def board_up(image):
            countdown = image[HUD_Y:LIVES_Y, RIGHT_COLUMN_X:]
            return (np.array_equal(board_cell(image, 0, 0), assets.tile("wall.png")) and
                    np.array_equal(board_cell(image, 18, 18), assets.tile("wall.png")) and
                    lives_slot_kind(image, 0, assets) is not None and
                    not is_colour(countdown, BACKGROUND).all() and
                    big_message(image, assets) is None)

        image, _ = self.wait_for("level board", board_up, timeout)
        return image

    def screenshot(self, timeout=15):
        """Presses F2 and returns (file name, picture) of the one new BMP file."""
        before = set(os.listdir(self.folder))
        self.x.key("F2")
        deadline = time.monotonic() + timeout
        last_size = None
        while True:
            check(self.alive(), f"{self.label} ended after F2; stderr {self.stderr_lines()}")
            new = sorted(set(os.listdir(self.folder)) - before)
            if new:
                check(len(new) == 1, f"F2 made more than one file: {new}")
                path = os.path.join(self.folder, new[0])
                size = os.path.getsize(path)
                # The game writes the file while it runs: wait until the size holds still
                # and the whole picture decodes.
                if size and size == last_size:
                    try:
                        with Image.open(path) as shot:
                            image = np.asarray(shot.convert("RGB")).copy()
                        self.scenario.keep(f"{self.label}-F2-{new[0]}", image)
                        return new[0], image
                    except (OSError, SyntaxError):
                        pass
                last_size = size
            check(time.monotonic() < deadline, f"F2 wrote no screenshot within {timeout} s")
            time.sleep(0.05)


# ---------------------------------------------------------------------------------
# What the game's files and maps say a picture must hold.


class Assets:
    def __init__(self, data_dir, source_dir):
        self.data_dir = data_dir
        self.source_dir = source_dir
        self._tiles = {}
        self._fonts = {}
        self._texts = {}
        self._maps = None

    def tile(self, name):
        if name not in self._tiles:
            with Image.open(os.path.join(self.data_dir, name)) as image:
                self._tiles[name] = np.asarray(image.convert("RGB")).copy()
        return self._tiles[name]

    def over(self, sprite, base):
        """A transparent sprite drawn over a tile, as the game's colour-keyed blit does."""
        top = self.tile(sprite)
        under = self.tile(base) if isinstance(base, str) else base
        see_through = np.all(top == TRANSPARENT, axis=2)
        return np.where(see_through[:, :, None], under, top)

    def opaque(self, sprite):
        return ~np.all(self.tile(sprite) == TRANSPARENT, axis=2)

    def font(self, points):
        if points not in self._fonts:
            self._fonts[points] = ImageFont.truetype(os.path.join(self.data_dir, FONT), points)
        return self._fonts[points]

    def text_alpha(self, text, points):
        """Coverage of the text's ink, 0..1, cropped to the ink."""
        return self.text_layout(text, points)["alpha"]

    def text_layout(self, text, points):
        """The text laid out as the game's text library does it: glyph by glyph on
        whole-pixel advances and kerning. Gives the cropped coverage ("alpha"), the
        advance width the game centres ("width"), the height of the font's line
        ("height"), and the boxes of the ink ("ink") and of the fully covered pixels
        ("solid"), inclusive, relative to the left end of the line and its top."""
        if (text, points) not in self._texts:
            font = self.font(points)
            canvas = Image.new("L", (points * (len(text) + 2), points * 3), 0)
            draw = ImageDraw.Draw(canvas)
            x = points
            for index, char in enumerate(text):
                draw.text((x, points), char, font=font, fill=255)
                x += round(font.getlength(char))
                if index + 1 < len(text):
                    pair = text[index:index + 2]
                    x += round(font.getlength(pair) - font.getlength(pair[0])
                               - font.getlength(pair[1]))
            alpha = np.asarray(canvas).astype(float) / 255.0
            ascent, descent = font.getmetrics()

            def relative(box):
                x0, y0, x1, y1 = box
                return x0 - points, y0 - points, x1 - points, y1 - points

            self._texts[(text, points)] = {
                "alpha": crop_to_ink(alpha, alpha > 0.02),
                "width": x - points,
                "height": ascent + descent,
                "ink": relative(ink_box(alpha > 0.02)),
                "solid": relative(ink_box(alpha > 0.999)),
            }
        return self._texts[(text, points)]

    def centred_box(self, text, points, kind="ink"):
        """Where a big message's ink lies on the 640x480 screen."""
        layout = self.text_layout(text, points)
        left = SCREEN_W // 2 - layout["width"] // 2
        top = SCREEN_H // 2 - layout["height"] // 2
        x0, y0, x1, y1 = layout[kind]
        return x0 + left, y0 + top, x1 + left, y1 + top

    def column_box(self, text, column_x):
        """Where a side-column read-out's ink lies."""
        layout = self.text_layout(text, SMALL_POINTS)
        left = column_x + (COLUMN_W - layout["width"]) // 2
        x0, y0, x1, y1 = layout["ink"]
        return x0 + left, y0 + HUD_Y, x1 + left, y1 + HUD_Y

    def maps(self):
        """The ten built-in maps, each a list of 19 rows of 19 characters."""
        if self._maps is None:
            path = os.path.join(self.source_dir, "src", "game", "level_maps.cpp")
            with open(path, encoding="utf-8") as f:
                source = f.read()
            source = re.sub(r"//[^\n]*", "", source)
            body = source[source.index("level_maps"):]
            text = "".join(re.findall(r'"([^"\\]*)"', body))
            check(len(text) == 3610 and set(text) <= set(".#$*12345"),
                  f"level_maps in {path}: {len(text)} characters, expected 3610 of the legend")
            self._maps = [[text[361 * m + 19 * r: 361 * m + 19 * r + 19] for r in range(19)]
                          for m in range(10)]
        return self._maps


def crop_to_ink(values, ink):
    rows = np.nonzero(ink.any(axis=1))[0]
    cols = np.nonzero(ink.any(axis=0))[0]
    if len(rows) == 0:
        return values[:0, :0]
    return values[rows[0]:rows[-1] + 1, cols[0]:cols[-1] + 1]


def ink_box(mask):
    """(x0, y0, x1, y1) of the true pixels, inclusive, or None."""
    rows = np.nonzero(mask.any(axis=1))[0]
    cols = np.nonzero(mask.any(axis=0))[0]
    if len(rows) == 0:
        return None
    return cols[0], rows[0], cols[-1], rows[-1]


def is_colour(image, colour):
    return np.all(image == np.array(colour, np.uint8), axis=2)


def text_blend_error(image):
    """How far each pixel lies from the blend of the text colour over the background."""
    pixels = image.astype(float)
    alpha = (BACKGROUND[1] - pixels[:, :, 1]) / (BACKGROUND[1] - TEXT_COLOUR[1])
    expected = np.array(BACKGROUND, float) + alpha[:, :, None] * (
        np.array(TEXT_COLOUR, float) - np.array(BACKGROUND, float))
    return np.abs(expected - pixels).max(axis=2), np.clip(alpha, 0.0, 1.0)


# --- big centred messages, drawn over whatever the screen showed

def big_message(image, assets):
    """Which of the game's big messages stands in the middle band, or None.

    Only the fully covered pixels of the letters carry the exact text colour, and no
    sprite or tile holds that colour, so they can be told from any picture beneath.
    """
    solid = is_colour(image[SCREEN_H // 2 - 60:SCREEN_H // 2 + 60], TEXT_COLOUR)
    if solid.sum() < 100:
        return None
    found = crop_to_ink(solid, solid)
    best, best_score = None, 0.0
    for text in BIG_MESSAGES:
        expected = assets.text_alpha(text, BIG_POINTS) > 0.999
        expected = crop_to_ink(expected, expected)
        if max(abs(a - b) for a, b in zip(expected.shape, found.shape)) > 2:
            continue
        h = min(expected.shape[0], found.shape[0])
        w = min(expected.shape[1], found.shape[1])
        a, b = expected[:h, :w], found[:h, :w]
        score = (a & b).sum() / max((a | b).sum(), 1)
        if score > best_score:
            best, best_score = text, score
    return best if best_score >= 0.8 else None


def big_message_box(image):
    """Inclusive ink box of the exactly text-coloured pixels in the middle band."""
    top = SCREEN_H // 2 - 60
    box = ink_box(is_colour(image[top:SCREEN_H // 2 + 60], TEXT_COLOUR))
    if box is None:
        return None
    x0, y0, x1, y1 = box
    return x0, y0 + top, x1, y1 + top


# --- texts drawn on the plain background

def read_text(image, area, points, candidates, assets):
    """Reads the text in an area of plain background against candidate texts.

    Returns (text, ink box in screen pixels); text is None when no candidate matches,
    box is None when the area holds no ink. The letters are blended over the plain
    background, so their coverage can be read back from the pixels and set against the
    font's own rendering of each candidate.
    """
    x0, y0, x1, y1 = area
    region = image[y0:y1, x0:x1]
    error, alpha = text_blend_error(region)
    ink = alpha > 0.02
    box = ink_box(ink)
    if box is None:
        return None, None
    check(error[ink].max() <= 8,
          f"pixels in {area} that are neither background nor text colour over it")
    seen = crop_to_ink(alpha, ink)
    best, best_score = None, 1.0
    for text in candidates:
        expected = assets.text_alpha(text, points)
        if expected.shape != seen.shape:
            continue
        score = np.abs(expected - seen).mean()
        if score < best_score:
            best, best_score = text, score
    bx0, by0, bx1, by1 = box
    return (best if best_score < 0.06 else None), (bx0 + x0, by0 + y0, bx1 + x0, by1 + y0)


def read_hud(image, column_x, candidates, assets, bottom=HUD_Y + 23):
    return read_text(image, (column_x, HUD_Y, column_x + COLUMN_W, bottom), SMALL_POINTS,
                     candidates, assets)


LEVEL_TEXTS = [f"LEVEL {n}" for n in range(1, 21)]
COUNTDOWN_TEXTS = [str(n) for n in range(0, 61)]


def read_countdown(image, assets):
    text, box = read_hud(image, RIGHT_COLUMN_X, COUNTDOWN_TEXTS, assets, bottom=LIVES_Y)
    return (int(text) if text is not None else None), box


# --- the board and the pieces

def board_cell(image, column, row):
    x, y = BOARD_LEFT + CELL * column, BOARD_TOP + CELL * row
    return image[y:y + CELL, x:x + CELL]


def board_of(image):
    return image[BOARD_TOP:BOARD_TOP + BOARD_PIXELS, BOARD_LEFT:BOARD_LEFT + BOARD_PIXELS]


def maze_picture(level_map, assets):
    """The board as the tiles alone paint it."""
    picture = np.zeros((BOARD_PIXELS, BOARD_PIXELS, 3), np.uint8)
    for r in range(BOARD_CELLS):
        for c in range(BOARD_CELLS):
            tile = "wall.png" if level_map[r][c] == "#" else "floor.png"
            picture[r * CELL:(r + 1) * CELL, c * CELL:(c + 1) * CELL] = assets.tile(tile)
    return picture


def packed(image):
    """One int per pixel, so that a pixel compares in one step."""
    image = image.astype(np.int32)
    return (image[..., 0] << 16) | (image[..., 1] << 8) | image[..., 2]


def _piece_positions():
    # Pieces are centred on a row or a column whenever they are drawn (they turn only
    # at cell centres and discuses are thrown from one), and every piece moves by an
    # even number of pixels from a cell centre: so only those top-left corners occur.
    along = np.arange(0, BOARD_PIXELS - CELL + 1, 2)
    lines = np.arange(0, BOARD_PIXELS, CELL)
    xs = np.concatenate([np.tile(along, len(lines)), np.repeat(lines, len(along))])
    ys = np.concatenate([np.repeat(lines, len(along)), np.tile(along, len(lines))])
    unique = np.unique(np.stack([xs, ys], axis=1), axis=0)
    return unique[:, 0], unique[:, 1]


PIECE_XS, PIECE_YS = _piece_positions()


def find_sprite(board, sprite, assets, least=1.0, hidden=None):
    """Top-left board positions where at least `least` of the sprite's opaque pixels show.

    Pixels marked in `hidden` (something is drawn over the board there) count as
    matching, but a place must show at least one opaque pixel outside them.
    """
    pixels = board if board.ndim == 2 else packed(board)
    wanted = packed(assets.tile(sprite))
    oy, ox = np.nonzero(assets.opaque(sprite))
    values = wanted[oy, ox]
    if hidden is None:
        hidden = np.zeros(board.shape[:2], bool)
    # A few spread-out pixels first, then every opaque pixel of the survivors.
    probe = np.linspace(0, len(oy) - 1, 16).astype(int)
    xs, ys = PIECE_XS, PIECE_YS
    py, px = ys[:, None] + oy[probe], xs[:, None] + ox[probe]
    hits = ((pixels[py, px] == values[probe]) | hidden[py, px]).sum(axis=1)
    keep = hits >= (len(probe) if least == 1.0 else max(1, int(len(probe) * least) - 6))
    xs, ys = xs[keep], ys[keep]
    if len(xs) == 0:
        return []
    py, px = ys[:, None] + oy, xs[:, None] + ox
    visible = ~hidden[py, px]
    shown = visible.sum(axis=1)
    hits = ((pixels[py, px] == values) & visible).sum(axis=1)
    keep = (hits >= least * shown) & (shown >= len(oy) // 4)
    return sorted(zip(xs[keep].tolist(), ys[keep].tolist()))


def find_pieces(image, assets, hidden=None):
    board = packed(board_of(image))
    if hidden is not None:
        hidden = hidden[BOARD_TOP:BOARD_TOP + BOARD_PIXELS, BOARD_LEFT:BOARD_LEFT + BOARD_PIXELS]
    # Pieces drawn later may cover part of earlier ones: the ball a robot that has just
    # walked into it (the ball is lost in the next frame), the ball or another discus a
    # discus crossing its way. No sprite matches itself moved by a step, so a partial
    # match cannot be taken for a piece one step off. Where part of the board is
    # hidden, what shows of a discus must match in full.
    crossing = 0.5 if hidden is None else 1.0
    return {
        "robot.png": find_sprite(board, "robot.png", assets, 0.8, hidden),
        "discus-h.png": find_sprite(board, "discus-h.png", assets, crossing, hidden),
        "discus-v.png": find_sprite(board, "discus-v.png", assets, crossing, hidden),
        "ball.png": find_sprite(board, "ball.png", assets, 1.0, hidden),
    }


def expected_board(level_map, pieces, assets):
    """The maze with the pieces drawn in the game's order: robots, discuses, ball."""
    picture = maze_picture(level_map, assets)
    for sprite in ("robot.png", "discus-h.png", "discus-v.png", "ball.png"):
        for x, y in pieces[sprite]:
            area = picture[y:y + CELL, x:x + CELL]
            area[:] = assets.over(sprite, area.copy())
    return picture


def board_differences(image, level_map, assets, hidden=None):
    """(pieces found, mask of board pixels unlike the maze with those pieces on it).

    Pixels marked in `hidden` (screen coordinates) are left out of the comparison.
    """
    pieces = find_pieces(image, assets, hidden)
    expected = expected_board(level_map, pieces, assets)
    differ = np.any(board_of(image) != expected, axis=2)
    if hidden is not None:
        differ &= ~board_of(hidden[:, :, None])[:, :, 0]
    return pieces, differ


def marked(image, mask):
    """The picture with the pixels of a board mask painted magenta, for the artifacts."""
    picture = image.copy()
    board = board_of(picture)
    board[mask] = (255, 0, 255)
    return picture


def pieces_on_floor(pieces, level_map):
    """Whether every piece found covers floor cells only."""
    for spots in pieces.values():
        for x, y in spots:
            for cx in {x // CELL, (x + CELL - 1) // CELL}:
                for cy in {y // CELL, (y + CELL - 1) // CELL}:
                    if level_map[cy][cx] == "#":
                        return False
    return True


def ball_centre(image, assets):
    """The ball's centre in board pixels, or None when it is not on the board."""
    spots = find_sprite(board_of(image), "ball.png", assets)
    if len(spots) != 1:
        return None
    x, y = spots[0]
    return x + 12, y + 12


# --- the lives panel

def lives_slot(image, k):
    x, y = LIVES_X + CELL * (k % 3), LIVES_Y + CELL * (k // 3)
    return image[y:y + CELL, x:x + CELL]


def lives_slot_kind(image, k, assets):
    slot = lives_slot(image, k)
    if np.array_equal(slot, assets.over("ball.png", "floor.png")):
        return "ball"
    if np.array_equal(slot, assets.over("robot.png", "floor.png")):
        return "robot"
    if np.all(is_colour(slot, BACKGROUND)):
        return "empty"
    return None


def lives_panel(image, assets, slots=12):
    return [lives_slot_kind(image, k, assets) for k in range(slots)]
