#!/usr/bin/python3
"""How long one pass of the music lasts in the native game: the game sits on its title
under Xvfb with SDL's disk audio driver for 110 s, and the pass is the offset at which
five seconds of the capture repeat sample for sample. Compare it with the browser's
player (the site test prints it) and with `openmpt123 --info data/REPBEAT.IT`.

usage: bench/music_loop.py GAME DATA_DIR
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

RATE = 44100


def capture(game, data_dir, seconds=110):
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, "music.raw")
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw)
        subprocess.run(["timeout", str(seconds), "xvfb-run", "-a", "-s", "-screen 0 640x480x24",
                        os.path.abspath(game)], cwd=data_dir, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return np.fromfile(raw, dtype="<i2").reshape(-1, 2).astype(np.float64).mean(axis=1)


def one_pass(samples):
    start = int(np.argmax(np.abs(samples) > 100)) + 2 * RATE
    # Coarse: the loudness of 10 ms blocks; then exact, sample by sample around it.
    blocks = np.abs(samples[:len(samples) // 441 * 441]).reshape(-1, 441).mean(axis=1)
    first, length = start // 441, 500
    coarse = max(range(30 * 100, 60 * 100),
                 key=lambda k: np.corrcoef(blocks[first:first + length],
                                           blocks[first + k:first + k + length])[0, 1])
    head = samples[start:start + 5 * RATE]

    def likeness(offset):
        other = samples[start + offset:start + offset + len(head)]
        return np.dot(head, other) / np.sqrt(np.dot(head, head) * np.dot(other, other))
    best = max(range(coarse * 441 - 600, coarse * 441 + 600), key=likeness)
    return best / RATE, likeness(best)


def main(game, data_dir):
    seconds, likeness = one_pass(capture(game, data_dir))
    print(f"one pass of the music in the native game: {seconds:.3f} s "
          f"(the capture repeats with a correlation of {likeness:.5f})")
    return 0 if likeness > 0.99 else 1


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
