#!/usr/bin/python3
"""Figures of the browser build: the site's size (raw and gzipped), the time from
loading the page to the title in headless chromium, and frames drawn and skipped over
a minute of play. Run after building the preset "web":

    /usr/bin/python3 bench/web_figures.py build-web/site [--loads 5] [--seconds 60]
"""

import argparse
import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import devtools  # noqa: E402

GROUPS = [
    ("game (wasm)", ["index.wasm"]),
    ("page (HTML, JS)", ["index.html", "index.js"]),
    ("assets", ["floor.png", "wall.png", "robot.png", "ball.png", "discus-h.png",
                "discus-v.png", "font.ttf", "REPBEAT.IT", "ball.wav", "discus.wav", "robot.wav",
                "tick.wav", "timeup.wav", "favicon.png"]),
    ("music player", ["chiptune3.js", "chiptune3.worklet.js", "libopenmpt.worklet.js"]),
]


def sizes(site):
    rows, total_raw, total_gz = [], 0, 0
    for name, files in GROUPS:
        raw = gz = 0
        for f in files:
            data = open(os.path.join(site, f), "rb").read()
            raw += len(data)
            gz += len(gzip.compress(data, 9))
        rows.append((name, raw, gz))
        total_raw += raw
        total_gz += gz
    rows.append(("whole site", total_raw, total_gz))
    return rows


def load_to_title(url):
    browser = devtools.Browser(url)
    try:
        return browser.wait_for("window.Module && Module.quandrix && "
                                "Module.quandrix.firstPresentAt", 60, "the title")
    finally:
        browser.close()


def play(url, seconds):
    """Presents of drawn frames in a minute of level play; the frames the game's clock
    ran in that time are seconds / 16 ms, and those not drawn were skipped."""
    browser = devtools.Browser(url)
    try:
        browser.wait_for("window.Module && Module.quandrix && Module.quandrix.presents > 0", 60,
                         "the title")
        browser.key("Return")
        browser.pump(0.5)
        browser.evaluate("window.drawn = []; Module.quandrix.onPresent = function (whole) {"
                         " if (!whole) window.drawn.push(performance.now()); }")
        start = time.time()
        arrows = ["Left", "Up", "Right", "Down"]
        k = 0
        while time.time() - start < seconds:
            browser.key(arrows[k % 4])
            browser.key("Return")  # a lost ball's failure screen: play on
            k += 1
            browser.pump(1.0)
        drawn = browser.evaluate("window.drawn")
        span = (drawn[-1] - drawn[0]) / 1000
        return len(drawn), span
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("site")
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    print("load average before: %s" % open("/proc/loadavg").read().strip())
    for name, raw, gz in sizes(args.site):
        print("%-16s %9d bytes, gzipped %9d" % (name, raw, gz))
    site = devtools.Site(args.site)
    try:
        loads = [load_to_title(site.url) for _ in range(args.loads)]
        print("load to title: median %.0f ms of %d loads (%s)"
              % (statistics.median(loads), len(loads), ", ".join("%.0f" % t for t in loads)))
        drawn, span = play(site.url, args.seconds)
        frames = span * 1000 / 16
        print("play: %d frames drawn in %.1f s, %.1f a second; of the %.0f frames the clock ran, "
              "%.0f skipped (%.1f%%)" % (drawn, span, drawn / span, frames, frames - drawn,
                                         100 * (frames - drawn) / frames))
    finally:
        site.close()
    print("load average after: %s" % open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
