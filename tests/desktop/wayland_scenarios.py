"""The desktop scenarios of other compositors and drivers: SDL's native Wayland driver
(wayland) and GNOME's compositor in sway's place (mutter)."""

import os
import signal
import time

import numpy as np

from drivers import installed, session
from harness import screen
from harness.screen import Failure, check
from checks import log, check_environment


def scenario_wayland(run):
    wayland = {"SDL_VIDEODRIVER": "wayland"}
    with run.desktop() as desk:
        probe = desk.spawn("probe", [run.options.key_probe], env=wayland)
        deadline = time.monotonic() + 30
        # The seat has no keyboard until wtype makes one: focus comes with the keys.
        while "video driver" not in desk.log_text("probe"):
            check(probe.poll() is None and time.monotonic() < deadline,
                  f"the SDL2 probe did not start: {desk.log_text('probe')!r}")
            time.sleep(0.1)
        time.sleep(1)
        # One wtype for all: each wtype is a new virtual keyboard, which sway focuses
        # anew, and a key sent right after that can go missing (seen with F2 and Left).
        hold = str(int(session.HOLD * 1000))
        sequence = ["-s", "500"]
        for key in ("Return", "F2", "Escape", "Left"):
            sequence += ["-P", key, "-s", hold, "-p", key, "-s", "300"]
        desk.run(["wtype", *sequence])
        time.sleep(1)
        lines = desk.log_text("probe").splitlines()
        keys = [" ".join(line.split()[1:3]) for line in lines if "key" in line]
        expected = [f"{kind} {key}" for key in ("Return", "F2", "Escape", "Left")
                    for kind in ("keydown", "keyup")]
        check(keys == expected, f"the SDL2 probe on Wayland got {keys}, expected {expected}")
        check(lines[0] == "video driver wayland", f"the probe says {lines[0]!r}")
        desk.stop("probe")
        log("SDL2 on Wayland: wtype's keys, held, each arrive once down and once up")

        # The game itself: its keys, SIGTERM, and the compositor going away.
        game = run.launch(desk, env=wayland)
        where = wayland_wait(run, game, desk, "title")
        log(f"the game on Wayland: title shown {where}")
        # Its picture where it shows (a window that came up in the corner can go full
        # screen after its first pictures), each key from one wtype.
        game.grab = lambda: where_it_shows(desk, run.assets)
        game.press = game.tap = lambda key: wtype_key(desk, key)
        game.press("Return")
        game.wait_board(60)
        game.screenshot()
        game.finish()
        log("the game on Wayland: Return, F2, Escape twice (each from one wtype, held "
            f"{session.HOLD * 1000:.0f} ms): level, screenshot, title, status 0")
        game = run.launch(desk, env=wayland)
        wayland_wait(run, game, desk, "title")
        game.signal(signal.SIGTERM)
        status = game.wait_exit()
        check(status == 0, f"SIGTERM on Wayland: status {status}")
        log("the game on Wayland: SIGTERM ends it with status 0")
        game = run.launch(desk, env=wayland)
        wayland_wait(run, game, desk, "title")
        desk.stop("sway")
        status = game.wait_exit()
        check(status in (0, 1), f"the compositor gone: status {status}")
        log(f"the game on Wayland: with the compositor gone it ends, status {status}")


def where_it_shows(desk, assets):
    """The game's picture, full screen at 4:3 where it shows there (a board's corner or a
    message in it), else in its 640 x 480 window in the output's corner."""
    image = desk.grab()
    full = screen.game_picture(image)
    wall = np.array_equal(screen.board_cell(full, 0, 0), assets.tile("wall.png"))
    if wall or screen.big_message(full, assets) is not None:
        return full
    return image[:screen.SCREEN_H, :screen.SCREEN_W].copy()


def wtype_key(desk, key):
    """One key from one wtype: a new virtual keyboard each time, so a moment first for
    the compositor to give it the focus."""
    desk.run(["wtype", "-s", "500", "-P", key, "-s", str(int(session.HOLD * 1000)), "-p", key])


def wayland_wait(run, game, desk, what="title"):
    """The title on Wayland, where the game gets the whole output at 4:3 in
    some starts and a 640 x 480 window in its corner in others; says which. That is as far
    as SDL 2.26 goes on sway's own Wayland: its window comes up windowed in some starts
    whatever the game asks (the man page says so). The game as players start it runs
    through XWayland, where desktop.starts wants every start full screen."""
    def shows(picture):
        return screen.big_message(picture, run.assets) == "QUANDRIX"

    deadline = time.monotonic() + 60
    while True:
        image = desk.grab()
        if shows(screen.game_picture(image)):
            return "full screen at 4:3"
        if shows(image[:screen.SCREEN_H, :screen.SCREEN_W].copy()):
            return "in a 640 x 480 window in the corner, not full screen"
        if not game.alive() or time.monotonic() > deadline:
            game.keep(f"wayland-{what}", image)
        check(game.alive(), f"the game ended on Wayland: status {game.status}")
        check(time.monotonic() < deadline, f"no {what} on Wayland within 60 s")
        time.sleep(0.2)


def scenario_mutter(run):
    """GNOME's compositor instead of sway: the game's window read through XWayland (mutter
    has no output grab for a headless test), keys held and tapped."""
    with run.desktop(compositor="mutter") as desk:
        game = run.launch(desk)
        check_environment(game)
        deadline = time.monotonic() + 60
        try:
            while True:
                try:
                    game.reader = game.reader or installed.WindowReader(
                        desk, run.options.window_grab)
                    if screen.big_message(game.reader.grab(), run.assets) == "QUANDRIX":
                        break
                except Failure:
                    game.reader = None  # no window yet
                check(game.alive() and time.monotonic() < deadline,
                      f"no title under mutter within 60 s: {game.output()!r}")
                time.sleep(0.3)
            game.hold("Return")
            game.wait_board(30)
            path, _ = game.screenshot(game.hold)
            game.leave_level(game.tap)
            game.tap("Return")
            game.wait_board(30)
            second, _ = game.screenshot(game.tap)
            game.finish(game.hold)
        finally:
            if game.reader:
                game.reader.close()
        log(f"mutter: title, Return, F2 ({os.path.basename(path)}, held; "
            f"{os.path.basename(second)}, tapped), Escape twice: status 0")
