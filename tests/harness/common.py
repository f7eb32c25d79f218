"""What the game does alike on every platform, checked once per platform through its
driver: the title, Return into level 1, its countdown at the clock's pace, F2 writing a
screenshot of the level, Escape back to the title and Escape there ending the game with
status 0."""

import time

from . import countdown
from .driver import SHOT_NAME
from .screen import LEFT_COLUMN_X, LEVEL_TEXTS, SCREEN_H, SCREEN_W, board_up, check, read_hud

# Read-out changes timed, and how far their second may be from the clock's: some 13 s of
# a level, a fit good to about 1% on a loaded machine; a game second of 970 or 1030 ms
# fails.
CHANGES = 12
WITHIN = 0.03


def check_common_behaviour(driver, in_level=None, press=None):
    """in_level(name, shot, since_return), when given, checks the platform's own things
    while level 1 runs, after the screenshot `name` (its picture `shot`) was taken
    `since_return` seconds after Return. press: how keys are pressed (driver.press)."""
    press = press or driver.press
    assets = driver.assets
    driver.wait_message("QUANDRIX", 60)
    returned = time.monotonic()
    press("Return")
    level = driver.wait_board(30)
    text, _ = read_hud(level, LEFT_COLUMN_X, LEVEL_TEXTS, assets)
    check(text == "LEVEL 1", f"Return on the title started {text!r}, not LEVEL 1")
    name, shot = driver.screenshot(press)
    check(SHOT_NAME.fullmatch(name) is not None, f"a screenshot named {name!r}")
    check(shot.shape == (SCREEN_H, SCREEN_W, 3) and board_up(shot, assets),
          f"{name} is no 640 x 480 picture of a level")
    if in_level:
        in_level(name, shot, time.monotonic() - returned)
    second, used = countdown.second(countdown.watch(driver, CHANGES))
    check(abs(second - 1) <= WITHIN,
          f"a countdown second lasts {second * 1000:.1f} ms of the clock "
          f"({(second - 1) * 100:+.1f}%, more than {WITHIN * 100:.0f}% off), fitted over "
          f"{used} read-out changes")
    driver.log(f"title, Return: level 1; F2 wrote {name}; a countdown second "
               f"{second * 1000:.1f} ms over {used} changes")
    driver.finish(press)
    driver.log("Escape to the title and Escape there: status 0")
