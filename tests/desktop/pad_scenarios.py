"""The installed game with a gamepad (gamepad): the virtual pad preloaded through the
launcher (tests/common/virtual_pad.cpp), which sets sdl12-compat's game-controller
mapping itself; the same presses as the e2e's, on the desktop's window."""

import time

from harness import screen
from harness.pad import (Pad, drift_in_dead_zone, pull_out_holding, steer_at_crossing,
                         ways_to_steer)
from harness.screen import Failure, big_message, board_up, check
from harness.steering import BallLost, recover_level
from checks import Screen, check_environment, log


def pause_and_resume(view, pad, assets):
    """Start shows PAUSED over the level, Start again takes it away."""
    for _ in range(3):
        try:
            view.wait_board()
            pad.press("space")
            view.wait_for("PAUSED", lambda im: big_message(im, assets) == "PAUSED", timeout=5)
            time.sleep(1)
            check(big_message(view.grab(), assets) == "PAUSED", "PAUSED went by itself")
            pad.press("space")
            after = view.wait_for("the level again", lambda im: big_message(im, assets) is None,
                                  timeout=5)
            check(board_up(after, assets), "no level after the pause")
            return
        except Failure:
            if big_message(view.grab(), assets) in ("PAUSED", None):
                raise
            recover_level(view)  # the ball was lost before Start: the level again
    raise Failure("the ball was lost in every try of the pause")


def scenario_gamepad(run):
    assets = run.assets
    level_map = assets.maps()[0]
    with run.desktop() as desk:
        pad = Pad(run.options.pad_library, desk.home, launcher=True, owner=(desk.uid, desk.gid))
        try:
            game = run.launch_full_screen(desk, env=pad.env)
            pad.alive = game.alive
            check_environment(game)
            view = Screen(run, game, desk)
            try:
                view.wait_message("QUANDRIX", 60)
                pad.press("Return")  # A
                view.wait_board()
                check(screen.read_hud(view.grab(), screen.LEFT_COLUMN_X, screen.LEVEL_TEXTS,
                                      assets)[0] == "LEVEL 1", "A did not start level 1")
                log("A on the title started level 1")
                pause_and_resume(view, pad, assets)
                log("Start showed PAUSED; Start again went on")
                name, shot = view.screenshot(pad.press)  # Y
                check(board_up(shot, assets), f"{name} is no picture of the level")
                log(f"Y wrote {name}")
                for name, press, release in ways_to_steer(view, pad):
                    steer_at_crossing(view, level_map, name, press, release)
                drift_in_dead_zone(view, pad, level_map)
                pull_out_holding(view, pad, level_map)
                time.sleep(1.0)
                view.leave_level(pad.press)  # Back
                log("plugged in again in the level: Back a second later gave it up")
                pad.unplug()
                time.sleep(0.5)
                pad.plug()
                time.sleep(1.0)
                pad.press("Return")
                view.wait_board(timeout=5)
                log("plugged in again on the title: A a second later started the level")
                view.finish(pad.press)
            except BallLost:
                raise Failure("the ball was lost where the test could not go on")
            finally:
                view.close()
            check(game.output() == "", f"the game wrote {game.output()!r}")
            log("Back on the title: status 0, nothing written")
        finally:
            pad.close()
