"""offline: the site from the cache with its server stopped, and a rebuild served whole."""

import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import time

import page_checks
from drivers import devtools
from drivers.page import Player
from harness import screen
from page_checks import Failure, check, check_console, wait_title


def site_hashes(folder):
    hashes = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                hashes[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return hashes


PAGE_HASHES = r"""
Promise.all(%s.map(function (name) {
  return fetch(name).then(function (r) { return r.arrayBuffer(); }).then(function (b) {
    return crypto.subtle.digest('SHA-256', b);
  }).then(function (d) {
    return [name, Array.prototype.map.call(new Uint8Array(d), function (x) {
      return ('0' + x.toString(16)).slice(-2); }).join('')];
  });
}))
"""


WORKER_SETTLED = r"""
navigator.serviceWorker.getRegistration().then(function (r) {
  return !!(r && r.active && r.active.state === 'activated' && !r.installing && !r.waiting);
})
"""


def served(browser, names):
    return dict(browser.evaluate(PAGE_HASHES % list(names), awaited=True))


def build_of(folder):
    with open(os.path.join(folder, "sw.js")) as f:
        return re.search(r"var BUILD = '([0-9a-f]+)'", f.read()).group(1)


def wait_worker(browser, build, what):
    """Until the build is cached and its worker serves the site."""
    end = time.time() + 60
    while time.time() < end:
        if browser.evaluate("Promise.all([caches.has('quandrix-%s'), %s]).then(function (a) {"
                            "return a[0] && a[1]; })" % (build, WORKER_SETTLED.strip()),
                            awaited=True):
            return
        browser.pump(0.3)
    raise Failure("%s: build %s was not cached and serving within 60 s" % (what, build))


def offline(args):
    assets = screen.Assets(args.data, args.source)
    folder = tempfile.mkdtemp(prefix="quandrix-site-")
    shutil.copytree(args.site, folder, dirs_exist_ok=True)
    site = devtools.Site(folder)
    port = site.server.server_address[1]
    browser = args.browser(site.url, device=devtools.LAPTOP)
    chromium = args.engine == "chromium"
    try:
        wait_title(browser, "the title")
        first = build_of(folder)
        wait_worker(browser, first, "the first visit")
        if chromium:  # what makes a page installable is the browser's own: DevTools says it
            errors = browser.call("Page.getInstallabilityErrors")["installabilityErrors"]
            check(errors == [], "the page is not installable: %s" % errors)

        # No server (and in chromium no network either): the title and a level from the
        # cache.
        site.close()
        if chromium:
            browser.offline(True)
        browser.reload()
        wait_title(browser, "the title offline")
        page_checks.play_level(browser, Player(browser, assets, args.artifacts), assets,
                               "offline")
        print("offline: the title, level 1 with the ball rolling and the music, from the cache")

        # A rebuild with one file changed.
        with open(os.path.join(folder, "font-licence.txt"), "a") as f:
            f.write("\nRebuilt.\n")
        web = os.path.join(args.source, "src", "web")
        subprocess.run(["/usr/bin/python3", os.path.join(web, "make_offline.py"), folder,
                        os.path.join(web, "sw.js")], check=True)
        second = build_of(folder)
        check(second != first, "the rebuilt site has the build name of the old one")
        old = {name: h for name, h in site_hashes(args.site).items() if name != "sw.js"}
        new = {name: h for name, h in site_hashes(folder).items() if name != "sw.js"}
        site = devtools.Site(folder, port=port)
        if chromium:
            browser.offline(False)

        # The first visit after it: the old build, whole, while the new one is fetched.
        browser.reload()
        wait_title(browser, "the title after the rebuild")
        wait_worker(browser, second, "the visit after the rebuild")
        got = served(browser, old)
        mixed = sorted(name for name in old if got[name] != old[name])
        check(not mixed, "the page open when the rebuild came was served %s of the new build"
              % mixed)
        # From the next load on: the new build, whole.
        browser.reload()
        wait_title(browser, "the title on the second visit after the rebuild")
        got = served(browser, new)
        stale = sorted(name for name in new if got[name] != new[name])
        check(not stale, "the second visit after a rebuild was served the old %s" % stale)
        check_console(browser)
        print("offline: build %s, then %s: the old whole on the first visit after the rebuild, "
              "the new whole from the next (%d files)" % (first, second, len(new)))
    finally:
        browser.close()
        site.close()
        shutil.rmtree(folder, ignore_errors=True)
