#!/usr/bin/python3
"""Plays the built game in a real X server, the way a player would: it reads the
screen, finds the ball and the robots, and presses arrow keys with xdotool.

Usage: tools/autoplay.py GAME [--levels N] [--shots DIR]

It starts its own Xvfb, runs GAME in a copy of data/, presses Return on the title
and steers until N levels are won (default 1) or the lives run out, taking an F2
screenshot at every throw that hits and at every result screen. It prints what
happened and exits 0 when the levels were won.
"""
import argparse
import collections
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
from PIL import Image

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from harness.screen import (  # noqa: E402  (the tests' harness)
    ARROW_KEYS as KEY, BOARD_CELLS as SIZE, CELL, DOWN, LEFT as LEFT_, RIGHT, STEP, UP, Assets,
    big_message, board_of, find_pieces, maze_picture)
from drivers.xvfb import XServer  # noqa: E402
from drivers.processes import Scratch  # noqa: E402


ASSETS = Assets(str(ROOT / "data"), str(ROOT))


def level_maps():
    return ASSETS.maps()


def pieces(picture):
    """The ball's centre (or None) and the robots' centres, in board pixels, found by the
    tests' harness from the sprites themselves."""
    found = find_pieces(picture, ASSETS)
    balls = [(x + CELL // 2, y + CELL // 2) for x, y in found["ball.png"]]
    return (balls[0] if balls else None), [(x + CELL // 2, y + CELL // 2)
                                           for x, y in found["robot.png"]]


def text_shown(picture):
    return big_message(picture, ASSETS) is not None


def which_map(picture, maps):
    """The map on screen: the one whose maze matches the most cells of the board."""
    board = board_of(picture)
    cells = lambda image: image.reshape(SIZE, CELL, SIZE, CELL, 3).swapaxes(1, 2)  # noqa: E731
    scores = [np.all(cells(board) == cells(maze_picture(m, ASSETS)), axis=(2, 3, 4)).sum()
              for m in maps]
    return int(np.argmax(scores))


def nearest_cell(p):
    return (p + CELL // 2 - 12) // CELL


def note(log, line):
    log.append(line)
    print(line, flush=True)


def screenshot(x, folder, label, log):
    before = set(os.listdir(folder))
    x.key("F2")
    time.sleep(0.3)
    note(log, f"{label}: {' '.join(sorted(set(os.listdir(folder)) - before))}")


def plan(walls, ball_cell, heading, robots):
    """Breadth-first over (cell, heading) as the ball can move: never reversing unless
    walled in. Returns the first move and the firing direction of the nearest cell
    from which a turn throws a discus along a clear line at a robot two or more cells
    away."""
    danger = {(rc + dx, rr + dy) for rc, rr in robots for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    robot_cells = set(robots)

    def floor(c, r):
        return 0 <= c < SIZE and 0 <= r < SIZE and walls[r * SIZE + c] != "#"

    def target_dir(c, r, heading):
        for d in (UP, LEFT_, DOWN, RIGHT):
            if d == heading or d == (heading + 2) % 4:
                continue  # only a turn throws
            dx, dy = STEP[d]
            k, x, y = 1, c + dx, r + dy
            while floor(x, y):
                if (x, y) in robot_cells and k >= 2:
                    return d
                if (x, y) in robot_cells:
                    break
                k, x, y = k + 1, x + dx, y + dy
        return None

    start = (ball_cell, heading)
    queue = collections.deque([(start, None)])
    seen = {start}
    while queue:
        (c, h), first = queue.popleft()
        fire = target_dir(*c, h)
        if fire is not None and (first is not None or c == ball_cell):
            return first, fire, c
        options = [d for d in (UP, LEFT_, DOWN, RIGHT)
                   if d != (h + 2) % 4 and floor(c[0] + STEP[d][0], c[1] + STEP[d][1])]
        if not options:
            options = [(h + 2) % 4]
        for d in options:
            n = (c[0] + STEP[d][0], c[1] + STEP[d][1])
            if n in danger and n != ball_cell:
                continue
            state = (n, d)
            if state not in seen:
                seen.add(state)
                queue.append((state, first if first is not None else (d, c)))
    return None, None, None


def play(game, levels, shots):
    run = Scratch("quandrix-play-", lambda message: None)
    folder = run.scratch
    for f in (ROOT / "data").iterdir():
        shutil.copy(f, folder)
    maps = level_maps()
    log, won, game_proc = [], 0, None
    try:
        x = XServer(run, 640, 480, window_manager=False)
        env = dict(x.env(), SDL_AUDIODRIVER="dummy")
        game_proc = subprocess.Popen([game], cwd=folder, env=env)
        deadline = time.time() + 60 * 5 * levels
        while not text_shown(x.grab()):
            time.sleep(0.1)
        x.key("Return")
        time.sleep(0.5)
        current = which_map(x.grab(), maps)
        note(log, f"playing map {current + 1}")
        last_ball, heading, last_shot = None, UP, time.time()
        while won < levels and time.time() < deadline:
            picture = x.grab()
            if text_shown(picture):
                # F2 works only in play, so the result screen is grabbed from X.
                name = f"result-{len(log):03d}.png"
                Image.fromarray(picture).save(os.path.join(folder, name))
                note(log, f"result screen after map {current + 1}: {name}")
                x.key("Return")
                time.sleep(0.6)
                following = which_map(x.grab(), maps)
                won_it = following == (current + 1) % 10
                won += won_it
                note(log, f"{'won' if won_it else 'lost a life on'} map {current + 1}; "
                          f"now map {following + 1}")
                current, last_ball, heading = following, None, UP
                continue
            if time.time() - last_shot > 4:
                screenshot(x, folder, f"playing map {current + 1}", log)
                last_shot = time.time()
            ball, robots = pieces(picture)
            if ball is None or not robots:
                continue
            if last_ball is not None and ball != last_ball:
                dx, dy = ball[0] - last_ball[0], ball[1] - last_ball[1]
                heading = ((RIGHT if dx > 0 else LEFT_) if abs(dx) > abs(dy)
                           else (DOWN if dy > 0 else UP))
            last_ball = ball
            here = (nearest_cell(ball[0]), nearest_cell(ball[1]))
            first, fire, _ = plan("".join(maps[current]), here, heading,
                                  [(nearest_cell(x), nearest_cell(y)) for x, y in robots])
            if first is None and fire is not None:
                x.key(KEY[fire])
            elif first is not None:
                move, from_cell = first
                centre = (from_cell[0] * CELL + 12, from_cell[1] * CELL + 12)
                # Tap a turn only close to its cell, so no earlier opening takes it.
                if move != heading and abs(ball[0] - centre[0]) + abs(ball[1] - centre[1]) <= 20:
                    x.key(KEY[move])
        return won, log
    finally:
        if game_proc:
            game_proc.send_signal(signal.SIGTERM)
            game_proc.wait(timeout=10)
        if shots:
            os.makedirs(shots, exist_ok=True)
            for f in os.listdir(folder):
                if (f.endswith((".bmp", ".png")) and f.startswith(("result-",))
                        or f.endswith(".bmp")):
                    shutil.copy(os.path.join(folder, f), shots)
        run.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("game")
    parser.add_argument("--levels", type=int, default=1)
    parser.add_argument("--shots")
    args = parser.parse_args()
    won, _ = play(os.path.abspath(args.game), args.levels, args.shots)
    print(f"won {won} of {args.levels} levels")
    return 0 if won >= args.levels else 1


if __name__ == "__main__":
    sys.exit(main())
