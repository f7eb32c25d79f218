"""Headless chromium over the DevTools protocol, and the site served to it.

One Browser per test: a private profile folder, a debugging port chosen by chromium
itself, a page at the site's address, the console and exceptions collected.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket  # python3-websocket
from .page_browser import SocketBrowser, data_url_bytes, end_process, png_image  # noqa: F401

# What the page's events say of the page's own document (the main frame's: no parent).
MAIN_FRAME_EVENTS = {"Page.frameStartedLoading": "loading", "Page.frameStoppedLoading": "loaded",
                     "Page.frameNavigated": "gone: the page was replaced by a new document "
                                            "(a reload or a navigation)"}
PAGE_ENDED = {"Inspector.targetCrashed": "gone: the page's process crashed",
              "Inspector.detached": "gone: chromium let the page go"}


# The site served as a plain host serves it, by ./web's server (tools/serve_site.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import serve_site  # noqa: E402


class Site(serve_site.Site):
    """The static site on a free port of localhost, its files plain unless handler says."""

    def __init__(self, folder, port=0, handler=serve_site.PlainHandler, **attributes):
        super().__init__(folder, port, handler, **attributes)


KEYS = {
    # key, code, windowsVirtualKeyCode
    "Return": ("Enter", "Enter", 13),
    "Escape": ("Escape", "Escape", 27),
    "Space": (" ", "Space", 32),
    "Left": ("ArrowLeft", "ArrowLeft", 37),
    "Up": ("ArrowUp", "ArrowUp", 38),
    "Right": ("ArrowRight", "ArrowRight", 39),
    "Down": ("ArrowDown", "ArrowDown", 40),
    "F2": ("F2", "F2", 113),
    "F5": ("F5", "F5", 116),
}


# Screens as the tests emulate them: CSS pixels, device pixel ratio, a phone's or tablet's
# browser (the page's viewport setting counts), a touch screen.
PHONE = dict(width=390, height=844, scale=3, mobile=True, touch=True)
PHONE_LANDSCAPE = dict(width=844, height=390, scale=3, mobile=True, touch=True)
TABLET = dict(width=768, height=1024, scale=2, mobile=True, touch=True)
LAPTOP = dict(width=1280, height=800, scale=1, mobile=False, touch=False)
DESKTOP = dict(width=1920, height=1080, scale=1, mobile=False, touch=False)


class Browser(SocketBrowser):
    """The page's browser as the tests use it; bidi.Firefox and webdriver.WebKit give the
    same calls."""
    name = "chromium"
    sends_touch = True  # its touch events, and a touch screen emulated

    def __init__(self, url, downloads=None, width=800, height=700, device=None, preload=None):
        self.profile = tempfile.mkdtemp(prefix="quandrix-chromium-")
        # Chromium as it comes, but for what driving it needs: no screen here (headless, the
        # browser itself in its new mode); root runs the tests, and chromium refuses root
        # within its sandbox; a debugging port of its choosing; a fresh profile per test;
        # the window's size. Its own autoplay policy keeps the page's audio suspended until
        # a key, as a player's does (--autoplay-policy=user-gesture-required let it play
        # before any); its own GPU process draws the canvas (SwiftShader where no GPU is).
        args = ["chromium", "--headless=new"] + (["--no-sandbox"] if os.geteuid() == 0 else []) + [
                "--remote-debugging-port=0", "--user-data-dir=" + self.profile,
                "--window-size=%d,%d" % (width, height), "about:blank"]
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.time() > deadline or self.process.poll() is not None:
                self.close()
                raise RuntimeError("chromium did not open its debugging port")
            time.sleep(0.05)
        port = open(port_file).read().split()[0]
        targets = self._wait_for_page(port)
        self.ws = websocket.create_connection(targets["webSocketDebuggerUrl"], timeout=60)
        self.console = []      # (level, text)
        self.exceptions = []
        self.events = []
        self.call("Runtime.enable")
        self.call("Log.enable")
        self.call("Page.enable")
        self.call("Inspector.enable")
        self.main_frame = self.call("Page.getFrameTree")["frameTree"]["frame"]["id"]
        if downloads:
            self.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads,
                      eventsEnabled=True)
        if device:
            self.emulate(device)
        if preload:
            self.call("Page.addScriptToEvaluateOnNewDocument", source=preload)
        self.call("Page.navigate", url=url)

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def reload(self):
        self.call("Page.reload")

    def emulate(self, device):
        """The page seen on another screen (a rotation, when the page is open)."""
        self.call("Emulation.setTouchEmulationEnabled", enabled=device["touch"],
                  maxTouchPoints=5 if device["touch"] else 1)
        self.call("Emulation.setDeviceMetricsOverride", width=device["width"],
                  height=device["height"], deviceScaleFactor=device["scale"],
                  mobile=device["mobile"],
                  screenOrientation={"type": "portraitPrimary", "angle": 0}
                  if device["height"] > device["width"] else
                  {"type": "landscapePrimary", "angle": 90})

    def touch(self, kind, x=None, y=None):
        """One finger: "touchStart" or "touchMove" at (x, y) of the page, "touchEnd"."""
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1}]
        self.call("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def offline(self, cut):
        self.call("Network.enable")
        self.call("Network.emulateNetworkConditions", offline=cut, latency=0,
                  downloadThroughput=-1, uploadThroughput=-1)

    def _wait_for_page(self, port):
        deadline = time.time() + 30
        while True:
            try:
                with urllib.request.urlopen("http://127.0.0.1:%s/json" % port) as r:
                    pages = [t for t in json.load(r) if t["type"] == "page"]
                if pages:
                    return pages[0]
            except OSError:
                pass
            if time.time() > deadline:
                raise RuntimeError("chromium shows no page")
            time.sleep(0.05)

    def page_event(self, message):
        method, params = message.get("method"), message.get("params", {})
        frame = params.get("frame", {}).get("id", params.get("frameId"))
        if method in MAIN_FRAME_EVENTS and frame == self.main_frame:
            return MAIN_FRAME_EVENTS[method]
        return PAGE_ENDED.get(method)

    def note(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            self.console.append((params["type"], text))
        elif method == "Log.entryAdded":
            entry = params["entry"]
            self.console.append((entry["level"],
                                 entry.get("text", "") + " " + entry.get("url", "")))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.exceptions.append(details.get("exception", {}).get("description", details["text"]))
        elif method:
            self.events.append(message)

    def evaluate(self, expression, awaited=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=awaited)
        if "exceptionDetails" in result:
            raise RuntimeError("page: %s: %s" % (expression[:60], result["exceptionDetails"]))
        return result["result"].get("value")

    def key(self, name, down=True, up=True):
        key, code, vk = KEYS[name]
        text = " " if name == "Space" else ("\r" if name == "Return" else "")
        if down:
            self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown",
                      key=key, code=code, windowsVirtualKeyCode=vk, text=text)
        if up:
            self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                      windowsVirtualKeyCode=vk)

    def screenshot(self):
        """What the page shows, as an RGB image, without the browser's scroll bars: an
        overlay bar is drawn over the page, and whether it shows changes with the version."""
        self.call("Emulation.setScrollbarsHidden", hidden=True)
        try:
            shot = self.call("Page.captureScreenshot", format="png")
        finally:
            self.call("Emulation.setScrollbarsHidden", hidden=False)
        return png_image(base64.b64decode(shot["data"]))

    def close(self):
        self.close_socket()
        end_process(self.process)
        shutil.rmtree(self.profile, ignore_errors=True)
