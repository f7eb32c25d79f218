#!/usr/bin/python3
"""Remakes the README's animation: the last seconds of level 1 won by its pinned play
(tests/rules/pinned_plays.txt), every frame the game's own picture, then the win screen.

    /usr/bin/python3 tools/win_animation.py build-web/scripted docs/level-won.webp

It runs the scripted page the browser tests build (the game on a scripted clock with the
pinned play's keys and seed, build-web/scripted/) in headless chromium and keeps its
canvas at each present, up to the win screen; the frames are written as an animated
WebP, lossless, 16 ms each, as the game shows them.
"""

import argparse
import io
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from drivers import devtools  # noqa: E402

FRAME_MS = 16
WIN_HOLD_MS = 2500
# Each present's canvas, the last ones kept, until the win screen has been shown: set up
# before the page's scripts run, as the scripted run plays at once.
KEEP_FRAMES = r"""
(function (count) {
  window.kept = [];
  var keep = function (q) {
    q.onPresent = function () {
      if (q.checkpoints && q.checkpoints.win) return;
      window.kept.push(q.canvas.toDataURL('image/png'));
      if (window.kept.length > count) window.kept.shift();
    };
  };
  var module;
  Object.defineProperty(window, 'Module', {configurable: true, get: function () {
    return module;
  }, set: function (m) {
    module = m;
    var quandrix;
    Object.defineProperty(m, 'quandrix', {configurable: true, enumerable: true,
      get: function () { return quandrix; },
      set: function (q) { quandrix = q; keep(q); }});
  }});
})(%d)
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scripted", help="the scripted page's folder (build-web/scripted)")
    parser.add_argument("out")
    parser.add_argument("--seconds", type=float, default=5.0, help="of play before the win")
    args = parser.parse_args()
    count = round(args.seconds * 1000 / FRAME_MS) + 1  # and the win screen
    site = devtools.Site(args.scripted)
    browser = devtools.Browser("about:blank")
    try:
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=KEEP_FRAMES % count)
        browser.call("Page.navigate", url=site.url)
        browser.wait_for("window.Module && Module.quandrix && Module.quandrix.checkpoints &&"
                         " Module.quandrix.checkpoints.win", 120,
                         "the win screen")
        urls = browser.evaluate("window.kept")
    finally:
        browser.close()
        site.close()
    frames = [Image.open(io.BytesIO(devtools.data_url_bytes(url))).convert("RGB")
              for url in urls]
    durations = [FRAME_MS] * (len(frames) - 1) + [WIN_HOLD_MS]
    frames[0].save(args.out, save_all=True, append_images=frames[1:], duration=durations,
                   loop=0, lossless=True, method=6)
    print("%s: %d frames, %d bytes" % (args.out, len(frames), os.path.getsize(args.out)))


if __name__ == "__main__":
    main()
