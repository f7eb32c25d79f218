"""Headless Firefox over WebDriver BiDi, which Firefox speaks itself on its debugging
port: the same calls as devtools.Browser, so the page's tests run on it unchanged.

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

import devtools

# WebDriver's code points for the keys the tests press.
KEYS = {"Return": "\ue006", "Escape": "\ue00c", "Space": " ", "Left": "\ue012",
        "Up": "\ue013", "Right": "\ue014", "Down": "\ue015", "F2": "\ue032", "F5": "\ue035"}

# Downloads land in a folder of the test's without asking; no update, telemetry or
# other background fetch (this machine has no network but the package archive).
PREFS = {
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.start_downloads_in_tmp_dir": False,
    "browser.download.alwaysOpenPanel": False,
    "media.autoplay.default": 1,  # audio waits for the first key, as for a player
    "app.update.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
}

# A script's value comes back as JSON text: BiDi's own form of values is richer than the
# tests need, and this reads the same in every engine. Indirect eval runs the text as
# the page's own global code, statements included, as DevTools' Runtime.evaluate does.
AS_JSON = "(v) => v === undefined ? null : JSON.stringify(v)"


class Firefox:
    sends_touch = True
    name = "firefox"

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
        self.next_id = 0
        self.console = []
        self.exceptions = []
        self.events = []
        self.ws = None
        try:
            # The socket refuses a connection that says where it comes from.
            self.ws = websocket.create_connection("ws://127.0.0.1:%d/session" % self._port(),
                                                  timeout=60, suppress_origin=True)
            self.call("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})
            self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
            self.call("session.subscribe", events=["log.entryAdded"])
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

    def _note(self, message):
        if message.get("method") != "log.entryAdded":
            if message.get("type") == "event":
                self.events.append(message)
            return
        entry = message["params"]
        if entry.get("type") == "javascript":
            self.exceptions.append(entry.get("text", ""))
        else:
            self.console.append((entry.get("level"), entry.get("text", "")))

    def call(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == mine:
                if message.get("type") == "error":
                    raise RuntimeError("%s: %s: %s" % (method, message.get("error"),
                                                       message.get("message")))
                return message.get("result", {})
            self._note(message)

    def pump(self, seconds):
        end = time.time() + seconds
        self.ws.settimeout(0.05)
        try:
            while time.time() < end:
                try:
                    self._note(json.loads(self.ws.recv()))
                except websocket.WebSocketTimeoutException:
                    pass
        finally:
            self.ws.settimeout(60)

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

    def wait_for(self, expression, seconds, what):
        end = time.time() + seconds
        while time.time() < end:
            value = self.evaluate(expression)
            if value:
                return value
            self.pump(0.05)
        raise AssertionError("waited %.0f s for %s" % (seconds, what))

    # --- input

    def _actions(self, source):
        self.call("input.performActions", context=self.context, actions=[source])

    def key(self, name, down=True, up=True):
        steps = ([{"type": "keyDown", "value": KEYS[name]}] if down else []) + \
                ([{"type": "keyUp", "value": KEYS[name]}] if up else [])
        self._actions({"type": "key", "id": "keyboard", "actions": steps})

    def touch(self, kind, x=None, y=None):
        """One finger: "touchStart" or "touchMove" at (x, y) of the page, "touchEnd"."""
        at = [] if kind == "touchEnd" else [{"type": "pointerMove", "x": round(x),
                                             "y": round(y)}]
        steps = at + {"touchStart": [{"type": "pointerDown", "button": 0}], "touchMove": [],
                      "touchEnd": [{"type": "pointerUp", "button": 0}]}[kind]
        self._actions({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
                       "actions": steps})

    def tap(self, x, y):
        self.touch("touchStart", x, y)
        self.touch("touchEnd")

    # --- the screen

    def emulate(self, device):
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": device["width"], "height": device["height"]},
                  devicePixelRatio=device["scale"])

    def canvas_image(self, expression="Module.quandrix.canvas"):
        url = self.evaluate("%s.toDataURL('image/png')" % expression)
        return devtools.png_image(devtools.data_url_bytes(url))

    def screenshot(self):
        shot = self.call("browsingContext.captureScreenshot", context=self.context,
                         origin="viewport")
        return devtools.png_image(base64.b64decode(shot["data"]))

    def close(self):
        try:
            if self.ws:
                self.call("browser.close")
        except Exception:
            pass
        try:
            if self.ws:
                self.ws.close()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
