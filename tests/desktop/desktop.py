#!/usr/bin/python3
"""The installed game on a desktop: sway with XWayland and PipeWire (drivers/session.py), the
game started from its desktop entry with `gio launch` and no SDL variable set, played
with keys held as a person holds them (session.HOLD) and with xdotool's quick taps.

Scenarios (one CTest each, label "desktop"; in play_scenarios.py, time_scenarios.py and
wayland_scenarios.py, with what they share in checks.py):
  play      title, Return, arrows steer, F2 into ~/.local/share/quandrix, Escape twice;
            the picture sharp at 4:3 on a 1920 x 1080 output; the music in the sink's
            monitor; the game's mixer calls (mixer_log.cpp) one per event seen, each
            heard once by its own effect within the latency bound (effects.py); the SDL
            audio driver recorded; the same keys as quick taps
  scale2    the picture at an output scale of 2
  leave     another window on another workspace mid-level, the sound server killed and
            started again mid-level: the game keeps time, answers keys, ends with 0
  no_sound  no sound server and no sound card: the mixer's one line and status 1
  wayland   SDL's native Wayland driver: a plain SDL2 program gets the keys; the game
            takes its keys and ends on SIGTERM and when the compositor goes
  mutter    GNOME's compositor, headless, in sway's place: keys held and tapped
  starts    30 starts in a row, each one's title full screen at 4:3 and sharp
  minute    a minute of level play: the game's thread never silent for a second
            (frame_count.so tells level frames from message screens)
  hidden    another workspace shown for 5 s mid-level, five times: the countdown moves
            on by the time away, within 0.1 s; the thread is never silent for a second
  gamepad   a pad (--pad-library, virtual_pad.so) through the launcher: A, Start, Y, the
            d-pad, the stick and taps at a crossing as the keyboard's arrows, the stick
            short of half way, pulled out holding an arrow, plugged in again in a level
            and on the title, Back; the d-pad's Right and the keyboard's given at the
            same frames of level 1 (pad_scenarios.py)

usage: desktop.py (--deb DEB | --unpacked DEB) --source DIR --artifacts DIR
                  [--key-probe BIN] [--window-grab BIN] [--preload frame_count.so]
                  [--pad-library virtual_pad.so] SCENARIO
--deb installs the package with apt-get (as packaging/check does) and purges it after;
--unpacked unpacks it into a scratch folder instead (for trying changed packages, and
beside other checks that want the system's package to themselves). Needs root; without
it, or with a quandrix package already installed, it says why and exits 77 (skipped).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from harness import runner  # noqa: E402

# Each alone (it installs the package system-wide), skipped (77) where no desktop can be
# made (not root, a tool missing, the package already installed by someone else);
# ./test's summary lists each such skip and fails under CI. Measured at a load average
# of 13 to 17: play 75 to 95 s, leave 40, scale2 15 to 30 (and some 15 more since it
# times the countdown, harness/common.py), wayland 20 to 40, no_sound 5, mutter 16; at a
# load average of 4 to 6: starts 100 to 125, minute 70 to 85, hidden 100 to 200. The
# bounds are about four times that, plus the two minutes the test may wait for the
# package system's lock.
SCENARIOS = runner.table("desktop.", "desktop", {
    "play": ("play_scenarios.scenario_play", 450),
    "leave": ("time_scenarios.scenario_leave", 390),
    "scale2": ("play_scenarios.scenario_scale2", 240),
    "wayland": ("wayland_scenarios.scenario_wayland", 240),
    "no_sound": ("play_scenarios.scenario_no_sound", 180),
    "mutter": ("wayland_scenarios.scenario_mutter", 180),
    "starts": ("time_scenarios.scenario_starts", 540),
    "minute": ("time_scenarios.scenario_minute", 370),
    "hidden": ("time_scenarios.scenario_hidden", 690),
    # A pad through the launcher (--pad-library): 43 s.
    "gamepad": ("pad_scenarios.scenario_gamepad", 390),
}, ("RUN_SERIAL", "SKIP_RETURN_CODE 77"))
if __name__ == "__main__":
    runner.answer_list(SCENARIOS)  # before the imports of the scenarios themselves

import numpy as np  # noqa: E402

from drivers import installed, package, session  # noqa: E402
from harness import screen  # noqa: E402
from harness.screen import Failure, check  # noqa: E402
from checks import SMALL_FOR, log  # noqa: E402


class Run:
    def __init__(self, options, root):
        self.options, self.root = options, root
        self.assets = screen.Assets(os.path.join(options.source, "data"), options.source)
        self.artifacts = options.artifacts

    def desktop(self, **kwargs):
        return session.Desktop(log, keep=os.path.join(self.artifacts, "logs"), **kwargs)

    def launch(self, desk, env=None):
        installed.use_root(desk, self.root)
        return installed.Game(desk, self.root, log, env=env, artifacts=self.artifacts,
                              assets=self.assets)

    def launch_full_screen(self, desk, env=None):
        """The game, its picture filling the output at 4:3, full height and centred.

        Under XWayland the compositor's full-screen size can reach the game after its first
        pictures (the window is mapped, hidden and mapped again at start-up); the game then
        shows its screen again when the display asks, so a first picture in a corner may
        last a moment, never more than SMALL_FOR."""
        game = self.launch(desk, env)
        height, width = desk.height, desk.width
        shown = height * 4 // 3
        full = ((width - shown) // 2, 0, (width + shown) // 2 - 1, height - 1)
        deadline = time.monotonic() + 60
        text_since = None
        while True:
            image = desk.grab()
            lit = np.argwhere(screen.is_colour(image, screen.BACKGROUND))
            box = None
            if len(lit):
                (y0, x0), (y1, x1) = lit.min(axis=0), lit.max(axis=0)
                box = (int(x0), int(y0), int(x1), int(y1))
            if box == full:
                game.small_for = time.monotonic() - text_since if text_since else 0.0
                return game
            if box is not None and screen.is_colour(image, screen.TEXT_COLOUR).any():
                text_since = text_since or time.monotonic()
                if time.monotonic() - text_since > SMALL_FOR:
                    game.keep("not-full-screen", image)
                    raise Failure(f"the title stayed at {box} of the output for {SMALL_FOR} s, "
                                  f"not at {full}")
            check(game.alive(), f"the game ended before its picture showed: {game.output()!r}")
            check(time.monotonic() < deadline, "no picture of the game within 60 s")
            time.sleep(0.1)

    def title(self, game, timeout=60):
        return game.wait_message("QUANDRIX", timeout)

    def level(self, game, timeout=30):
        return game.wait_board(timeout)


def arguments(parser):
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--deb")
    where.add_argument("--unpacked")
    parser.add_argument("--source", required=True)
    parser.add_argument("--key-probe")
    parser.add_argument("--window-grab")
    parser.add_argument("--preload", help="frame_count.so")
    parser.add_argument("--pad-library", help="virtual_pad.so (gamepad)")


def with_package(scenario):
    """The scenario on the package installed (--deb, purged after) or unpacked."""
    def run(options):
        reason = session.usable()
        deb = options.deb or options.unpacked
        if reason is None and not os.path.exists(deb):
            reason = f"no package at {deb} (packaging/check --keep-deb makes it)"
        if reason is None and options.deb and package.status() != "not-installed":
            reason = "a quandrix package is already installed, and this test does not touch it"
        if reason:
            raise runner.Skip(reason)
        options.source = os.path.abspath(options.source)
        scratch = tempfile.mkdtemp(prefix="quandrix-desktop-pkg-")
        os.chmod(scratch, 0o755)
        try:
            root = install(options, scratch)
            scenario(Run(options, root))
        except (session.SessionError, subprocess.SubprocessError) as error:
            raise Failure(f"{error} (the session's logs are in {options.artifacts})")
        finally:
            if options.deb:
                package.purge()
            shutil.rmtree(scratch, ignore_errors=True)
    return run


def install(options, scratch):
    """The package's root: / once installed, or the folder it was unpacked in; the helper
    programs copied where the session's user can reach them."""
    if options.deb:
        package.install(options.deb)
        root = "/"
    else:
        root = installed.unpack(os.path.abspath(options.unpacked), os.path.join(scratch, "root"))
    for name in ("key_probe", "window_grab", "preload", "pad_library"):
        if getattr(options, name):
            copy = os.path.join(scratch, name)
            shutil.copy(getattr(options, name), copy)
            os.chmod(copy, 0o755)
            setattr(options, name, copy)
    return root


def main():
    return runner.main(__doc__.split("\n\n")[0], SCENARIOS, globals(), arguments,
                       wrap=with_package)


if __name__ == "__main__":
    sys.exit(main())
