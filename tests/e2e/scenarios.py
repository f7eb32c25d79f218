#!/usr/bin/python3
"""End-to-end scenarios: the built game as a player meets it.

Usage: scenarios.py --game BIN --data DIR --source DIR --artifacts DIR SCENARIO
Each scenario is its own CTest; `--list` lists them, as CMake reads them.
"""

import argparse
import math
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import runner  # noqa: E402  (tests/harness, the shared driving of the game)

# The scenarios: one CTest each (e2e_NAME), its time bound about five times what it takes.
# Measured: countdown 65 s, level1 (which also times the countdown, harness/common.py) 20,
# missing assets 18, pause 15, quit 12, the others 7 to 10.
SCENARIOS = runner.table("e2e_", "e2e", {
    "title": ("scenario_title", 40),
    "level1": ("scenario_level1", 35),
    "steering": ("scenario_steering", 50),
    "pause": ("scenario_pause", 60),
    "escape": ("scenario_escape", 40),
    "quit": ("scenario_quit", 60),
    # Some 50 s of countdown over four or five lives, each lost 10 to 14 s in; its rate
    # is timed against the wall clock, so nothing else of the suite runs beside it.
    "countdown": ("scenario_countdown", 200, "RUN_SERIAL"),
    "sound": ("scenario_sound", 45),
    "missing_assets": ("scenario_missing_assets", 80),
    "large_screen": ("scenario_large_screen", 45),
    # With the virtual pad (--pad-library): 19 to 30 s, 5 s, 19 s.
    "gamepad": ("scenario_gamepad", 200),
    "gamepad_start": ("scenario_gamepad_start", 80),
    "gamepad_frames": ("scenario_gamepad_frames", 120),
})
if __name__ == "__main__":
    runner.answer_list(SCENARIOS)  # before the imports of the scenarios themselves

import numpy as np  # noqa: E402

from harness import countdown  # noqa: E402
from harness.common import check_common_behaviour  # noqa: E402
from harness.screen import (  # noqa: E402
    ARROW_KEYS, ASSETS, BACKGROUND, BIG_POINTS, BOARD_LEFT, BOARD_PIXELS, BOARD_TOP, CELL,
    COLUMN_W, DIRECTION_NAMES, FONT, LEFT_COLUMN_X, LEVEL_TEXTS, LIVES_X, LIVES_Y, MUSIC,
    RIGHT_COLUMN_X, SCREEN_H, SCREEN_W, SPRITES, TEXT_COLOUR, Failure, ball_centre, big_message,
    big_message_box, check, check_board, find_pieces, ink_box, is_colour, lives_panel,
    read_countdown, read_hud, read_text)
from harness.pad import (  # noqa: E402
    FRAME_SHOT, FRAME_SOURCES, FRAME_WINDOW, Pad, arrow_at_env, ball_in_shot, check_same_frames,
    drift_in_dead_zone, pull_out_holding, steer_at_crossing, ways_to_steer)
from harness.steering import BallLost, recover_level, turn_at_crossing  # noqa: E402
from drivers.scenario import Scenario  # noqa: E402

LEVEL_1_ROBOTS = 3  # the "$" marks of map 1


# ---------------------------------------------------------------------------------
# Checks of whole pictures, shared by several scenarios.

def check_title_picture(image, assets, what="title screen"):
    """"QUANDRIX" alone, centred, in the text colour on the background colour."""
    text, box = read_text(image, (0, 0, SCREEN_W, SCREEN_H), BIG_POINTS, ["QUANDRIX"], assets)
    check(box is not None, f"{what}: no text at all")
    check(text == "QUANDRIX", f"{what}: the text at {box} does not read QUANDRIX")
    x0, y0, x1, y1 = box
    inside = np.zeros(image.shape[:2], bool)
    inside[y0:y1 + 1, x0:x1 + 1] = True
    stray = ~is_colour(image, BACKGROUND) & ~inside
    check(not stray.any(), f"{what}: {stray.sum()} pixels off the background colour outside the "
                           f"text, first at {ink_box(stray)}")
    check(is_colour(image, TEXT_COLOUR).sum() > 300, f"{what}: hardly any pixel in the text colour")
    check(near(box, assets.centred_box("QUANDRIX", BIG_POINTS)),
          f"{what}: text ink at {box}, a line centred on the screen puts it at "
          f"{assets.centred_box('QUANDRIX', BIG_POINTS)}")


