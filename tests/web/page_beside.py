"""beside: the worker answers only the game's page. Once it controls the page, each
licence link of the footer shows its own text, and a page of the site beside the game
shows itself: the game at a site's root with a page in a folder of that site, and the
game in a sub-path with a page in its folder and one beside it. Offline, each licence is
still its own text, from the cache. The checks are the hosts' tests' too (hosts.py)."""

import json
import os
import shutil
import tempfile
import time

from drivers import devtools
from page_checks import Failure, check, check_console, wait_title

# Where the game is in the site, and the host's own pages around it.
LAYOUTS = {
    "root": ("", ["blog/"]),
    "sub-path": ("games/quandrix/", ["games/quandrix/news/", "games/"]),
}
SERVED_BY_WORKER = "navigator.serviceWorker && navigator.serviceWorker.controller !== null"
LINKS = ("Array.prototype.map.call(document.querySelectorAll('footer a'), "
         "function (a) { return a.getAttribute('href'); })")
# A text file as the engine shows it (its text in a <pre>), or what the page shows instead.
SHOWN = r"""
(function () {
  var pre = document.contentType === 'text/plain' && document.querySelector('pre');
  return {type: document.contentType, game: !!window.Module, charset: document.characterSet,
          text: pre ? pre.textContent : (document.body ? document.body.innerText : '')};
})()
"""


def beside_page(where):
    return "A page of the host at /%s, not the game." % where


def site_tree(site, prefix, pages):
    """A site's folder with the game at prefix and the host's pages beside it."""
    root = tempfile.mkdtemp(prefix="quandrix-host-")
    shutil.copytree(site, os.path.join(root, prefix), dirs_exist_ok=True)
    # What a browser asks of a site for a page without an icon (a text file).
    shutil.copy(os.path.join(site, "favicon.png"), os.path.join(root, "favicon.ico"))
    for where in pages:
        os.makedirs(os.path.join(root, where), exist_ok=True)
        with open(os.path.join(root, where, "index.html"), "w") as f:
            f.write("<!doctype html><html lang=en><meta charset=utf-8><title>beside</title>"
                    "<link rel=icon href=\"data:,\">"
                    "<p>%s</p></html>\n" % beside_page(where))
    return root


def go(browser, url):
    """The page at url, loaded."""
    browser.navigate(url)
    end = time.time() + 30
    while time.time() < end:
        try:
            if browser.evaluate("location.href === %s && document.readyState === 'complete'"
                                % json.dumps(url)):
                return
        except RuntimeError:  # the page between two documents
            pass
        browser.pump(0.1)
    raise Failure("%s did not load within 30 s" % url)


def flat(text):
    return " ".join(text.split())


def check_licences(browser, folder, game_url, what):
    """On the game's page, each licence link of its footer opened shows that file's own
    text; back on the game's page at the end."""
    links = browser.evaluate(LINKS)
    licences = sorted(name for name in os.listdir(folder)
                      if name.lower().endswith(("licence.txt", "license.txt")))
    check(sorted(links) == licences, "%s: the footer links %s, the site's licences are %s"
          % (what, links, licences))
    for link in links:
        go(browser, game_url + link)
        shown = browser.evaluate(SHOWN)
        # Read as the engine read it: a host that names no character set gets its guess.
        with open(os.path.join(folder, link), "rb") as f:
            want = f.read().decode(shown["charset"], errors="replace")
        check(not shown["game"] and flat(shown["text"]) == flat(want),
              "%s: %s showed %s (%s), not its own text: %r"
              % (what, link, "the game's page" if shown["game"] else "another text",
                 shown["type"], shown["text"][:120]))
    print("%s: %s each showed its own text" % (what, ", ".join(links)))
    go(browser, game_url)
    wait_title(browser, "%s: the game's page after the licences" % what)


def check_pages(browser, base_url, pages, what):
    for where in pages:
        go(browser, base_url + where)
        shown = browser.evaluate(SHOWN)
        check(not shown["game"] and flat(shown["text"]) == beside_page(where),
              "%s: /%s showed %s: %r" % (what, where, "the game's page" if shown["game"]
                                         else "another page", shown["text"][:120]))
    print("%s: %s each showed itself" % (what, ", ".join("/" + p for p in pages)))


def wait_controlled(browser, what):
    browser.wait_for(SERVED_BY_WORKER, 60, "%s: the worker to serve the page" % what)


def beside(args):
    for layout, (prefix, pages) in LAYOUTS.items():
        root = site_tree(args.site, prefix, pages)
        site = devtools.Site(root)
        game_url = site.url + prefix
        browser = args.browser(game_url, device=devtools.LAPTOP)
        what = "%s, the game at /%s" % (layout, prefix)
        try:
            wait_title(browser, "%s: the title" % what)
            wait_controlled(browser, what)
            check_licences(browser, args.site, game_url, what)
            check_pages(browser, site.url, pages, what)
            go(browser, game_url)
            wait_title(browser, "%s: the title after the pages beside" % what)
            check_console(browser)
            site.close()
            if args.engine == "chromium":
                browser.offline(True)
            check_licences(browser, args.site, game_url, what + ", offline")
        finally:
            browser.close()
            site.close()
            shutil.rmtree(root, ignore_errors=True)
