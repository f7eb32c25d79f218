#!/usr/bin/python3
"""A player's first visit, counted at the server: every request the page, its service
worker and the browser make, in headless chromium with a fresh profile.

- The worker is asked for only once the title is shown: the server holds the first
  request for sw.js until the page has been looked at.
- Over the first visit, with 8 s of level 1 and its music (the level started at the
  title, while the worker installs), every file is served at most once, the font's bytes
  never (only asked whether it is there), and nothing else.
- On the next visit, with the level and its music again, nothing but sw.js is asked for.
- Then with the server stopped and the network cut, a reload still plays the title and
  a level with its music: the first visit left the worker complete.

It counts requests; it does not time them.

Usage: first_visit.py first_visit --site SITE --data DATA --source SOURCE --artifacts DIR
"""

import os
import shutil
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # tests/
from harness import runner  # noqa: E402

TESTS = runner.table("web.", "web", {"first_visit": ("first_visit", 280)})
if __name__ == "__main__":
    runner.answer_list(TESTS)  # before the imports of the test itself

from page_checks import (  # noqa: E402
    TITLE, Failure, check, check_console, play_level, site_arguments)
from drivers import devtools  # noqa: E402
from drivers.devtools import serve_site  # noqa: E402
from drivers.page import Player  # noqa: E402
from harness import screen  # noqa: E402

SERVED_BY_WORKER = ("navigator.serviceWorker.controller !== null && "
                    "navigator.serviceWorker.controller.state === 'activated'")
# Files of the site the page only checks are there: never fetched whole.
PRESENCE_ONLY = {"font.ttf"}


class Counting(serve_site.Handler):
    """./web's own handler, each request written down (method, file, status); the first
    request for sw.js is held until the test lets it go."""

    def send_response(self, code, message=None):
        server = self.server
        name = self.path.split("?")[0].lstrip("/") or "index.html"
        if name == "sw.js" and not server.sw_asked.is_set():
            server.sw_asked.set()
            server.sw_release.wait(60)
        with server.lock:
            server.requests.append((self.command, name, int(code)))
        super().send_response(code, message)


def counting_site(folder):
    site = serve_site.Site(folder, handler=Counting)
    site.server.lock = threading.Lock()
    site.server.requests = []
    site.server.sw_asked = threading.Event()
    site.server.sw_release = threading.Event()
    return site


def taken(site):
    with site.server.lock:
        requests = list(site.server.requests)
        site.server.requests.clear()
    return requests


def wait_title_holding_worker(browser, site):
    """The title; and when the page asked for the worker, whether it had shown it."""
    end = time.time() + 60
    while not site.server.sw_asked.is_set():
        if time.time() > end:
            raise Failure("no request for sw.js within 60 s")
        browser.pump(0.02)
    shown = browser.evaluate("!!(window.Module && Module.quandrix && "
                             "Module.quandrix.firstPresentAt)")
    site.server.sw_release.set()
    check(shown, "sw.js was asked for before the title was shown")
    browser.wait_for(TITLE, 60, "the title")


def dated_copy(site):
    """The site copied, every file dated an hour back, as the site a player meets is: the
    browser keeps a file changed moments ago fresh for moments only (a tenth of its age),
    and would ask the server again for the favicon it looks at twice."""
    folder = tempfile.mkdtemp(prefix="quandrix-site-")
    shutil.copytree(site, folder, dirs_exist_ok=True)
    hour_ago = time.time() - 3600
    for root, _, names in os.walk(folder):
        for name in names:
            os.utime(os.path.join(root, name), (hour_ago, hour_ago))
    return folder


def site_files(folder):
    return {os.path.relpath(os.path.join(root, name), folder)
            for root, _, names in os.walk(folder) for name in names}


def check_first_visit(requests, files):
    asked = [(method, name) for method, name, _ in requests]
    twice = sorted({r for r in asked if asked.count(r) > 1})
    check(not twice, "the first visit asked more than once for %s (%s)" % (twice, requests))
    gets = {name for method, name in asked if method == "GET"}
    unused = sorted(gets & PRESENCE_ONLY)
    check(not unused, "the first visit fetched %s, which the page only checks is there"
          % unused)
    strays = sorted(gets - files)
    check(not strays, "the first visit asked for %s, not files of the site" % strays)
    missing = sorted(files - PRESENCE_ONLY - gets)
    check(not missing, "the first visit never fetched %s, yet the worker holds the site"
          % missing)
    others = sorted({r for r in asked if r[0] != "GET" and r not in
                     {("HEAD", name) for name in PRESENCE_ONLY}})
    check(not others, "the first visit made the requests %s" % others)


def first_visit(args):
    assets = screen.Assets(args.data, args.source)
    folder = dated_copy(args.site)
    files = site_files(folder)
    site = counting_site(folder)
    browser = devtools.Browser(site.url, device=devtools.LAPTOP)
    try:
        player = Player(browser, assets, args.artifacts)
        wait_title_holding_worker(browser, site)
        play_level(browser, player, assets, "first visit")
        browser.wait_for(SERVED_BY_WORKER, 60, "the worker to serve the page")
        browser.pump(8)
        requests = taken(site)
        print("first visit: %s" % ", ".join("%s %s %d" % r for r in requests))
        check_first_visit(requests, files)
        print("first visit: %d requests, each file at most once, no font bytes"
              % len(requests))

        browser.call("Page.reload")
        browser.wait_for(TITLE, 60, "the title on the second visit")
        play_level(browser, player, assets, "second visit")
        browser.pump(2)
        again = taken(site)
        check(all(r[:2] == ("GET", "sw.js") for r in again),
              "the second visit asked for %s" % again)
        print("second visit: %s" % (again or "nothing asked for"))

        site.close()
        browser.offline(True)
        browser.call("Page.reload")
        browser.wait_for(TITLE, 60, "the title offline")
        play_level(browser, player, assets, "offline")
        check_console(browser)
        print("offline: the title, level 1 with the ball rolling and the music")
    finally:
        browser.close()
        site.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    return runner.main(__doc__, TESTS, globals(), site_arguments)


if __name__ == "__main__":
    sys.exit(main())