def near(box, expected, slack=1):
    return all(abs(a - b) <= slack for a, b in zip(box, expected))


def expected_panel(lives, slots=12):
    filled = ["ball"] * lives + ["robot"] * max(0, 9 - lives)
    return (filled + ["empty"] * slots)[:slots]


def check_level_picture(image, assets, level, lives, level_map, what):
    """A level's picture: the maze with its pieces, both read-outs, the lives panel and
    nothing but background elsewhere. Returns the countdown shown."""
    pieces = check_board(image, assets, level_map, what)
    check(len(pieces["ball.png"]) == 1, f"{what}: {len(pieces['ball.png'])} balls on the board")

    text, left_box = read_hud(image, LEFT_COLUMN_X, LEVEL_TEXTS, assets)
    check(text == f"LEVEL {level}", f"{what}: left read-out reads {text!r}, not 'LEVEL {level}'")
    expected = assets.column_box(text, LEFT_COLUMN_X)
    check(near(left_box, expected),
          f"{what}: '{text}' ink at {left_box}, centred in the left column it is at {expected}")

    seconds, right_box = read_countdown(image, assets)
    check(seconds is not None, f"{what}: no countdown number in the right column")
    expected = assets.column_box(str(seconds), RIGHT_COLUMN_X)
    check(near(right_box, expected),
          f"{what}: countdown ink at {right_box}, centred in the right column it is at {expected}")

    panel = lives_panel(image, assets)
    check(panel == expected_panel(lives),
          f"{what}: lives panel shows {panel}, expected {expected_panel(lives)}")

    # Nothing else anywhere: the rest of the screen is background.
    allowed = np.zeros(image.shape[:2], bool)
    allowed[BOARD_TOP:BOARD_TOP + BOARD_PIXELS, BOARD_LEFT:BOARD_LEFT + BOARD_PIXELS] = True
    for x0, y0, x1, y1 in (left_box, right_box):
        allowed[y0:y1 + 1, x0:x1 + 1] = True
    rows = math.ceil(max(lives, 9) / 3)
    allowed[LIVES_Y:LIVES_Y + CELL * rows, LIVES_X:LIVES_X + 3 * CELL] = True
    stray = ~allowed & ~is_colour(image, BACKGROUND)
    check(not stray.any(), f"{what}: {stray.sum()} pixels outside the board, read-outs and panel "
                           f"are not background, first at {ink_box(stray)}")
    return seconds


def enter_level(game):
    """From the title, Return into a level; returns its first picture."""
    game.wait_message("QUANDRIX")
    game.press("Return")
    return game.wait_board()


def message_centred(image, text, assets):
    """The fully covered pixels of a big message lie where a centred line puts them."""
    box = big_message_box(image)
    expected = assets.centred_box(text, BIG_POINTS, "solid")
    check(box is not None and near(box, expected),
          f"{text}: letters at {box}, a line centred on the screen puts them at {expected}")
    return box


# ---------------------------------------------------------------------------------
# Scenarios.

def scenario_title(s):
    game = s.game(s.xserver())
    game.wait_message("QUANDRIX")
    # The title is pushed in one piece; two equal grabs in a row make sure of a still picture.
    previous = game.grab("title")
    while True:
        image = game.grab("title-again")
        if np.array_equal(image, previous):
            break
        previous = image
    check_title_picture(image, s.assets)
    s.log("title: QUANDRIX centred, text colour on background, nothing else on screen")
    game.check_clean_end(game.finish())


