"""Steering the ball as a player does, on any platform's picture of the game: the ball's
course read from grabs, an arrow picked across it for a crossing the ball would roll
straight over, and the ball followed until it turns.

A game here is any platform's driver (driver.py).
"""

import math
import time

import numpy as np

from .screen import (CELL, DIRECTION_NAMES, DOWN, LEFT, RIGHT, STEP, UP, Failure, big_message,
                     board_up, check, check_board)


class BallLost(Exception):
    """The ball left the play (destroyed, or the level won) in the middle of an
    observation."""


def look(game, level_map):
    """One grab of a running level, checked as a whole board; the ball's centre."""
    image = game.grab()
    assets = game.assets
    if big_message(image, assets) is not None:
        game.keep("message", image)
        raise BallLost()
    pieces = check_board(image, assets, level_map, "a picture of the level")
    game.discuses_seen += len(pieces["discus-h.png"]) + len(pieces["discus-v.png"])
    if len(pieces["ball.png"]) != 1:
        game.keep("ball-not-found", image)
        raise BallLost()
    x, y = pieces["ball.png"][0]
    return image, (x + 12, y + 12)


def observe_course(game, level_map, timeout=5):
    """The ball's centre and the direction it rolls in, from grabs a few frames apart."""
    deadline = time.monotonic() + timeout
    previous = None
    while time.monotonic() < deadline:
        image, here = look(game, level_map)
        if previous is not None and here != previous:
            dx, dy = here[0] - previous[0], here[1] - previous[1]
            if dx == 0 or dy == 0:
                direction = {(1, 0): RIGHT, (-1, 0): LEFT, (0, 1): DOWN, (0, -1): UP}[
                    (int(np.sign(dx)), int(np.sign(dy)))]
                return here, direction
        previous = here
        time.sleep(0.03)
    raise Failure(f"the ball did not roll within {timeout} s")


def floor(level_map, column, row):
    return 0 <= column < 19 and 0 <= row < 19 and level_map[row][column] != "#"


def pick_arrow(level_map, centre, direction):
    """An arrow across the ball's course whose first opening ahead is a crossing where
    the ball, left alone, would roll straight on; with the cell of that crossing."""
    sx, sy = STEP[direction]
    horizontal = direction in (LEFT, RIGHT)
    along = (centre[0] if horizontal else centre[1]) - 12
    line = ((centre[1] if horizontal else centre[0]) - 12) // CELL
    # Cell centres not yet passed, the one the ball stands on included: the next
    # frame still chooses its way there.
    step = sx + sy
    k = math.ceil(along / CELL) if step > 0 else math.floor(along / CELL)
    ahead = []
    while True:
        cell = (k, line) if horizontal else (line, k)
        if not floor(level_map, *cell):
            break
        ahead.append(cell)
        k += step
    best = None
    for arrow in ((UP, DOWN) if horizontal else (LEFT, RIGHT)):
        ax, ay = STEP[arrow]
        for index, (c, r) in enumerate(ahead):
            if floor(level_map, c + ax, r + ay):
                # The first opening decides; it must be one where straight on is open.
                if floor(level_map, c + sx, r + sy) and (best is None or index > best[2]):
                    best = (arrow, (c, r), index)
                break
    return None if best is None else best[:2]


def follow_until_turn(game, level_map, start, direction, timeout=4):
    """Tracks the ball until it leaves its course; returns (cell, new direction) of the
    turn, or None when the track is unclear (a reversal, two turns between grabs)."""
    deadline = time.monotonic() + timeout
    horizontal = direction in (LEFT, RIGHT)
    line = start[1] if horizontal else start[0]
    previous = start
    while time.monotonic() < deadline:
        image, here = look(game, level_map)
        across, along = (here[1], here[0]) if horizontal else (here[0], here[1])
        back_along = previous[0] if horizontal else previous[1]
        if across != line:
            if (along - 12) % CELL:
                return None  # it has turned again since
            cell_index = (along - 12) // CELL
            line_index = (line - 12) // CELL
            cell = (cell_index, line_index) if horizontal else (line_index, cell_index)
            if horizontal:
                new = DOWN if across > line else UP
            else:
                new = RIGHT if across > line else LEFT
            game.keep("after-turn", image)
            return cell, new
        step = STEP[direction][0] if horizontal else STEP[direction][1]
        if (along - back_along) * step < 0:
            return None  # reversed on its own course
        previous = here
        time.sleep(0.02)
    return None


