"""A first visit on a phone's link, for bench/web_figures.py: the site served by ./web's
own server (tools/serve_site.py), or plain, through one slow pipe, and the page's
processor slowed 4x as the slow 4G phone of page audits is.

Every response waits 150 ms, then all of them share one 1.6 Mbit/s pipe: the page's
requests and its service worker's alike, as on one phone's link.
"""

import os
import sys
import threading
import time

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path.insert(0, TESTS)
from drivers import devtools  # noqa: E402
from drivers.devtools import serve_site  # noqa: E402

LATENCY_S = 0.150
BYTES_PER_S = 1.6e6 / 8
CPU_SLOWDOWN = 4
CHUNK = 4096


class Pipe:
    """One link: each chunk written takes its turn and its time on it."""

    def __init__(self):
        self.lock = threading.Lock()
        self.free_at = 0.0
        self.sent = []  # (when, bytes)

    def send(self, write, data):
        for at in range(0, len(data), CHUNK):
            chunk = data[at:at + CHUNK]
            with self.lock:
                self.free_at = max(time.time(), self.free_at) + len(chunk) / BYTES_PER_S
                done = self.free_at
            time.sleep(max(0.0, done - time.time()))
            write(chunk)
            with self.lock:
                self.sent.append((time.time(), len(chunk)))

    def bytes_by(self, when):
        with self.lock:
            return sum(size for at, size in self.sent if at <= when)


class PacedWriter:
    def __init__(self, raw, pipe):
        self.raw, self.pipe = raw, pipe

    def write(self, data):
        self.pipe.send(self.raw.write, bytes(data))
        return len(data)

    def flush(self):
        self.raw.flush()

    def close(self):
        self.raw.close()

    @property
    def closed(self):
        return self.raw.closed


class SlowHandler(serve_site.Handler):
    def setup(self):
        super().setup()
        self.wfile = PacedWriter(self.wfile, self.server.pipe)

    def send_response(self, code, message=None):
        time.sleep(LATENCY_S)
        super().send_response(code, message)


class SlowPlainHandler(SlowHandler):
    """A host that sends the plain files."""

    def send_head(self):
        return serve_site.PlainHandler.send_head(self)


def slow_site(folder, compressed):
    site = serve_site.Site(folder, handler=SlowHandler if compressed else SlowPlainHandler)
    site.server.pipe = Pipe()
    return site


TITLE_AT = "window.Module && Module.quandrix && Module.quandrix.firstPresentAt"
# When the music is heard: the player's output carries sound.
MUSIC_WATCH = r"""
(function () {
  var q = Module.quandrix;
  window.firstKeyAt = null;
  window.musicAt = null;
  window.addEventListener('keydown', function () {
    if (window.firstKeyAt === null) window.firstKeyAt = performance.now();
  }, true);
  var data = new Float32Array(2048);
  var watch = setInterval(function () {
    var a = q.audio.musicAnalyser;
    if (!a) return;
    a.getFloatTimeDomainData(data);
    for (var i = 0; i < data.length; i++) {
      if (data[i] !== 0) {
        window.musicAt = performance.now();
        clearInterval(watch);
        return;
      }
    }
  }, 20);
})()
"""
LAYOUT_SHIFT = r"""
new Promise(function (done) {
  var total = 0;
  new PerformanceObserver(function (list) {
    list.getEntries().forEach(function (e) { if (!e.hadRecentInput) total += e.value; });
  }).observe({type: 'layout-shift', buffered: true});
  setTimeout(function () { done(total); }, 200);
})
"""


def first_visit(folder, compressed):
    """Seconds to the title and KiB served by then, seconds from the first key (pressed
    at the title) to level 1's music, the layout shift, and seconds to the title from
    the worker's cache on the next visit."""
    site = slow_site(folder, compressed)
    browser = devtools.Browser("about:blank")
    try:
        browser.call("Emulation.setCPUThrottlingRate", rate=CPU_SLOWDOWN)
        browser.call("Page.navigate", url=site.url)
        title = browser.wait_for(TITLE_AT, 120, "the title on the slow link") / 1000
        origin = browser.evaluate("performance.timeOrigin") / 1000
        served = site.server.pipe.bytes_by(origin + title) / 1024
        browser.evaluate(MUSIC_WATCH)
        browser.key("Return")
        browser.wait_for("window.musicAt", 120, "the music on the slow link")
        music = browser.evaluate("(window.musicAt - window.firstKeyAt) / 1000")
        shift = browser.evaluate(LAYOUT_SHIFT, awaited=True)
        browser.wait_for("navigator.serviceWorker.controller !== null", 120,
                         "the worker to serve the page")
        browser.evaluate("window.beforeReload = true")
        browser.call("Page.reload")
        cached = browser.wait_for("window.beforeReload === undefined && " + TITLE_AT, 60,
                                  "the title from the cache") / 1000
        return title, served, music, shift, cached
    finally:
        browser.close()
        site.close()