def scenario_level1(s):
    """What every platform does (harness/common.py), and level 1's picture tile for tile."""
    game = s.game(s.xserver())

    def in_level(name, shot, since_return):
        level_map = s.assets.maps()[0]
        seconds = check_level_picture(shot, s.assets, 1, 9, level_map, f"screenshot {name}")
        # The countdown starts at 60 with the level, after Return was pressed.
        check(60 - math.ceil(since_return) - 1 <= seconds <= 60,
              f"countdown shows {seconds}, {since_return:.1f} s after the level was asked for")
        robots = len(find_pieces(shot, s.assets)["robot.png"])
        check(1 <= robots <= LEVEL_1_ROBOTS,
              f"{robots} robots on level 1, which has {LEVEL_1_ROBOTS}")
        s.log(f"{name}: map 1 tile for tile, LEVEL 1, countdown {seconds}, nine balls, "
              f"{robots} robots")
        # A second shot gets a name of its own.
        second, _ = game.screenshot()
        check(second != name, f"second screenshot {second!r}, as the first")

    check_common_behaviour(game, in_level)
    game.check_clean_end(0)


def scenario_steering(s):
    x = s.xserver()
    game = s.game(x)
    level_map = s.assets.maps()[0]
    enter_level(game)
    notes, (arrow, cell, course) = turn_at_crossing(
        game, level_map, 60, lambda a: x.keydown(ARROW_KEYS[a]), lambda a: x.keyup(ARROW_KEYS[a]))
    s.log("; ".join(notes))
    s.log(f"the ball turned {DIRECTION_NAMES[arrow]} at cell {cell}, a crossing where "
          f"it rolls straight on ({DIRECTION_NAMES[course]}) when left alone")
    s.log(f"every grab showed the map with its pieces; discuses seen {game.discuses_seen} times")
    game.check_clean_end(game.finish())


def level_state(game, lives, what, predicate, timeout=20):
    """Waits for a state of a running level; a lost ball on the way (the failure screen,
    or a new try of the level with fewer balls) raises BallLost."""
    assets = game.scenario.assets

    def seen(image):
        message = big_message(image, assets)
        if message == "YOU FAIL IT!" or lives_panel(image, assets) not in (
                expected_panel(lives), [None] * 12):
            game.scenario.keep("ball-lost", image)
            raise BallLost()
        return predicate(image)

    return game.wait_for(what, seen, timeout)


def pause_and_resume(s, game, lives, press=None):
    x, assets = game.x, s.assets
    press = press or x.key
    level_map = assets.maps()[0]
    # Pause once a second has gone, so a countdown that restarted would show.
    level_state(game, lives, "countdown below 60",
                lambda im: (read_countdown(im, assets)[0] or 60) < 60)
    press("space")
    paused = level_state(game, lives, "PAUSED", lambda im: big_message(im, assets) == "PAUSED")
    paused_at = time.monotonic()
    x0, y0, x1, y1 = message_centred(paused, "PAUSED", assets)
    # Outside the word, the paused picture is still the game's: maze, pieces, read-outs.
    hidden = np.zeros(paused.shape[:2], bool)
    hidden[max(y0 - 4, 0):y1 + 5, max(x0 - 4, 0):x1 + 5] = True
    check_board(paused, assets, level_map, "paused picture outside the word", hidden)
    before, _ = read_countdown(paused, assets)
    check(before is not None, "paused picture: no countdown")

    time.sleep(5)
    still = game.grab("paused-later")
    changed = np.any(still != paused, axis=2)
    check(not changed.any(), f"the picture changed during the pause: {changed.sum()} pixels "
                             f"within {ink_box(changed)}")
    pause_length = time.monotonic() - paused_at

    resumed_at = time.monotonic()
    press("space")
    after = level_state(game, lives, "picture without PAUSED",
                        lambda im: big_message(im, assets) is None)
    if ball_centre(after, assets) is None:
        # Destroyed in the very frame grabbed: the failure screen follows.
        level_state(game, lives, "failure screen", lambda im: False, timeout=3)
    # The whole screen came back from the game's own copy: no trace of the word, every
    # board pixel a tile or a piece, the side columns as they were.
    check_level_picture(after, assets, 1, lives, level_map, "picture after the pause")
    check(np.array_equal(after[:, :COLUMN_W], paused[:, :COLUMN_W]), "left column changed")
    panel = np.s_[LIVES_Y:SCREEN_H, RIGHT_COLUMN_X:]
    check(np.array_equal(after[panel], paused[panel]), "lives panel changed")
    # The first frames after the resume may not have reached the screen yet: read the
    # countdown a little later, when the game has certainly written it again.
    time.sleep(0.3)
    later = game.grab("after-resume")
    since_resume = time.monotonic() - resumed_at
    if big_message(later, assets) == "YOU FAIL IT!":
        raise BallLost()
    now, _ = read_countdown(later, assets)
    check(now is not None, "no countdown after the pause")
    # Only the play after the resume may have cost seconds, never the pause.
    check(before - 1 - math.ceil(since_resume) <= now <= before,
          f"countdown {before} before a pause of {pause_length:.1f} s and {now} "
          f"{since_resume:.1f} s after it")
    s.log(f"paused {pause_length:.1f} s: picture still, countdown {before} -> {now}, "
          f"picture restored")


