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
    ARROW_KEYS as KEY, BOARD_CELLS as SIZE, BOARD_LEFT as LEFT, BOARD_TOP as TOP, CELL, DOWN,
    LEFT as LEFT_, RIGHT, STEP, TEXT_COLOUR as TEXT, UP, Assets)
from harness.xvfb import Scratch, XServer  # noqa: E402


def level_maps():
    return ["".join(rows) for rows in Assets(str(ROOT / "data"), str(ROOT)).maps()]


def grab(x):
    return x.grab().astype(np.int32)  # signed, for the colour sums in pieces()


def blobs(mask):
    """Centres of the connected regions of a mask, in board pixels."""
    ys, xs = np.nonzero(mask)
    todo = set(zip(ys.tolist(), xs.tolist()))
    centres = []
    while todo:
        seed = todo.pop()
        queue, members = [seed], [seed]
        while queue:
            y, x = queue.pop()
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    p = (y + dy, x + dx)
                    if p in todo:
                        todo.remove(p)
                        queue.append(p)
                        members.append(p)
        if len(members) >= 20:
            arr = np.array(members)
            top, left = arr.min(axis=0)
            bottom, right = arr.max(axis=0)
            centres.append(((left + right) // 2 - LEFT, (top + bottom) // 2 - TOP))
    return centres


def pieces(picture):
    board = picture[TOP:TOP + CELL * SIZE, LEFT:LEFT + CELL * SIZE]
    r, g, b = board[:, :, 0], board[:, :, 1], board[:, :, 2]
    gold = (r > 110) & (g > 0.65 * r) & (g < 0.85 * r) & (b < 0.4 * r)
    grey = (r > 100) & (abs(r - g) < 16) & (b > r) & (b - r < 40)
    pad = np.zeros((picture.shape[0], picture.shape[1]), dtype=bool)
    ball_mask, robot_mask = pad.copy(), pad.copy()
    ball_mask[TOP:TOP + CELL * SIZE, LEFT:LEFT + CELL * SIZE] = gold
    robot_mask[TOP:TOP + CELL * SIZE, LEFT:LEFT + CELL * SIZE] = grey
    balls = blobs(ball_mask)
    return (balls[0] if balls else None), blobs(robot_mask)


def text_shown(picture):
    middle = picture[200:280, 100:540]
    return np.all(middle == TEXT, axis=2).sum() > 100


def which_map(picture, maps):
    """The map on screen: the one whose walls match the most cells."""
    board = picture[TOP:TOP + CELL * SIZE, LEFT:LEFT + CELL * SIZE]
    means = board.reshape(SIZE, CELL, SIZE, CELL, 3).mean(axis=(1, 3)).reshape(-1, 3)
    seen = ["#" if b > 150 and r > 50 else "." for r, _, b in means]
    scores = [sum((a == "#") == (b == "#") for a, b in zip(seen, m)) for m in maps]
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
        while not text_shown(grab(x)):
            time.sleep(0.1)
        x.key("Return")
        time.sleep(0.5)
        current = which_map(grab(x), maps)
        note(log, f"playing map {current + 1}")
        last_ball, heading, last_shot = None, UP, time.time()
        while won < levels and time.time() < deadline:
            picture = grab(x)
            if text_shown(picture):
                # F2 works only in play, so the result screen is grabbed from X.
                name = f"result-{len(log):03d}.png"
                Image.fromarray(picture.astype(np.uint8)).save(os.path.join(folder, name))
                note(log, f"result screen after map {current + 1}: {name}")
                x.key("Return")
                time.sleep(0.6)
                following = which_map(grab(x), maps)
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
            first, fire, _ = plan(maps[current], here, heading,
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
