"""The built game under a private Xvfb: the X server (with openbox when a test wants a
window manager), keys through xdotool, grabs of the X screen, and the game itself in a
scratch copy of data/ with its sound going to SDL's disk driver. Game is the harness's
driver (harness/driver.py) for it; scenario.py owns what these start.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import time

import numpy as np
from Xlib import X, display as xdisplay, error as xerror

from harness.driver import Driver
from harness.screen import Failure, check

from .processes import spawn, stop_process


# ---------------------------------------------------------------------------------
# The X server, keys and grabs.


class Display:
    """An X display: keys through xdotool, grabs of its screen. XServer starts one of its
    own; the package's autopkgtest is given one by xvfb-run, X authority and all."""

    def __init__(self, name):
        self.display = name
        self.reader = ScreenReader(name)

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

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

    def close(self):
        self.reader.close()


class OnDisplay(Driver):
    """A driver of a game shown on the X display self.x: its keys go there."""

    def keydown(self, name):
        self.x.keydown(name)

    def keyup(self, name):
        self.x.keyup(name)

    def tap(self, name):
        self.x.key(name)


class XServer(Display):
    """An Xvfb of a scenario's own (scenario.py), ended with it."""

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
        Display.__init__(self, f":{int(number.strip())}")
        scenario.log(f"Xvfb {width}x{height}x24 on display {self.display}")
        scenario.at_exit(self.close)
        if window_manager:
            self.start_openbox()

    def env(self):
        """The display alone: no SDL setting or X authority of whoever runs the tests."""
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


class Game(OnDisplay):
    def __init__(self, scenario, x, label, omit, rename, env_extra=None):
        self.scenario, self.x, self.label = scenario, x, label
        self.assets = scenario.assets
        self.folder = self.shot_folder = os.path.join(scenario.scratch, label)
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
        env.update(env_extra or {})  # a test's own additions (a preloaded pad)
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

    # --- the driver's side (driver.py)

    def grab(self, label=None):
        image = self.x.grab()
        if label:
            self.keep(label, image)
        return image

    def press(self, name):
        self.tap(name)  # xdotool's own press, as the scenarios have always pressed

    def keep(self, label, image):
        self.scenario.keep(f"{self.label}-{label}", image)

    def log(self, message):
        self.scenario.log(message)

    def ended(self):
        return f"; stderr {self.stderr_lines()}"
