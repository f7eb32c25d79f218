#!/usr/bin/python3
"""Figures of the browser build in each engine the tests drive (chromium over DevTools,
Firefox over WebDriver BiDi, WebKitGTK through WebKitWebDriver): the first picture's time
from navigation, presents a second over level play, and the countdown's second fitted to
its read-out changes against the page's own clock; each with the browser's version and
the load average. Run after building the preset "web":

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
from harness import countdown, screen, steering  # noqa: E402

VERSIONS = {
    "chromium": ["chromium", "--version"],
    "firefox": ["firefox-esr", "--version"],
    "webkit": ["dpkg-query", "-W", "-f=WebKitGTK ${Version}", "webkit2gtk-driver"],
}


def version(engine):
    return subprocess.run(VERSIONS[engine], capture_output=True, text=True).stdout.strip()


def load():
    return os.getloadavg()[0]


def one_run(engine, site, assets, seconds):
    """(ms to the first picture, presents a second, countdown second in ms) of one visit."""
    browser = ENGINES[engine](site.url, device=devtools.LAPTOP)
    try:
        page_checks.wait_title(browser, "the title")
        first = browser.evaluate("Module.quandrix.firstPresentAt")
        browser.key("Return")
        player = Player(browser, assets, "/tmp")
        player.wait_board()
        browser.evaluate(page_checks.RECORD_COUNTDOWN)
        start = browser.evaluate("[performance.now(), Module.quandrix.presents]")
        end = time.time() + seconds
        while time.time() < end:
            steering.recover_level(player)  # a lost ball: the next try's presents count too
            browser.pump(0.5)
        stop = browser.evaluate("[performance.now(), Module.quandrix.presents]")
        changes = page_checks.countdown_changes(browser.evaluate("Module.quandrix.readouts"),
                                                assets)
        second, _ = countdown.second(changes)
        rate = (stop[1] - start[1]) / ((stop[0] - start[0]) / 1000)
        return first, rate, second * 1000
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
            runs = [one_run(engine, site, assets, args.seconds) for _ in range(args.runs)]
            firsts, rates, seconds = zip(*runs)
            print("%s (%s), load %.2f: first picture %.0f ms (median of %d), presents %.1f a "
                  "second (%.1f to %.1f), countdown second %.1f ms (%.1f to %.1f)" % (
                      engine, version(engine), load(), statistics.median(firsts), len(runs),
                      statistics.median(rates), min(rates), max(rates),
                      statistics.median(seconds), min(seconds), max(seconds)), flush=True)
    finally:
        site.close()


if __name__ == "__main__":
    main()
