"""What the page's tests ask of a browser, whatever its engine, written once over the few
calls each engine's driver makes its own way (devtools.py: chromium; bidi.py: Firefox;
webdriver.py: WebKit).

A driver gives: evaluate(expression, awaited) (the page's own global code, its value as
JSON), pump(seconds) (time passing while the driver reads what the browser says),
key(name, down, up), touch(kind, x, y) where sends_touch, emulate(device), screenshot()
(the page's pixels without the browser's scroll bars), reload(), close(); console and
exceptions (what the page reported); name.
"""

import base64
import io
import json
import subprocess
import time

import websocket  # python3-websocket
from PIL import Image

TAP_SECONDS = 0.1
# The browser answers a call in milliseconds, the slowest (a screenshot, a script awaited
# while the worker installs, a page loaded) in seconds on a busy machine: a call that
# waits longer is hung, and the driver says which.
ANSWER_SECONDS = 30
# A call that outlives the page it went to (reloaded, navigated away, its process ended)
# is never answered: chromium drops an input event whose document was replaced before
# it was handled. It is given this long after the page went, then named.
GONE_SECONDS = 2
# A page being replaced has its new document by then, or it is hung.
SETTLE_SECONDS = 20


class Unanswered(RuntimeError):
    """A call the browser left without an answer: its name, and what became of the page."""


def png_image(data):
    return Image.open(io.BytesIO(data)).convert("RGB")


def data_url_bytes(url):
    return base64.b64decode(url.split(",", 1)[1])


def end_process(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class PageBrowser:
    console = exceptions = None

    def wait_for(self, expression, seconds, what):
        end = time.time() + seconds
        while time.time() < end:
            value = self.evaluate(expression)
            if value:
                return value
            self.pump(0.05)
        raise AssertionError("waited %.0f s for %s" % (seconds, what))

    def tap(self, x, y):
        """A finger put down and lifted a tenth of a second later, as a player's tap; a
        page that the touch replaced (a reload) has its new document before the lift."""
        self.touch("touchStart", x, y)
        self.pump(TAP_SECONDS)
        self.settle()
        self.touch("touchEnd")

    def settle(self):
        """Waits for a page being replaced to be there (a driver that sees it does)."""

    def canvas_image(self, expression="Module.quandrix.canvas"):
        """The canvas's own pixels (whatever the page's scale), as an RGB image."""
        return png_image(data_url_bytes(self.evaluate("%s.toDataURL('image/png')"
                                                      % expression)))


class SocketBrowser(PageBrowser):
    """A browser spoken to over one WebSocket: each call answered by its id, the events
    that come between the answers given to note()."""
    ws = None
    next_id = 0
    # What the page did last, from the driver's events: (time, what) of the last
    # document replaced or page ended; whether a new document is on its way.
    gone = None
    loading = False

    def note(self, message):
        raise NotImplementedError

    def page_event(self, message):
        """The engine's own reading of an event: "gone: ...", "loading", "loaded" or None."""
        raise NotImplementedError

    def _take(self, message):
        what = self.page_event(message)
        if what == "loading":
            self.loading = True
        elif what == "loaded":
            self.loading = False
        elif what:
            self.gone = (time.time(), what.split(": ", 1)[1])
        self.note(message)

    def call(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        sent = time.time()
        gone_before = self.gone
        while True:
            end, why = sent + ANSWER_SECONDS, "in %d s" % ANSWER_SECONDS
            if self.gone is not gone_before:
                end = min(end, self.gone[0] + GONE_SECONDS)
                why = "%d s after %s" % (GONE_SECONDS, self.gone[1])
            left = end - time.time()
            if left <= 0:
                raise Unanswered("%s%s: no answer %s" % (
                    method, " " + params["type"] if "type" in params else "", why))
            self.ws.settimeout(left)
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                continue
            if message.get("id") == mine:
                if "error" in message:
                    raise RuntimeError("%s: %s %s" % (method, message["error"],
                                                      message.get("message", "")))
                return message.get("result", {})
            self._take(message)

    def pump(self, seconds):
        """Reads events for a while (the console, downloads)."""
        end = time.time() + seconds
        while True:
            left = end - time.time()
            if left <= 0:
                return
            self.ws.settimeout(min(left, 0.05))
            try:
                self._take(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                pass

    def settle(self):
        end = time.time() + SETTLE_SECONDS
        while self.loading:
            if time.time() > end:
                raise Unanswered("the page began to load and had not loaded %d s later"
                                 % SETTLE_SECONDS)
            self.pump(0.05)

    def close_socket(self):
        try:
            if self.ws:
                self.ws.close()
        except Exception:
            pass
