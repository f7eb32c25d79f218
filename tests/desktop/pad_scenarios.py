"""The installed game with a gamepad (gamepad): the virtual pad preloaded through the
launcher (tests/common/virtual_pad.cpp), which sets sdl12-compat's game-controller
mapping itself; the same presses as the e2e's, on the desktop's window."""

import os
import signal
import time

from harness import screen
from harness.pad import (FRAME_SHOT, FRAME_SOURCES, Pad, arrow_at_env, ball_in_shot,
                         check_same_frames, drift_in_dead_zone, pull_out_holding,
                         steer_at_crossing, ways_to_steer)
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


# Around the frame in which level 1's ball decides its first crossing (harness/pad.py).
DESKTOP_FRAMES = range(82, 86)


def same_frames(run, desk):
    """The installed game started for each source and frame of DESKTOP_FRAMES: Right given
    at that frame leaves the ball at the same place by the d-pad as by the keyboard."""
    places = {}
    for frame in DESKTOP_FRAMES:
        for source in FRAME_SOURCES:
            for _ in range(3):  # a robot may meet the ball before the picture
                folder = os.path.join(desk.home, f"frames-{source}-{frame}")
                os.makedirs(folder, exist_ok=True)
                os.chown(folder, desk.uid, desk.gid)
                for name in os.listdir(folder):
                    os.remove(os.path.join(folder, name))
                pad = Pad(run.options.pad_library, folder, launcher=True,
                          owner=(desk.uid, desk.gid))
                shot = os.path.join(folder, "shot.bmp")
                game = run.launch(desk, env=arrow_at_env(pad, source, frame, shot))
                try:
                    game.wait_message("QUANDRIX", 60)
                    desk.hold("Return")
                    deadline = time.monotonic() + 20
                    while not os.path.exists(shot):
                        check(game.alive() and time.monotonic() < deadline,
                              f"{source} at frame {frame}: no picture of frame {FRAME_SHOT}"
                              f"{game.ended()}")
                        time.sleep(0.05)
                    game.signal(signal.SIGTERM)
                    check(game.wait_exit() == 0, f"{source} at frame {frame}: status "
                                                 f"{game.status} after SIGTERM")
                    places[source, frame] = ball_in_shot(shot, run.assets)
                    break
                except BallLost:
                    log(f"{source} at frame {frame}: the ball was lost; again")
                finally:
                    game.stop()
                    pad.close()
            else:
                raise Failure(f"{source} at frame {frame}: the ball lost in every try")
    check_same_frames(places, DESKTOP_FRAMES, log)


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
        same_frames(run, desk)
