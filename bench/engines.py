#!/usr/bin/python3
"""Figures of the browser build in each engine the tests drive (chromium over DevTools,
Firefox over WebDriver BiDi, WebKitGTK through WebKitWebDriver): the first picture's time
from navigation; presents a second and the processor time of the browser's whole process
tree (WebKit's with its WebDriver, which starts it) over level play with the canvas never
read; the countdown's second fitted to its read-out changes against the page's own clock;
each with the browser's version and the load average. A run that fails (a crashed page) is
said and left out. Run after building the preset "web":

    /usr/bin/python3 bench/engines.py build-web/site [--engines chromium,firefox,webkit]
        [--runs 3] [--seconds 15]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path.insert(0, os.path.join(TESTS, "web"))
sys.path.insert(0, TESTS)
import page_checks  # noqa: E402
from drivers import devtools  # noqa: E402
from drivers.page import ENGINES, Player  # noqa: E402
from drivers.processes import tree_seconds  # noqa: E402
from harness import countdown, screen, steering  # noqa: E402

VERSIONS = {
    "chromium": ["chromium", "--version"],
    "firefox": ["firefox-esr", "--version"],
    "webkit": ["dpkg-query", "-W", "-f=WebKitGTK ${Version}", "webkit2gtk-driver"],
}


ARROWS = ["Left", "Up", "Right", "Down"]


def version(engine):
    return subprocess.run(VERSIONS[engine], capture_output=True, text=True).stdout.strip()


def load():
    return os.getloadavg()[0]


def cost(browser, seconds):
    """Presents a second and the cores of the browser's process tree over level play, an
    arrow and Return (a lost ball's failure screen: play on) pressed each second, and the
    canvas never read: a read makes an engine copy a canvas it draws on a GPU back."""
    start = browser.evaluate("[performance.now(), Module.quandrix.presents]")
    root = (browser.process if hasattr(browser, "process") else browser.driver).pid
    busy, began = tree_seconds(root), time.time()
    k = 0
    while time.time() - began < seconds:
        browser.key(ARROWS[k % 4])
        browser.key("Return")
        k += 1
        browser.pump(1.0)
    stop = browser.evaluate("[performance.now(), Module.quandrix.presents]")
    cores = (tree_seconds(root) - busy) / (time.time() - began)
    return (stop[1] - start[1]) / ((stop[0] - start[0]) / 1000), cores


def one_run(engine, site, assets, seconds):
    """(ms to the first picture, presents a second, cores used, countdown second in ms)
    of one visit."""
    browser = ENGINES[engine](site.url, device=devtools.LAPTOP)
    try:
        page_checks.wait_title(browser, "the title")
        first = browser.evaluate("Module.quandrix.firstPresentAt")
        browser.key("Return")
        player = Player(browser, assets, "/tmp")
        player.wait_board()
        rate, cores = cost(browser, seconds)
        steering.recover_level(player)
        browser.evaluate(page_checks.RECORD_COUNTDOWN)
        end = time.time() + seconds
        while time.time() < end:
            steering.recover_level(player)  # a lost ball: the next try's read-outs count too
            browser.pump(0.5)
        changes = page_checks.countdown_changes(browser.evaluate("Module.quandrix.readouts"),
                                                assets)
        second, _ = countdown.second(changes)
        return first, rate, cores, second * 1000
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("site")
    parser.add_argument("--engines", default="chromium,firefox,webkit")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=15)
    args = parser.parse_args()
    source = os.path.join(TESTS, "..")
    assets = screen.Assets(os.path.join(source, "data"), source)
    site = devtools.Site(args.site)
    try:
        for engine in args.engines.split(","):
            runs, failed = [], []
            for _ in range(args.runs):
                try:
                    runs.append(one_run(engine, site, assets, args.seconds))
                except Exception as error:  # a crashed page: said, and the next run
                    failed.append(str(error).splitlines()[0][:300])
            for error in failed:
                print("%s: a run failed: %s" % (engine, error), flush=True)
            if not runs:
                continue
            firsts, rates, cores, seconds = zip(*runs)
            print("%s (%s), load %.2f: first picture %.0f ms (median of %d), presents %.1f a "
                  "second (%.1f to %.1f), %.2f of a core (%.2f to %.2f), countdown second "
                  "%.1f ms (%.1f to %.1f)" % (
                      engine, version(engine), load(), statistics.median(firsts), len(runs),
                      statistics.median(rates), min(rates), max(rates),
                      statistics.median(cores), min(cores), max(cores),
                      statistics.median(seconds), min(seconds), max(seconds)), flush=True)
    finally:
        site.close()


if __name__ == "__main__":
    main()
