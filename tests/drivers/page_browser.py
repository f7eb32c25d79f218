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
        self.touch("touchStart", x, y)
        self.touch("touchEnd")

    def canvas_image(self, expression="Module.quandrix.canvas"):
        """The canvas's own pixels (whatever the page's scale), as an RGB image."""
        return png_image(data_url_bytes(self.evaluate("%s.toDataURL('image/png')"
                                                      % expression)))


class SocketBrowser(PageBrowser):
    """A browser spoken to over one WebSocket: each call answered by its id, the events
    that come between the answers given to note()."""
    ws = None
    next_id = 0

    def note(self, message):
        raise NotImplementedError

    def call(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == mine:
                if "error" in message:
                    raise RuntimeError("%s: %s %s" % (method, message["error"],
                                                      message.get("message", "")))
                return message.get("result", {})
            self.note(message)

    def pump(self, seconds):
        """Reads events for a while (the console, downloads)."""
        end = time.time() + seconds
        self.ws.settimeout(0.05)
        try:
            while time.time() < end:
                try:
                    self.note(json.loads(self.ws.recv()))
                except websocket.WebSocketTimeoutException:
                    pass
        finally:
            self.ws.settimeout(60)

    def close_socket(self):
        try:
            if self.ws:
                self.ws.close()
        except Exception:
            pass
