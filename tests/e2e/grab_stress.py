#!/usr/bin/python3
"""Grabs the X screen many times while windows come and go, and counts the failures.

usage: tests/e2e/grab_stress.py [--grabs N] [--method harness|xwd]

A private Xvfb (-displayfd) gets a second client that creates, maps, unmaps and destroys
top-level windows without pause while N grabs of the whole screen are taken, either with
the harness's own grab (the default) or with `xwd -root -silent`, as the harness grabbed
before: xwd walks every window for its visual first and dies with BadWindow when one is
destroyed under it. Prints the number of grabs and of failures, by error. Exits 1 on any
failure.
"""

import argparse
import collections
import multiprocessing
import os
import subprocess
import sys

from Xlib import X, display as xdisplay

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from drivers.processes import Scratch  # noqa: E402
from drivers.xvfb import ScreenReader, XServer  # noqa: E402
from harness.screen import Failure  # noqa: E402


def churn(name):
    """Windows appearing and going away, as fast as the server takes them."""
    connection = xdisplay.Display(name)
    root = connection.screen().root
    while True:
        windows = [root.create_window(20 * i, 10 * i, 200, 150, 0, X.CopyFromParent,
                                      background_pixel=0x3050a0 + i)
                   for i in range(8)]
        for window in windows:
            window.map()
        connection.sync()
        for window in windows[::2]:
            window.unmap()
        for window in windows:
            window.destroy()
        connection.sync()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--grabs", type=int, default=2000)
    parser.add_argument("--method", choices=("harness", "xwd"), default="harness")
    args = parser.parse_args()

    run = Scratch("quandrix-grab-stress-", lambda message: None)
    server = XServer(run, 640, 480, window_manager=False)
    churner = multiprocessing.Process(target=churn, args=(server.display,), daemon=True)
    failures = collections.Counter()
    try:
        churner.start()
        env = dict(os.environ, DISPLAY=server.display)
        reader = ScreenReader(server.display) if args.method == "harness" else None
        for _ in range(args.grabs):
            if reader:
                try:
                    reader.grab()
                except Failure as failure:
                    failures[str(failure)] += 1
                continue
            done = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True)
            if done.returncode != 0:
                text = done.stderr.decode(errors="replace").strip().splitlines()
                failures[text[0] if text else f"status {done.returncode}"] += 1
        churning = churner.is_alive()
    finally:
        churner.terminate()
        run.cleanup()
    print(f"{args.method}: {args.grabs} grabs on {server.display}, "
          f"{sum(failures.values())} failed; the window churn was "
          f"{'still running' if churning else 'NOT running'} at the end")
    for message, count in failures.most_common():
        print(f"  {count:5d}  {message}")
    sys.exit(1 if failures or not churning else 0)


if __name__ == "__main__":
    main()
