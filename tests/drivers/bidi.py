"""Headless Firefox over WebDriver BiDi, which Firefox speaks itself on its debugging
port: the calls of page_browser.py, so the page's tests run on it unchanged.

A fresh profile per browser; the port chosen by Firefox and read from the profile; the
console and the page's errors collected from log.entryAdded.
"""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

import websocket  # python3-websocket

from .page_browser import SocketBrowser, end_process, png_image
from .webdriver import key_actions

# Firefox's own settings but for what driving it needs: downloads land in a folder of the
# test's without asking; no update, telemetry or other background fetch (this machine has
# no network but loopback). Its own autoplay policy (media.autoplay.default 1, audible
# sound blocked) keeps the page quiet until a key, as a player's does.
PREFS = {
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.start_downloads_in_tmp_dir": False,
    "browser.download.alwaysOpenPanel": False,
    "app.update.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
}

# What the page's events say of its document (page_browser.SocketBrowser.page_event).
PAGE_EVENTS = {"browsingContext.navigationStarted": "loading",
               "browsingContext.load": "loaded",
               "browsingContext.domContentLoaded": "gone: the page was replaced by a new "
                                                   "document (a reload or a navigation)",
               "browsingContext.contextDestroyed": "gone: the page's tab was closed"}

# A script's value comes back as JSON text: BiDi's own form of values is richer than the
# tests need, and this reads the same in every engine. Indirect eval runs the text as
# the page's own global code, statements included, as DevTools' Runtime.evaluate does.
AS_JSON = "(v) => v === undefined ? null : JSON.stringify(v)"


class Firefox(SocketBrowser):
    sends_touch = True
    name = "firefox"
    context = None

    def __init__(self, url, downloads=None, width=800, height=700, device=None, preload=None):
        self.profile = tempfile.mkdtemp(prefix="quandrix-firefox-")
        prefs = dict(PREFS, **({"browser.download.dir": downloads} if downloads else {}))
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.process = subprocess.Popen(
            ["firefox-esr", "--headless", "--no-remote", "--profile", self.profile,
             "--remote-debugging-port", "0", "--width", str(width), "--height", str(height),
             "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.console = []
        self.exceptions = []
        self.events = []
        try:
            # The socket refuses a connection that says where it comes from.
            self.ws = websocket.create_connection("ws://127.0.0.1:%d/session" % self._port(),
                                                  timeout=60, suppress_origin=True)
            self.call("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})
            self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
            self.call("session.subscribe", events=["log.entryAdded"] + sorted(PAGE_EVENTS))
            if device:
                self.emulate(device)
            if preload:
                self.call("script.addPreloadScript", functionDeclaration="() => {%s}" % preload)
            self.navigate(url)
        except Exception:
            self.close()
            raise

    def _port(self):
        server = os.path.join(self.profile, "WebDriverBiDiServer.json")
        deadline = time.time() + 60
        while True:
            try:
                with open(server) as f:
                    return json.load(f)["ws_port"]
            except (OSError, ValueError, KeyError):
                pass
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("firefox did not open its debugging port")
            time.sleep(0.1)

    # --- the protocol

    def page_event(self, message):
        if message.get("params", {}).get("context") == self.context:
            return PAGE_EVENTS.get(message.get("method"))
        return None

    def note(self, message):
        if message.get("method") != "log.entryAdded":
            if message.get("type") == "event":
                self.events.append(message)
            return
        entry = message["params"]
        if entry.get("type") == "javascript":
            self.exceptions.append(entry.get("text", ""))
        else:
            self.console.append((entry.get("level"), entry.get("text", "")))

    # --- the page

    def navigate(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="interactive")

    def reload(self):
        self.call("browsingContext.reload", context=self.context, wait="interactive")

    def evaluate(self, expression, awaited=False):
        run = "(0, eval)(%s)" % json.dumps(expression)
        text = ("Promise.resolve(%s).then(%s)" % (run, AS_JSON) if awaited
                else "(%s)(%s)" % (AS_JSON, run))
        result = self.call("script.evaluate", expression=text, awaitPromise=awaited,
                           target={"context": self.context}, resultOwnership="none")
        if result.get("type") == "exception":
            raise RuntimeError("page: %s: %s" % (expression[:60],
                                                 result["exceptionDetails"].get("text")))
        value = result["result"]
        return json.loads(value["value"]) if value.get("type") == "string" else None

    # --- input

    def _actions(self, source):
        self.call("input.performActions", context=self.context, actions=[source])

    def key(self, name, down=True, up=True):
        self._actions(key_actions(name, down, up))

    def touch(self, kind, x=None, y=None):
        """One finger: "touchStart" or "touchMove" at (x, y) of the page, "touchEnd"."""
        at = [] if kind == "touchEnd" else [{"type": "pointerMove", "x": round(x),
                                             "y": round(y)}]
        steps = at + {"touchStart": [{"type": "pointerDown", "button": 0}], "touchMove": [],
                      "touchEnd": [{"type": "pointerUp", "button": 0}]}[kind]
        self._actions({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
                       "actions": steps})

    # --- the screen

    def emulate(self, device):
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": device["width"], "height": device["height"]},
                  devicePixelRatio=device["scale"])

    def screenshot(self):
        shot = self.call("browsingContext.captureScreenshot", context=self.context,
                         origin="viewport")
        return png_image(base64.b64decode(shot["data"]))

    def close(self):
        try:
            if self.ws:
                self.call("browser.close")
        except Exception:
            pass
        self.close_socket()
        end_process(self.process)
        shutil.rmtree(self.profile, ignore_errors=True)