def scenario_pause(s):
    x = s.xserver()
    game = s.game(x)
    enter_level(game)
    lives = 9
    for _ in range(3):
        try:
            pause_and_resume(s, game, lives)
            break
        except BallLost:
            s.log("the ball was lost in the middle; the level again")
            lives -= 1
            recover_level(game)
    else:
        raise Failure("the ball was lost in every try")
    game.check_clean_end(game.finish())


def scenario_escape(s):
    x = s.xserver()
    game = s.game(x)
    assets = s.assets
    enter_level(game)
    title = game.leave_level()
    check_title_picture(title, assets, "title after Escape in a level")
    x.key("Return")
    board = game.wait_board()
    check_level_picture(board, assets, 1, 9, assets.maps()[0], "level after a return to the title")
    x.key("space")
    game.wait_message("PAUSED")
    x.key("Escape")
    title = game.wait_message("QUANDRIX")
    check_title_picture(title, assets, "title after Escape in the pause")
    s.log("Escape leaves a level and a pause for the title")
    game.check_clean_end(game.finish())


def scenario_quit(s):
    x = s.xserver()
    cases = [("on the title", False, False), ("in a level", True, False),
             ("in the pause", True, True)]
    problems = []
    for label, level, pause in cases:
        game = s.game(x)
        try:
            game.wait_message("QUANDRIX")
            if level:
                x.key("Return")
                game.wait_board()
            if pause:
                x.key("space")
                game.wait_message("PAUSED")
            game.quit_request()
            game.check_clean_end(game.wait_exit())
            s.log(f"quit request {label}: status 0, nothing written")
        except Failure as error:
            problems.append(f"{label}: {error}")
            if game.alive():
                game.process.kill()
                game.process.wait()
    check(not problems, "; ".join(problems))


def count_prime_factors(n):
    count, k = 0, 2
    while n > 1:
        while n % k == 0:
            n //= k
            count += 1
        k += 1
    return count


# Read-out changes timed for the countdown's rate, across successive lives and levels.
RATE_CHANGES = 50
GRAB_EVERY = 0.05  # s, from the start of one grab to the start of the next
RATE_TOLERANCE = 0.03


def scenario_countdown(s):
    x = s.xserver()
    game = s.game(x)
    assets = s.assets
    at = {"level": 1, "lives": 9}
    enter_level(game)

    def next_try(driver, message, image):
        """A result screen: centred, then Return into the level and lives it promised."""
        level, lives = at["level"], at["lives"]
        message_centred(image, message, assets)
        s.log(f"level {level} ended in {message}")
        if message == "YOU FAIL IT!":
            lives -= 1
            check(lives > 0, "the game ran out of lives before the countdown was timed")
        else:  # the ball may clear a level by itself; the next one is left alone too
            level += 1
            lives = min(45, lives + count_prime_factors(level) - 1)
        x.key("Return")
        board = game.wait_board()
        check_level_picture(board, assets, level, lives, assets.maps()[(level - 1) % 10],
                            f"level {level} after {message}")
        s.log(f"level {level}: its map, with {lives} balls in the panel")
        at.update(level=level, lives=lives)

    changes = countdown.watch(game, RATE_CHANGES, GRAB_EVERY, on_result=next_try)
    second, used = countdown.second(changes)
    s.log(f"countdown second: {second * 1000:.1f} ms of the clock, fitted over {used} "
          f"read-out changes in {len(countdown.runs(changes))} runs")
    check(abs(second - 1) <= RATE_TOLERANCE,
          f"a countdown second lasts {second * 1000:.1f} ms of the clock "
          f"({(second - 1) * 100:+.1f}%, more than {RATE_TOLERANCE * 100:.0f}% off), "
          f"fitted over {used} read-out changes")
    game.check_clean_end(game.finish())


