#!/usr/bin/python3
"""Figures of the browser build: the site's size (raw and gzipped), the time from
loading the page to the title in headless chromium (first visit, and from the offline
cache), frames drawn and skipped over a minute of play; then, at 1280 x 800 and at a
phone's 390 x 844 with its touch controls, frames drawn a second in level play and the
processor time of chromium's whole process tree, against the native game under Xvfb
driven with the same keys. First, a first visit on a phone's slow link (bench/slow_link.py:
150 ms a request, one 1.6 Mbit/s pipe, the page's processor slowed 4x), served by ./web's
own server, by nginx as docs/browser.md configures it, and plain: the time to the title
and the bytes served by then, from the first key to level 1's music, the layout shift,
and the title from the worker's cache; and the four scores of the page audit
(bench/audit.py), where npm can install it. Each figure is printed with the load average
beside it (the machine may be shared). Run after building the presets "web" and "test":

    /usr/bin/python3 bench/web_figures.py build-web/site [--native build/quandrix]
        [--loads 5] [--seconds 60] [--cost-seconds 20] [--visits 3] [--audits 3]
        [--first-visit-only]
"""

import argparse
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import time

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path.insert(0, TESTS)
import audit  # noqa: E402
import slow_link  # noqa: E402
from drivers import devtools, xvfb  # noqa: E402  (the tests' browser, Xvfb and keys)
from drivers.devtools import serve_site  # noqa: E402
from drivers.processes import Scratch, spawn, stop_process, tree_seconds  # noqa: E402
from harness import screen  # noqa: E402

