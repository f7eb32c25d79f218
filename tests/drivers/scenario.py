"""A scenario of the built game end to end: its time bound, log, the processes it started
(ended whatever happens, as processes.Scratch ends them), and its pictures and the game's
output kept on failure. It owns the X server and the game of xvfb.py, beside it; the
runner and the picture reading are the harness's (tests/harness).
"""

import os
import re
import shutil
import time

from PIL import Image

from harness import runner
from harness.screen import SCREEN_H, SCREEN_W, Assets

from .processes import Scratch
from .xvfb import Game, XServer


class Scenario(Scratch):
    def __init__(self, name, options, time_bound):
        super().__init__(f"quandrix-e2e-{name}-", self.stamped)
        self.name = name
        self.game_path = os.path.abspath(options.game)
        self.data_dir = os.path.abspath(options.data)
        self.source_dir = os.path.abspath(options.source)
        self.artifacts = os.path.join(os.path.abspath(options.artifacts), name)
        self.keep_always = options.keep_artifacts
        self.pad_library = getattr(options, "pad_library", None)
        self.time_bound = time_bound
        self.started = time.monotonic()
        self.images = []  # (label, array) kept for the artifacts folder
        self.games = []
        self.game_counter = 0
        self.assets = Assets(self.data_dir, self.source_dir)

    # Log lines carry the time since the start, which is what one wants when a
    # scenario hangs on a loaded machine.
    def stamped(self, message):
        print(f"[{self.name} {time.monotonic() - self.started:6.2f}s] {message}", flush=True)

    def keep(self, label, image):
        """Keeps a picture for the artifacts folder; the oldest go first past a bound."""
        self.images.append((label, image))
        if len(self.images) > 60:
            del self.images[0]

    def run(self, body):
        """body(self) through the tests' runner; pictures and output kept on failure."""
        shutil.rmtree(self.artifacts, ignore_errors=True)

        def finish(error):
            self.images.extend(getattr(error, "images", []))
            self.end_all()
            if error or self.keep_always:
                self.save_artifacts()
            shutil.rmtree(self.scratch, ignore_errors=True)
            if error:
                self.log(f"screenshots, grabs and the game's output are in {self.artifacts}")
        return runner.run(self.name, lambda: body(self), self.time_bound, self.log, finish)

    def save_artifacts(self):
        os.makedirs(self.artifacts, exist_ok=True)
        for number, (label, image) in enumerate(self.images):
            safe = re.sub(r"[^A-Za-z0-9_.-]+", "-", label)
            Image.fromarray(image).save(os.path.join(self.artifacts, f"{number:02d}-{safe}.png"))
        for game in self.games:
            game.save_output(self.artifacts)

    # Conveniences used by nearly every scenario.
    def xserver(self, width=SCREEN_W, height=SCREEN_H, window_manager=False):
        return XServer(self, width, height, window_manager)

    def game(self, x, omit=(), rename=None, env=None):
        self.game_counter += 1
        game = Game(self, x, f"game{self.game_counter}", omit, rename or {}, env)
        self.games.append(game)
        return game