def scenario_sound(s):
    game = s.game(s.xserver())
    game.wait_message("QUANDRIX")
    frames_wanted = 44100 * 2  # two seconds of output
    deadline = time.monotonic() + 30
    while len(game.audio()) < frames_wanted:
        check(game.alive(), "the game ended on the title")
        check(time.monotonic() < deadline, f"only {len(game.audio())} frames of sound in 30 s")
        time.sleep(0.1)
    samples = game.audio().astype(np.int32)
    peak = int(np.abs(samples).max())
    windows = len(samples) // 4410
    rms = np.sqrt((samples[:windows * 4410].astype(float) ** 2).reshape(windows, -1).mean(axis=1))
    loudest = float(rms.max())
    s.log(f"{len(samples)} stereo frames captured: peak {peak}, loudest 0.1 s at RMS {loudest:.0f}")
    check(peak >= 1000 and loudest >= 100,
          f"the music is silent: peak {peak}, loudest 0.1 s at RMS {loudest:.0f}")
    game.check_clean_end(game.finish())


def missing_asset_cases():
    def expected(name):
        if name in SPRITES:
            return rf"Error loading image {re.escape(name)}: \S.*"
        if name == FONT:
            return r"Font error: \S.*"
        if name == MUSIC:
            return r"Mixer error: \S.*"
        return rf"Mixer error loading {re.escape(name)}: \S.*"

    cases = [(f"{name} missing", [name], {}, expected(name)) for name in ASSETS]
    cases.append(("REPBEAT.IT present only as repbeat.it", [], {MUSIC: "repbeat.it"},
                  expected(MUSIC)))
    # With an asset and all that load after it gone, the message names that asset:
    # so each one is loaded before all the later ones.
    cases += [(f"{name} and all later assets missing", ASSETS[i:], {}, expected(name))
              for i, name in enumerate(ASSETS[:-1])]
    return cases


def scenario_missing_assets(s):
    x = s.xserver()
    problems = []
    cases = missing_asset_cases()
    # A start-up mostly waits on the display, so a few run side by side.
    batch = 4
    for first in range(0, len(cases), batch):
        started = [(case, s.game(x, omit=case[1], rename=case[2]))
                   for case in cases[first:first + batch]]
        for case, game in started:
            check_missing_asset_case(s, case, game, problems)
    check(not problems, "\n  ".join(["asset cases failed:"] + problems))


def check_missing_asset_case(s, case, game, problems):
    label, _, _, pattern = case
    try:
        status = game.wait_exit(20)
    except Failure as error:
        problems.append(f"{label}: {error}")
        return
    lines = game.stderr_lines()
    if status != 1:
        problems.append(f"{label}: status {status}, expected 1")
    if game.stdout():
        problems.append(f"{label}: wrote to standard output {game.stdout()!r}")
    if len(lines) != 1 or not re.fullmatch(pattern, lines[0]):
        problems.append(f"{label}: standard error {lines}, expected one line like /{pattern}/")
    else:
        s.log(f"{label}: status {status}, {lines[0]!r}")


