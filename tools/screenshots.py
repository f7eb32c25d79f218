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
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from screen import Failure  # noqa: E402  (the end-to-end tests' picture reading)
from xsession import Scenario  # noqa: E402  (and their Xvfb, keys and grabs)

TURNS = ("Left", "Down", "Right", "Up")


def discus_colours(assets):
    """Colours of the discus sprites that no other sprite or tile has."""
    def colours(name):
        tile = assets.tile(name)[assets.opaque(name)]
        return {tuple(c) for c in tile}
    others = set().union(*(colours(n) for n in ("floor.png", "wall.png", "ball.png",
                                                "robot.png")))
    return (colours("discus-h.png") | colours("discus-v.png")) - others


def shows_discus(image, wanted):
    return any(tuple(c) in wanted for c in np.unique(image.reshape(-1, 3), axis=0))


def take(out):
    def body(s):
        x = s.xserver()
        game = s.game(x)
        title = game.wait_message("QUANDRIX")
        Image.fromarray(title).save(out / "screenshot-title.png", optimize=True)
        x.key("Return")
        game.wait_board()
        wanted = discus_colours(s.assets)
        for key in itertools.islice(itertools.cycle(TURNS), 40):
            x.key(key)
            time.sleep(0.15)
            if shows_discus(x.grab(), wanted):
                _, level = game.screenshot()
                if shows_discus(level, wanted):
                    break
        else:
            raise Failure("no discus in flight on any screenshot")
        Image.fromarray(level).save(out / "screenshot-level.png", optimize=True)
        x.key("Escape")
        game.wait_message("QUANDRIX")
        x.key("Escape")
        game.check_clean_end(game.wait_exit())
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
