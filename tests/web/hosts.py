#!/usr/bin/python3
"""The site on Debian's own web servers, nginx, Apache and lighttpd, each configured by
the block docs/browser.md gives for it (read from the docs, its location made the
test's), the site as `./web --out` writes it (with its .gz files), at a site's root and
in a sub-path. Each server runs on a free loopback port with a configuration file of
its own, its pid, temporary folders and logs in the test's artifacts, and is stopped at
the end (tests/drivers/web_servers.py). Counted from the server's own access log:

- a first visit (the title, level 1 and its music, 8 s more while the worker installs):
  each file fetched once, gzipped where a .gz is beside it, the font by HEAD only;
- the next visit, the level and its music again: nothing asked for but sw.js, 304, and
  the worker's update check asks for sw.js alone, answered 304;
- each licence link of the footer shows its own text, a page beside the game itself;
- the server stopped and the network cut: the title and a level with its music;
- a rebuild (one file changed, its worker and .gz files rewritten) copied over the old
  site: the next visit the old build whole, the one after the new one whole.

Usage: hosts.py SERVER_LAYOUT (nginx_root, apache_sub_path, ...) --site SITE --data DATA
    --source SOURCE --artifacts DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # tests/
from harness import runner  # noqa: E402

# SERVER_LAYOUT: a server of web_servers.HOSTS, a layout of page_beside.LAYOUTS.
TESTS = runner.table("web.", "web", {
    f"{server}_{layout}": ("on_host", 280)
    for server in ("nginx", "apache", "lighttpd") for layout in ("root", "sub_path")})
if __name__ == "__main__":
    runner.answer_list(TESTS)  # before the imports of the test itself

import page_beside  # noqa: E402
import page_offline  # noqa: E402
from first_visit import PRESENCE_ONLY, dated_copy  # noqa: E402
from page_checks import TITLE, check, check_console, play_level, site_arguments  # noqa: E402
from drivers import devtools, web_servers  # noqa: E402
from drivers.page import Player  # noqa: E402
import gzip_site  # noqa: E402  (tools/, on the path by devtools)
from harness import screen  # noqa: E402


def plain_names(folder):
    return {os.path.relpath(os.path.join(root, name), folder)
            for root, _, names in os.walk(folder) for name in names if not name.endswith(".gz")}


def check_first_visit(requests, folder, files):
    asked = [(method, name) for method, name, _, _ in requests]
    twice = sorted({r for r in asked if asked.count(r) > 1})
    check(not twice, "the first visit asked more than once for %s (%s)" % (twice, requests))
    gets = {name for method, name in asked if method == "GET"}
    for what, names in [
            ("fetched what the page only checks is there", gets & PRESENCE_ONLY),
            ("asked for what is not a plain file of the site", gets - files),
            ("never fetched", files - PRESENCE_ONLY - gets),
            ("was sent plain though a .gz is beside it",
             {name for method, name, status, gzipped in requests
              if method == "GET" and not gzipped and os.path.exists(
                  os.path.join(folder, name + ".gz"))}),
            ("made other requests", {"%s %s" % r for r in asked if r[0] != "GET"} -
             {"HEAD " + name for name in PRESENCE_ONLY})]:
        check(not names, "the first visit %s: %s" % (what, sorted(names)))
    failed = [r for r in requests if r[2] != 200]
    check(not failed, "the first visit had answers other than 200: %s" % failed)


def rebuilt(args, folder):
    """The site rebuilt with one file changed, as ./web --out writes it."""
    copy = tempfile.mkdtemp(prefix="quandrix-rebuilt-")
    shutil.copytree(args.site, copy, dirs_exist_ok=True)
    with open(os.path.join(copy, "font-licence.txt"), "a") as f:
        f.write("\nRebuilt.\n")
    web = os.path.join(args.source, "src", "web")
    subprocess.run(["/usr/bin/python3", os.path.join(web, "make_offline.py"), copy,
                    os.path.join(web, "sw.js")], check=True)
    gzip_site.gzip_beside(copy)
    return copy


def build_hashes(args, folder):
    """The hash of each file of the build in folder, its worker aside."""
    names = plain_names(args.site) - {"sw.js"}
    return {name: digest for name, digest in page_offline.site_hashes(folder).items()
            if name in names}


def check_rebuild(args, browser, host, folder):
    first = page_offline.build_of(folder)
    old = build_hashes(args, folder)
    new_site = rebuilt(args, folder)
    try:
        shutil.copytree(new_site, folder, dirs_exist_ok=True)  # deployed over the old one
        second = page_offline.build_of(folder)
        check(second != first, "the rebuilt site has the build name of the old one")
        new = build_hashes(args, folder)
    finally:
        shutil.rmtree(new_site, ignore_errors=True)
    host.start()
    browser.offline(False)
    browser.reload()
    page_offline.wait_title(browser, "the title after the rebuild")
    page_offline.wait_worker(browser, second, "the visit after the rebuild")
    got = page_offline.served(browser, old)
    mixed = sorted(name for name in old if got[name] != old[name])
    check(not mixed, "the page open when the rebuild came was served %s of the new build"
          % mixed)
    browser.reload()
    page_offline.wait_title(browser, "the title on the second visit after the rebuild")
    got = page_offline.served(browser, new)
    stale = sorted(name for name in new if got[name] != new[name])
    check(not stale, "the second visit after the rebuild was served the old %s" % stale)
    print("rebuild: build %s, then %s: the old whole on the visit after it, the new whole "
          "from the next" % (first, second))


def on_host(args):
    """The test named SERVER_LAYOUT."""
    server, _, layout = args.test.partition("_")
    prefix, pages = page_beside.LAYOUTS[layout.replace("_", "-")]
    assets = screen.Assets(args.data, args.source)
    site = dated_copy(args.site)
    root = page_beside.site_tree(site, prefix, pages)
    os.chmod(root, 0o755)  # the servers' workers, as root's nobody, read it
    folder = os.path.join(root, prefix)
    gzip_site.gzip_beside(folder)
    host = web_servers.HOSTS[server](args.artifacts, args.source, root, prefix)
    browser = None
    try:
        host.start()
        game_url = host.url + prefix
        browser = devtools.Browser(game_url, device=devtools.LAPTOP)
        player = Player(browser, assets, args.artifacts)
        browser.wait_for(TITLE, 60, "the title")
        play_level(browser, player, assets, "first visit")
        page_beside.wait_controlled(browser, "first visit")
        browser.pump(8)
        requests = host.taken(prefix)
        print("first visit: %s" % ", ".join("%s %s %d%s" % (m, n, s, " gzip" if g else "")
                                            for m, n, s, g in requests))
        check_first_visit(requests, folder, plain_names(args.site))
        print("first visit: %d requests, each file once, gzipped where a .gz is beside "
              "it, the font by HEAD only" % len(requests))

        browser.reload()
        browser.wait_for(TITLE, 60, "the title on the second visit")
        play_level(browser, player, assets, "second visit")
        browser.pump(2)
        again = host.taken(prefix)
        check(all(r[:3] == ("GET", "sw.js", 304) for r in again),
              "the second visit asked for %s, not only sw.js answered 304" % again)
        print("second visit: %s" % (again or "nothing asked for"))
        # What a browser asks each time it looks for a new build.
        browser.evaluate("navigator.serviceWorker.getRegistration().then(function (r) {"
                         " return r.update(); }).then(function () { return 1; })",
                         awaited=True)
        # (The browser's own check after the reload may come now too: the same request.)
        update = host.taken(prefix)
        check(update and all(r[:3] == ("GET", "sw.js", 304) for r in update),
              "the worker's update check asked for %s, not sw.js answered 304" % update)
        print("update check: %s" % update)

        page_beside.check_licences(browser, folder, game_url, "on " + server)
        page_beside.check_pages(browser, host.url, pages, "on " + server)
        page_beside.go(browser, game_url)
        browser.wait_for(TITLE, 60, "the title after the pages beside")
        check_console(browser)

        host.stop()
        browser.offline(True)
        browser.reload()
        browser.wait_for(TITLE, 60, "the title offline")
        play_level(browser, player, assets, "offline")
        print("offline: the title, level 1 with the ball rolling and the music")

        check_rebuild(args, browser, host, folder)
        check_console(browser)
    finally:
        if browser:
            browser.close()
        host.stop()
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(site, ignore_errors=True)


def main():
    return runner.main(__doc__, TESTS, globals(), site_arguments)


if __name__ == "__main__":
    sys.exit(main())
