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
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from PIL import Image

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from xsession import ScreenReader  # noqa: E402  (the end-to-end tests' screen grab)

CELL, LEFT, TOP, SIZE = 24, 92, 12, 19
UP, LEFT_, DOWN, RIGHT = 0, 1, 2, 3
STEP = {UP: (0, -1), LEFT_: (-1, 0), DOWN: (0, 1), RIGHT: (1, 0)}
KEY = {UP: "Up", LEFT_: "Left", DOWN: "Down", RIGHT: "Right"}
TEXT = (0, 168, 224)
BACKGROUND = (0, 255, 192)


def level_maps():
    source = (ROOT / "src/game/level_maps.cpp").read_text()
    text = "".join(re.findall(r'"([.#$*1-5]{19})"', source))
    return [text[i * 361:(i + 1) * 361] for i in range(10)]


def grab(reader):
    return reader.grab().astype(np.int32)  # signed, for the colour sums in pieces()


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


def key(display, name):
    subprocess.run(["xdotool", "key", name], env=dict(os.environ, DISPLAY=display), check=True)


def screenshot(display, folder, label, log):
    before = set(os.listdir(folder))
    key(display, "F2")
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


def start_xvfb():
    """An Xvfb on a display number it picks itself and writes to a pipe (-displayfd), as
    the end-to-end tests start theirs, so runs side by side never race for a number.
    Returns the process and the display once the server is ready."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number, deadline = b"", time.monotonic() + 20
    try:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                xvfb.kill()
                xvfb.wait()
                sys.exit("autoplay: Xvfb did not start")
            number += chunk
    finally:
        os.close(read_end)
    return xvfb, f":{int(number.strip())}"


def play(game, levels, shots):
    xvfb, display = start_xvfb()
    folder = tempfile.mkdtemp(prefix="quandrix-play-")
    for f in (ROOT / "data").iterdir():
        shutil.copy(f, folder)
    maps = level_maps()
    log, won, game_proc, reader = [], 0, None, None
    try:
        reader = ScreenReader(display)
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        game_proc = subprocess.Popen([game], cwd=folder, env=env)
        deadline = time.time() + 60 * 5 * levels
        while not text_shown(grab(reader)):
            time.sleep(0.1)
        key(display, "Return")
        time.sleep(0.5)
        current = which_map(grab(reader), maps)
        note(log, f"playing map {current + 1}")
        last_ball, heading, last_shot = None, UP, time.time()
        while won < levels and time.time() < deadline:
            picture = grab(reader)
            if text_shown(picture):
                # F2 works only in play, so the result screen is grabbed from X.
                name = f"result-{len(log):03d}.png"
                Image.fromarray(picture.astype(np.uint8)).save(os.path.join(folder, name))
                note(log, f"result screen after map {current + 1}: {name}")
                key(display, "Return")
                time.sleep(0.6)
                following = which_map(grab(reader), maps)
                won_it = following == (current + 1) % 10
                won += won_it
                note(log, f"{'won' if won_it else 'lost a life on'} map {current + 1}; "
                          f"now map {following + 1}")
                current, last_ball, heading = following, None, UP
                continue
            if time.time() - last_shot > 4:
                screenshot(display, folder, f"playing map {current + 1}", log)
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
                key(display, KEY[fire])
            elif first is not None:
                move, from_cell = first
                centre = (from_cell[0] * CELL + 12, from_cell[1] * CELL + 12)
                # Tap a turn only close to its cell, so no earlier opening takes it.
                if move != heading and abs(ball[0] - centre[0]) + abs(ball[1] - centre[1]) <= 20:
                    key(display, KEY[move])
        return won, log
    finally:
        if game_proc:
            game_proc.send_signal(signal.SIGTERM)
            game_proc.wait(timeout=10)
        if reader:
            reader.close()
        xvfb.terminate()
        xvfb.wait()
        if shots:
            os.makedirs(shots, exist_ok=True)
            for f in os.listdir(folder):
                if (f.endswith((".bmp", ".png")) and f.startswith(("result-",))
                        or f.endswith(".bmp")):
                    shutil.copy(os.path.join(folder, f), shots)
        shutil.rmtree(folder, ignore_errors=True)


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
