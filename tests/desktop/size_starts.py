#!/usr/bin/python3
"""Starts of the built game under sway + XWayland, each one's picture box on the output
beside what the display library believed about the window (size_probe.so, with SDL2's
own event log): how the small picture's cause was found. Not a test; run by hand, as root:

    tests/desktop/size_starts.py --game build/quandrix --data data \\
        --probe build/tests/size_probe.so --starts 60 --out /tmp/size [VAR=VALUE ...]

Extra VAR=VALUE pairs go into the game's environment (SDL_RENDER_DRIVER=software, say).
Each start's log is OUT/startN.log; a start whose title stayed small for 4 s leaves
OUT/startN-small.png. The last line counts them.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from drivers import session  # noqa: E402
from harness import screen  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--starts", type=int, default=60)
    parser.add_argument("--out", required=True)
    parser.add_argument("env", nargs="*")
    options = parser.parse_args()
    extra = dict(pair.split("=", 1) for pair in options.env)
    os.makedirs(options.out, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="quandrix-size-")
    os.chmod(scratch, 0o755)
    game = shutil.copy(options.game, scratch)
    probe = shutil.copy(options.probe, scratch)
    data = shutil.copytree(options.data, os.path.join(scratch, "data"))
    subprocess.run(["chmod", "-R", "a+rX", scratch], check=True)
    small = 0
    try:
        with session.Desktop(print) as desk:
            shown = desk.height * 4 // 3
            full = ((desk.width - shown) // 2, 0, (desk.width + shown) // 2 - 1, desk.height - 1)
            for start in range(options.starts):
                env = {"SDL12COMPAT_SCALE_METHOD": "nearest", "LD_PRELOAD": probe,
                       "SDL_EVENT_LOGGING": "1", **extra}
                with open(os.path.join(options.out, f"start{start}.log"), "wb") as log:
                    process = subprocess.Popen(desk.command([game], env), cwd=data, stdout=log,
                                               stderr=subprocess.STDOUT, start_new_session=True)
                began = time.monotonic()
                box = None
                while time.monotonic() - began < 20:
                    image = desk.grab()
                    lit = np.argwhere(screen.is_colour(image, screen.BACKGROUND))
                    if len(lit):
                        (y0, x0), (y1, x1) = lit.min(axis=0), lit.max(axis=0)
                        box = (int(x0), int(y0), int(x1), int(y1))
                        if box == full or (screen.is_colour(image, screen.TEXT_COLOUR).any()
                                           and time.monotonic() - began > 4):
                            break
                    time.sleep(0.1)
                if box != full:
                    small += 1
                    from PIL import Image
                    Image.fromarray(image).save(
                        os.path.join(options.out, f"start{start}-small.png"))
                process.terminate()
                process.wait()
                print(f"start {start}: picture at {box}{'' if box == full else ', SMALL'}",
                      flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{small} of {options.starts} starts not full screen")
    return 0


if __name__ == "__main__":
    sys.exit(main())