def recover_level(game, timeout=60):
    """After the ball left the play: back into level 1 from whatever screen shows (a
    running level is left as it is). A level played without keys can lose its ball again
    between two looks, so each screen is met as it comes until a level runs."""
    assets = game.assets
    deadline = time.monotonic() + timeout
    while True:
        check(time.monotonic() < deadline, f"no running level within {timeout} s")
        image = game.grab()
        message = big_message(image, assets)
        if message is None:
            if board_up(image, assets):
                return
            game.wait_for("a level or a message", lambda im: board_up(im, assets) or
                          big_message(im, assets) is not None)
            continue
        game.keep("ball-lost", image)
        if message == "KICKTUSH!":
            # Won by itself: the next level has another map; go round by the title.
            game.press("Return")
            game.wait_board()
            game.leave_level()
            continue
        check(message in ("YOU FAIL IT!", "QUANDRIX"), f"{message} on the screen, not a "
              "level, a lost ball's screen or the title")
        game.press("Return")
        game.wait_for(f"the end of {message}", lambda im: big_message(im, assets) != message)


def turn_at_crossing(game, level_map, seconds, press, release, on_turn=None, on_lost=None,
                     crossings=None):
    """Arrows held across the ball's course (press(arrow), release(arrow)) until one turns
    it at a crossing it would have rolled straight over. Returns the notes of every try
    and (arrow, cell, course) of that turn; fails when none comes within the time.
    on_turn(cell, new) hears of every turn seen, on_lost() of every ball lost; crossings, a
    list, is given the crossing each arrow was pressed for.

    A try starts only once the ball has turned since the last press and since its start:
    the ball's list of preferred ways then has its own way first, so left alone it rolls
    straight over every crossing, and a turn off its course there can only be the arrow
    held. Before that the list may hold another way first (the start's order, or the key
    of a try the ball did not turn for), and a control wired the wrong way could pass."""
    deadline = time.monotonic() + seconds
    notes = []
    settled = False
    while time.monotonic() < deadline:
        try:
            centre, course = observe_course(game, level_map)
            if not settled:
                turn = follow_until_turn(game, level_map, centre, course)
                if turn and on_turn:
                    on_turn(*turn)
                settled = turn is not None
                continue
            choice = pick_arrow(level_map, centre, course)
            if choice is None:
                time.sleep(0.1)
                continue
            arrow, crossing = choice
            if crossings is not None:
                crossings.append(crossing)
            press(arrow)
            try:
                turn = follow_until_turn(game, level_map, centre, course)
            finally:
                release(arrow)
        except BallLost:
            if on_lost:
                on_lost()
            notes.append("ball lost")
            settled = False
            recover_level(game)
            continue
        settled = turn is not None
        if turn is None:
            notes.append(f"{DIRECTION_NAMES[arrow]} pressed, track unclear")
            continue
        cell, new = turn
        if on_turn:
            on_turn(cell, new)
        sx, sy = STEP[course]
        straight_open = floor(level_map, cell[0] + sx, cell[1] + sy)
        notes.append(f"rolling {DIRECTION_NAMES[course]} at {centre}, {DIRECTION_NAMES[arrow]} "
                     f"pressed for cell {crossing}, turned {DIRECTION_NAMES[new]} at cell {cell}")
        if new == arrow and straight_open:
            return notes, (arrow, cell, course)
    raise Failure("an arrow never turned the ball off a course it would have kept: "
                  + "; ".join(notes))
