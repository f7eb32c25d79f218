#!/usr/bin/python3
"""Takes the README's and the package's screenshots from the built game.

Usage: tools/screenshots.py GAME [--out DIR]

Runs GAME in a copy of data/ under its own 640 x 480 Xvfb, grabs the title screen,
starts level 1 and turns the ball until a discus flies, and keeps the game's own F2
screenshot of that moment. Writes DIR/screenshot-title.png and
DIR/screenshot-level.png (default DIR: docs/ beside tools/).
"""
import argparse
import itertools
import sys
import time
from pathlib import Path
from types import SimpleNamespace

import numpy as np
from PIL import Image

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from harness.screen import Failure, big_message, packed  # noqa: E402  (the tests' harness)
from drivers.scenario import Scenario  # noqa: E402  (its Xvfb, keys and grabs)

TURNS = ("Left", "Down", "Right", "Up")
# An arrow is held for three frames: a tap shorter than a frame can go down and up
# between two polls of the game, which then never sees it held.
HOLD_S = 0.048


def discus_colours(assets):
    """Colours of the discus sprites that no other sprite or tile has."""
    def colours(name):
        tile = assets.tile(name)[assets.opaque(name)]
        return {tuple(c) for c in tile}
    others = set().union(*(colours(n) for n in ("floor.png", "wall.png", "ball.png",
                                                "robot.png")))
    only = (colours("discus-h.png") | colours("discus-v.png")) - others
    return packed(np.array(sorted(only)))


def shows_discus(image, wanted):
    # Fast, as it stands between seeing a discus and asking for its picture: a discus
    # flies for a fraction of a second.
    return bool(np.isin(packed(image), wanted).any())


def take(out):
    def body(s):
        x = s.xserver()
        game = s.game(x)
        title = game.wait_message("QUANDRIX")
        Image.fromarray(title).save(out / "screenshot-title.png", optimize=True)
        x.key("Return")
        game.wait_board()
        wanted = discus_colours(s.assets)
        for turns, key in enumerate(itertools.islice(itertools.cycle(TURNS), 40), 1):
            if big_message(x.grab(), s.assets) == "YOU FAIL IT!":
                # A robot got the ball: play on, or the next turns go to the message screen.
                x.key("Return")
                game.wait_board()
            game.hold(key, HOLD_S)
            # The turn waits for the next opening: watch for its discus for a while.
            deadline, seen = time.monotonic() + 1.0, False
            while not seen and time.monotonic() < deadline:
                seen = shows_discus(x.grab(), wanted)
            if not seen:
                continue
            try:
                _, level = game.screenshot(timeout=5)
            except Failure:
                continue  # the ball was lost first, and F2 went to the message screen
            if shows_discus(level, wanted):
                s.log(f"a discus in flight on the screenshot after {turns} turns")
                break
        else:
            raise Failure("no discus in flight on any screenshot")
        Image.fromarray(level).save(out / "screenshot-level.png", optimize=True)
        game.check_clean_end(game.finish())
        s.log(f"wrote {out / 'screenshot-title.png'} and {out / 'screenshot-level.png'}")
    return body


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("game", help="the built game binary")
    parser.add_argument("--out", default=str(ROOT / "docs"), help="where the pictures go")
    args = parser.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    options = SimpleNamespace(game=args.game, data=str(ROOT / "data"), source=str(ROOT),
                              artifacts=str(out / "screenshot-failures"), keep_artifacts=False)
    return Scenario("screenshots", options, 60).run(take(out))


if __name__ == "__main__":
    sys.exit(main())