def scenario_large_screen(s):
    width, height = 1024, 768
    x = s.xserver(width, height, window_manager=True)
    game = s.game(x)
    assets = s.assets

    def title_shown(image):
        solid = is_colour(image, TEXT_COLOUR)
        return is_colour(image, BACKGROUND).mean() > 0.9 and solid.sum() > 300

    image = game.wait_for("title on the large screen", title_shown)
    box = ink_box(is_colour(image, TEXT_COLOUR))
    centre_x, centre_y = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    check(abs(centre_x - (width - 1) / 2) <= 4,
          f"title text spans x {box[0]}..{box[2]} on a {width}-pixel screen: not centred")
    check(abs(centre_y - (height - 1) / 2) <= 0.05 * height,
          f"title text spans y {box[1]}..{box[3]} on a {height}-pixel screen: not centred")
    off = ~is_colour(image, BACKGROUND)
    off[box[1] - 4:box[3] + 5, box[0] - 4:box[2] + 5] = False
    check(off.mean() < 0.01, f"{off.sum()} pixels off the background outside the title text")
    s.log(f"title centred on {width}x{height}, text box {box}")

    x.key("Return")
    game.wait_for("level on the large screen", lambda im: is_colour(im, BACKGROUND).mean() < 0.5
                  and not is_colour(im, TEXT_COLOUR)[height // 3:2 * height // 3].any())
    name, shot = game.screenshot()
    check(shot.shape == (SCREEN_H, SCREEN_W, 3), f"screenshot is {shot.shape[1]}x{shot.shape[0]}")
    check_level_picture(shot, assets, 1, 9, assets.maps()[0], f"screenshot {name}")
    s.log(f"{name}: level 1 drawn in the game's own 640x480 picture")
    # Closing the window through the window manager is a quit request.
    x.key("alt+F4")
    game.check_clean_end(game.wait_exit())
    s.log("closed with the window manager's Alt+F4: status 0")


# ---------------------------------------------------------------------------------
# A gamepad: the preloaded virtual pad (tests/common/virtual_pad.cpp) through
# sdl12-compat's joystick calls, pressing the same keys as the page's pads.

def scenario_gamepad(s):
    check(s.pad_library, "gamepad needs --pad-library (the virtual pad)")
    x = s.xserver()
    assets = s.assets
    level_map = assets.maps()[0]
    os.mkdir(os.path.join(s.scratch, "pad1"))
    pad = Pad(s.pad_library, os.path.join(s.scratch, "pad1"))
    s.at_exit(pad.close)
    game = s.game(x, env=pad.env)
    pad.alive = game.alive
    game.wait_message("QUANDRIX")
    pad.press("Return")  # A
    check_level_picture(game.wait_board(), assets, 1, 9, level_map, "the level A started")
    s.log("A on the title started level 1")

    lives = 9
    for _ in range(3):
        try:
            pause_and_resume(s, game, lives, press=pad.press)  # Start
            break
        except BallLost:
            lives -= 1
            recover_level(game)
    else:
        raise Failure("the ball was lost in every try of the pause")
    name, _ = game.screenshot(press=pad.press)  # Y
    s.log(f"Y wrote {name}")

    for name, press, release in ways_to_steer(x, pad):
        steer_at_crossing(game, level_map, name, press, release)
    drift_in_dead_zone(game, pad, level_map)
    game.leave_level(press=pad.press)  # Back
    s.log("Back gave up the level: the title")
    game.check_clean_end(game.finish(press=pad.press))

    # Plugged in on the title and in a level, pulled out in a level.
    os.mkdir(os.path.join(s.scratch, "pad2"))
    pad = Pad(s.pad_library, os.path.join(s.scratch, "pad2"), plugged=False)
    s.at_exit(pad.close)
    game = s.game(x, env=pad.env)
    pad.alive = game.alive
    game.wait_message("QUANDRIX")
    time.sleep(0.5)  # the game's joysticks are up on its title
    pad.plug()
    time.sleep(1.0)
    pad.press("Return")
    game.wait_board(timeout=3)
    s.log("a pad plugged in on the title: A a second later started the level")
    pull_out_holding(game, pad, level_map)
    time.sleep(1.0)
    game.leave_level(press=pad.press)
    s.log("plugged in again in the level: Back a second later gave it up")
    game.check_clean_end(game.finish(press=pad.press))


def scenario_gamepad_start(s):
    """A pad changes nothing of the start-up: each asset missing still ends it with its
    one line, and a joystick subsystem that cannot start leaves the keyboard's game."""
    check(s.pad_library, "gamepad_start needs --pad-library (the virtual pad)")
    x = s.xserver()
    problems = []
    # One case of each kind of fatal error: a sprite, the font, the music, an effect.
    cases = [case for case in missing_asset_cases() if case[0] in (
        f"{SPRITES[0]} missing", f"{FONT} missing", f"{MUSIC} missing", "ball.wav missing")]
    check(len(cases) == 4, f"the missing-asset cases changed: {[c[0] for c in cases]}")
    for number, case in enumerate(cases):
        folder = os.path.join(s.scratch, f"pad-missing{number}")
        os.mkdir(folder)
        pad = Pad(s.pad_library, folder)
        game = s.game(x, omit=case[1], rename=case[2], env=pad.env)
        check_missing_asset_case(s, case, game, problems)
    check(not problems, "\n  ".join(["with a pad plugged in:"] + problems))

    os.mkdir(os.path.join(s.scratch, "pad-broken"))
    pad = Pad(s.pad_library, os.path.join(s.scratch, "pad-broken"))
    game = s.game(x, env=dict(pad.env, QUANDRIX_PAD_BROKEN="1"))
    enter_level(game)
    time.sleep(1.5)  # the game has tried its joysticks again meanwhile
    game.leave_level()
    game.check_clean_end(game.finish())
    s.log("joysticks that cannot start: the keyboard played, nothing on standard error")


def start_arrow_at(s, x, source, frame):
    """Level 1 started with Right to be given at frame by source; (game, its picture's
    path)."""
    folder = os.path.join(s.scratch, f"frames-{source}-{frame}-{s.game_counter}")
    os.mkdir(folder)
    pad = Pad(s.pad_library, folder)
    shot = os.path.join(folder, "shot.bmp")
    game = s.game(x, env=arrow_at_env(pad, source, frame, shot))
    game.wait_message("QUANDRIX")
    game.press("Return")
    return game, shot


def ball_at_shot(game, shot, what):
    """Where the ball is in the picture of FRAME_SHOT (BallLost without one)."""
    deadline = time.monotonic() + 20
    while not os.path.exists(shot):
        check(game.alive() and time.monotonic() < deadline,
              f"{what}: no picture of frame {FRAME_SHOT}{game.ended()}")
        time.sleep(0.05)
    game.quit_request()
    game.check_clean_end(game.wait_exit())
    return ball_in_shot(shot, game.assets)


def scenario_gamepad_frames(s):
    """The d-pad's Right against the keyboard's, given at the same frames (FRAME_WINDOW)."""
    check(s.pad_library, "gamepad_frames needs --pad-library (the virtual pad)")
    xservers = [s.xserver() for _ in range(4)]
    places = {}
    runs = [(source, frame) for frame in FRAME_WINDOW for source in FRAME_SOURCES]
    tries = {run: 0 for run in runs}
    while runs:
        batch, runs = runs[:len(xservers)], runs[len(xservers):]
        started = [(run, start_arrow_at(s, x, *run)) for run, x in zip(batch, xservers)]
        for (source, frame), (game, shot) in started:
            try:
                places[source, frame] = ball_at_shot(game, shot, f"{source} at frame {frame}")
            except BallLost:  # a robot met the ball before the picture: that run again
                tries[source, frame] += 1
                check(tries[source, frame] < 3, f"{source} at frame {frame}: the ball was "
                                                "lost in every try")
                runs.append((source, frame))
    check_same_frames(places, FRAME_WINDOW, s.log)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", help="the built game binary")
    parser.add_argument("--data", help="the folder of the game's assets")
    parser.add_argument("--source", help="the source tree (for the built-in maps)")
    parser.add_argument("--artifacts", help="where a failing scenario leaves its pictures")
    parser.add_argument("--keep-artifacts", action="store_true", help="keep them on success too")
    parser.add_argument("--list", action="store_true",
                        help="each scenario's CTest name, time bound, label and properties")
    parser.add_argument("--pad-library", help="the virtual pad to preload (gamepad)")
    parser.add_argument("scenario", nargs="?", choices=sorted(SCENARIOS))
    options = parser.parse_args()  # --list is answered above, from the table alone
    if not (options.scenario and options.game and options.data and options.source
            and options.artifacts):
        parser.error("--game, --data, --source, --artifacts and a scenario are needed")
    test = SCENARIOS[options.scenario]
    body = runner.function_of(test, globals())
    return Scenario(options.scenario, options, test.time_bound).run(body)


if __name__ == "__main__":
    sys.exit(main())
