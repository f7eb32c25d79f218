"""A first visit on a phone's link, for bench/web_figures.py: the site served by ./web's
own server (tools/serve_site.py, gzip), by Debian's nginx with the configuration of
docs/browser.md (the .gz files of ./web --out beside the plain ones), or plain, reached
through one slow link, and the page's processor slowed 4x as the slow 4G phone of page
audits is.

The link is a relay on loopback in front of the server: each request waits 150 ms before
it reaches the server, and every byte of the answers shares one 1.6 Mbit/s pipe: the
page's requests and its service worker's alike, as on one phone's link.
"""

import os
import shutil
import socket
import sys
import tempfile
import threading
import time

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path.insert(0, TESTS)
from drivers import devtools, web_servers  # noqa: E402
from drivers.devtools import serve_site  # noqa: E402
import gzip_site  # noqa: E402  (tools/, on the path by devtools)

LATENCY_S = 0.150
BYTES_PER_S = 1.6e6 / 8
CPU_SLOWDOWN = 4
CHUNK = 4096
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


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


class SlowLink:
    """A relay on a free loopback port to the server's: requests held LATENCY_S, answers
    through the one pipe."""

    def __init__(self, port):
        self.pipe = Pipe()
        self.target = port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            threading.Thread(target=self.relay, args=(client, server, True), daemon=True).start()
            threading.Thread(target=self.relay, args=(server, client, False),
                             daemon=True).start()

    def relay(self, source, sink, requests):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if requests:
                    time.sleep(LATENCY_S)
                    sink.sendall(data)
                else:
                    self.pipe.send(sink.sendall, data)
        except OSError:
            pass
        finally:
            for end in (source, sink):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def close(self):
        self.listener.close()


class Served:
    """The site served by one of SERVERS, behind the slow link; url, pipe, close()."""

    def __init__(self, folder, server):
        self.scratch = tempfile.mkdtemp(prefix="quandrix-slow-")
        self.host = self.site = None
        if server == "nginx":
            site = os.path.join(self.scratch, "site")
            shutil.copytree(folder, site)
            os.chmod(self.scratch, 0o755)
            gzip_site.gzip_beside(site)
            self.host = web_servers.Nginx(self.scratch, SOURCE, site, "")
            self.host.start()
            port = self.host.port
        else:
            self.site = serve_site.Site(folder, handler=serve_site.Handler if server == "web"
                                        else serve_site.PlainHandler)
            port = self.site.server.server_address[1]
        self.link = SlowLink(port)
        self.pipe = self.link.pipe
        self.url = "http://127.0.0.1:%d/" % self.link.port

    def close(self):
        self.link.close()
        if self.host:
            self.host.stop()
        if self.site:
            self.site.close()
        shutil.rmtree(self.scratch, ignore_errors=True)


SERVERS = {"web": "./web's server (gzip)", "nginx": "nginx, the docs' configuration",
           "plain": "plain files (no compression)"}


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


def first_visit(folder, server):
    """Seconds to the title and KiB served by then, seconds from the first key (pressed
    at the title) to level 1's music, the layout shift, and seconds to the title from
    the worker's cache on the next visit."""
    site = Served(folder, server)
    browser = devtools.Browser("about:blank")
    try:
        browser.call("Emulation.setCPUThrottlingRate", rate=CPU_SLOWDOWN)
        browser.call("Page.navigate", url=site.url)
        title = browser.wait_for(TITLE_AT, 120, "the title on the slow link") / 1000
        origin = browser.evaluate("performance.timeOrigin") / 1000
        served = site.pipe.bytes_by(origin + title) / 1024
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