GROUPS = [
    ("game (wasm)", ["index.wasm"]),
    ("page (HTML, JS)", ["index.html", "index.js"]),
    ("assets", screen.ASSETS + ["favicon.png"]),
    ("music player", ["chiptune3.js", "chiptune3.worklet.js", "libopenmpt.worklet.js"]),
    ("installing", ["manifest.webmanifest", "icon-192.png", "icon-512.png", "sw.js"]),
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


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FIRST_PICTURE = "window.Module && Module.quandrix && Module.quandrix.firstPresentAt"
WORKER_READY = ("navigator.serviceWorker.ready.then(function (r) {"
                " return r.active.state === 'activated'; })")


def load_average():
    return "load average %s" % " ".join(open("/proc/loadavg").read().split()[:3])


def load_to_title(url):
    """Milliseconds from the page's start to its first picture: on a first visit, and on
    the next, served by the service worker from its cache."""
    browser = devtools.Browser(url)
    try:
        first = browser.wait_for(FIRST_PICTURE, 60, "the title")
        browser.evaluate(WORKER_READY, awaited=True)
        browser.call("Page.reload")
        time.sleep(0.2)
        cached = browser.wait_for(FIRST_PICTURE, 60, "the title from the cache")
        check = browser.evaluate("navigator.serviceWorker.controller !== null")
        if not check:
            raise RuntimeError("the second visit was not served by the service worker")
        return first, cached
    finally:
        browser.close()


KEYS = ["Left", "Up", "Right", "Down"]


def start_level(browser, settle):
    """Return on the title, then each present of a drawn frame noted in window.drawn."""
    browser.wait_for("window.Module && Module.quandrix && Module.quandrix.presents > 0", 60,
                     "the title")
    browser.key("Return")
    browser.pump(settle)
    browser.evaluate("window.drawn = []; Module.quandrix.onPresent = function (whole) {"
                     " if (!whole) window.drawn.push(performance.now()); }")


def press_for(press, wait, seconds):
    """An arrow and Return (a lost ball's failure screen: play on) every second, by
    press(key) and wait(seconds); returns the seconds it took."""
    start = time.time()
    k = 0
    while time.time() - start < seconds:
        press(KEYS[k % 4])
        press("Return")
        k += 1
        wait(1.0)
    return time.time() - start


def browser_cost(url, device, seconds):
    """Frames drawn a second in level play and the cores chromium's whole tree used,
    with an arrow and Return pressed every second."""
    browser = devtools.Browser(url, device=device)
    try:
        start_level(browser, 1.0)
        busy = tree_seconds(browser.process.pid)
        span = press_for(browser.key, browser.pump, seconds)
        busy = tree_seconds(browser.process.pid) - busy
        drawn = browser.evaluate("window.drawn")
        return len(drawn) / ((drawn[-1] - drawn[0]) / 1000), busy / span
    finally:
        browser.close()


def native_cost(game, seconds):
    """The cores the native game used under Xvfb (the tests' own), with the same keys."""
    run = Scratch("quandrix-bench-", lambda message: None)
    try:
        x = xvfb.XServer(run, 640, 480, window_manager=False)
        folder = os.path.join(run.scratch, "game")
        shutil.copytree(os.path.join(ROOT, "data"), folder)
        process = spawn([os.path.abspath(game)], cwd=folder,
                        env=dict(x.env(), SDL_AUDIODRIVER="dummy"),
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run.at_exit(lambda: stop_process(process, "the game"))
        time.sleep(2)
        x.key("Return")
        time.sleep(1)
        busy = tree_seconds(process.pid)
        span = press_for(x.key, time.sleep, seconds)
        return (tree_seconds(process.pid) - busy) / span
    finally:
        run.cleanup()


def play(url, seconds):
    """Presents of drawn frames in a minute of level play; the frames the game's clock
    ran in that time are seconds / 16 ms, and those not drawn were skipped."""
    browser = devtools.Browser(url)
    try:
        start_level(browser, 0.5)
        press_for(browser.key, browser.pump, seconds)
        drawn = browser.evaluate("window.drawn")
        span = (drawn[-1] - drawn[0]) / 1000
        return len(drawn), span
    finally:
        browser.close()


def loads_and_play(url, count, seconds):
    loads = [load_to_title(url) for _ in range(count)]
    for label, times in [("first visit", [a for a, _ in loads]),
                         ("from the cache", [b for _, b in loads])]:
        print("load to title, %s: median %.0f ms of %d loads (%s); %s"
              % (label, statistics.median(times), len(times),
                 ", ".join("%.0f" % t for t in times), load_average()))
    drawn, span = play(url, seconds)
    frames = span * 1000 / 16
    print("play: %d frames drawn in %.1f s, %.1f a second; of the %.0f frames the clock ran, "
          "%.0f skipped (%.1f%%)" % (drawn, span, drawn / span, frames, frames - drawn,
                                     100 * (frames - drawn) / frames))


def first_visits(site, count):
    """The first visit on the slow link, from each server of slow_link.SERVERS."""
    for server, name in slow_link.SERVERS.items():
        runs = [slow_link.first_visit(site, server) for _ in range(count)]
        title, served, music, shift, cached = [[run[i] for run in runs] for i in range(5)]
        print("first visit, slow link, CPU slowed %dx, %s: the title %s s (%s KiB served by "
              "then), level 1's music %s s after the first key, layout shift %s; the title "
              "from the cache %s s; %s"
              % (slow_link.CPU_SLOWDOWN, name, spread(title), spread(served, "%.0f"), spread(music),
                 spread(shift, "%.3f"), spread(cached), load_average()))


def spread(values, form="%.2f"):
    """The median, and each value, in runs."""
    return "%s (%s)" % (form % statistics.median(values), ", ".join(form % v for v in values))


def audits(url, count):
    if not count:
        return
    program = audit.lighthouse()
    if program is None:
        print("page audit: skipped, no npm to install Lighthouse with")
        return
    for _ in range(count):
        four, metrics = audit.scores(program, url)
        print("page audit (Lighthouse, mobile): %s; %s; %s"
              % (", ".join("%s %d" % item for item in four.items()),
                 ", ".join("%s %s" % item for item in metrics.items()), load_average()))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("site")
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--cost-seconds", type=float, default=20)
    parser.add_argument("--costs-only", action="store_true",
                        help="only the frames and processor time at the two sizes")
    parser.add_argument("--native", default=os.path.join(ROOT, "build", "quandrix"))
    parser.add_argument("--visits", type=int, default=3, help="first visits on the slow link")
    parser.add_argument("--audits", type=int, default=3, help="page audits")
    parser.add_argument("--first-visit-only", action="store_true",
                        help="only the first visits on the slow link and the page audits")
    args = parser.parse_args()
    print("load average before: %s" % open("/proc/loadavg").read().strip())
    for name, raw, gz in sizes(args.site):
        print("%-16s %9d bytes, gzipped %9d" % (name, raw, gz))
    if not args.costs_only:
        first_visits(args.site, args.visits)
        site = serve_site.Site(args.site)
        try:
            audits(site.url, args.audits)
        finally:
            site.close()
    if args.first_visit_only:
        return
    site = devtools.Site(args.site)
    try:
        if not args.costs_only:
            loads_and_play(site.url, args.loads, args.seconds)
        print(load_average())
        rates = {}
        for name, device in [("1280 x 800", devtools.LAPTOP), ("390 x 844", devtools.PHONE)]:
            rate, cores = browser_cost(site.url, device, args.cost_seconds)
            rates[name] = rate
            print("level play at %s: %.1f frames drawn a second, chromium's tree %.2f of a "
                  "core; %s" % (name, rate, cores, load_average()))
        native = native_cost(args.native, args.cost_seconds)
        print("level play natively under Xvfb: the game %.2f of a core; %s"
              % (native, load_average()))
        drop = 100 * (1 - rates["390 x 844"] / rates["1280 x 800"])
        print("390 x 844 draws %.1f%% fewer frames a second than 1280 x 800 (at most 5%% "
              "allowed): %s" % (drop, "kept" if drop <= 5 else "MISSED"))
    finally:
        site.close()
    print("load average after: %s" % open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
