"""WebKit: WebKitGTK's MiniBrowser under a private Xvfb, driven by WebKitWebDriver over
W3C WebDriver's HTTP calls; the calls of page_browser.py, so the page's tests run
on it unchanged.

Limits of this driver, named where the tests meet them: pointer actions reach the page
as a mouse, never as touch; the window has no device pixel ratio but the screen's 1;
WebDriver reads no console, so the page's errors are gathered by a listener put into
the page once it has loaded; a long script inside the page is taken for a hung page,
so every call is short.
"""

import base64
import json
import os
import subprocess
import time
import urllib.error
import urllib.request

from .page_browser import ANSWER_SECONDS, PageBrowser, Unanswered, end_process, png_image
from .processes import Scratch, free_port
from .xvfb import XServer

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

# WebDriver's code points for the keys the tests press (\ue006 is Return; \ue007 would be
# the keypad's Enter, with another code).
KEYS = {"Return": "\ue006", "Escape": "\ue00c", "Space": " ", "Left": "\ue012",
        "Up": "\ue013", "Right": "\ue014", "Down": "\ue015", "F2": "\ue032", "F5": "\ue035"}

# Errors and console.error of the page, kept for the tests to read; put in after each load.
CATCHER = r"""
if (!window.quandrixErrors) {
  window.quandrixErrors = [];
  window.addEventListener('error', function (e) {
    window.quandrixErrors.push(['exception', String(e.message)]);
  });
  window.addEventListener('unhandledrejection', function (e) {
    window.quandrixErrors.push(['exception', String(e.reason)]);
  });
  ['error', 'assert'].forEach(function (level) {
    var real = console[level];
    console[level] = function () {
      if (level === 'error' || !arguments[0])
        window.quandrixErrors.push([level, Array.prototype.join.call(arguments, ' ')]);
      return real.apply(console, arguments);
    };
  });
}
"""


TOOLBAR_CSS = """
* { font-size: 4px; padding: 0; margin: 0; min-width: 0; min-height: 0; border-width: 0; }
image { -gtk-icon-transform: scale(0.25); }
entry { min-width: 8px; }
"""


def key_actions(name, down, up):
    """A key's input source for WebDriver's actions: down, up, or both."""
    steps = ([{"type": "keyDown", "value": KEYS[name]}] if down else []) + \
            ([{"type": "keyUp", "value": KEYS[name]}] if up else [])
    return {"type": "key", "id": "keyboard", "actions": steps}


class WebKit(PageBrowser):
    sends_touch = False
    name = "webkit"

    def __init__(self, url, downloads=None, width=800, height=700, device=None, preload=None):
        """preload: WebDriver runs nothing before the page's own script, so it runs once
        the page has loaded."""
        self.console = []
        self.exceptions = []
        # The home, and an X server large enough for the largest screen the tests emulate.
        self.run = Scratch("quandrix-webkit-", log=lambda message: None)
        self.home = self.run.scratch
        self.x = XServer(self.run, 2560, 1600, window_manager=False)
        port = free_port()
        # The browser's toolbar made small: at its usual size it keeps the window wider
        # than a phone's screen.
        os.makedirs(os.path.join(self.home, "config", "gtk-3.0"))
        with open(os.path.join(self.home, "config", "gtk-3.0", "gtk.css"), "w") as f:
            f.write(TOOLBAR_CSS)
        with open(os.path.join(self.home, "config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="%s"\n' % (downloads or os.path.join(self.home, "downloads")))
        # A fresh profile: WebKitGTK keeps its caches and service workers under the home's
        # XDG folders; downloads go to the XDG download folder of user-dirs.dirs.
        env = dict(os.environ, DISPLAY=self.x.display, HOME=self.home,
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   NO_AT_BRIDGE="1")  # no accessibility bus here to join
        # The driver's and the browser's own lines (a web process that crashed says so).
        self.log_path = os.path.join(self.home, "webkit.log")
        with open(self.log_path, "wb") as log:
            self.driver = subprocess.Popen(["WebKitWebDriver", "--port=%d" % port],
                                           stdout=log, stderr=log, env=env)
        self.base = "http://127.0.0.1:%d" % port
        self.session = None
        try:
            self._wait_for_driver()
            # MiniBrowser with its own settings: --automation lets WebKitWebDriver drive it.
            options = {"binary": MINIBROWSER, "args": ["--automation"]}
            self.session = self._http("POST", "/session", {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": options}}})["sessionId"]
            self.chrome = None
            self.emulate(device or dict(width=width, height=height))
            self.navigate(url)
            if preload:
                self.evaluate(preload)
        except Exception:
            self.close()
            raise

    def _wait_for_driver(self):
        deadline = time.time() + 30
        while True:
            try:
                return self._http("GET", "/status")
            except OSError:
                if time.time() > deadline or self.driver.poll() is not None:
                    raise RuntimeError("WebKitWebDriver did not answer")
                time.sleep(0.1)

    def _http(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=ANSWER_SECONDS) as response:
                return json.load(response).get("value")
        except urllib.error.HTTPError as error:
            raise RuntimeError("%s %s: %s%s" % (method, path, error.read().decode()[:300],
                                                self.crashed()))
        except (TimeoutError, urllib.error.URLError) as error:
            if isinstance(error, urllib.error.URLError) and \
                    not isinstance(error.reason, TimeoutError):
                raise
            raise Unanswered("%s %s: no answer in %d s%s" % (method, path, ANSWER_SECONDS,
                                                             self.crashed()))

    def crashed(self):
        """What the browser said of a web process that crashed, or nothing."""
        try:
            with open(self.log_path, errors="replace") as f:
                lines = [line.strip() for line in f if "CRASH" in line.upper()]
        except OSError:
            return ""
        return " (the browser said: %s)" % lines[-1] if lines else ""

    def _call(self, method, path, body=None):
        return self._http(method, "/session/%s%s" % (self.session, path), body)

    # --- the page

    def navigate(self, url):
        self._call("POST", "/url", {"url": url})
        self._catch()

    def reload(self):
        self._call("POST", "/refresh", {})
        self._catch()

    def _catch(self):
        self._call("POST", "/execute/sync", {"script": CATCHER, "args": []})

    def evaluate(self, expression, awaited=False):
        # Indirect eval: the text runs as the page's own global code, as DevTools runs it.
        if awaited:
            script = ("var done = arguments[1]; Promise.resolve((0, eval)(arguments[0])).then("
                      "function (v) { done([true, v === undefined ? null : JSON.stringify(v)]); },"
                      "function (e) { done([false, String(e)]); });")
            ok, text = self._call("POST", "/execute/async", {"script": script,
                                                             "args": [expression]})
            if not ok:
                raise RuntimeError("page: %s: %s" % (expression[:60], text))
        else:
            script = ("var v = (0, eval)(arguments[0]);"
                      "return v === undefined ? null : JSON.stringify(v);")
            text = self._call("POST", "/execute/sync", {"script": script, "args": [expression]})
        return None if text is None else json.loads(text)

    def pump(self, seconds):
        end = time.time() + seconds
        while True:
            for level, text in self.evaluate("window.quandrixErrors ? "
                                             "window.quandrixErrors.splice(0) : []") or []:
                (self.exceptions.append(text) if level == "exception"
                 else self.console.append((level, text)))
            left = end - time.time()
            if left <= 0:
                return
            time.sleep(min(left, 0.05))

    # --- input

    def _actions(self, source):
        self._call("POST", "/actions", {"actions": [source]})

    def key(self, name, down=True, up=True):
        self._actions(key_actions(name, down, up))

    # --- the screen

    def emulate(self, device):
        """The window sized so that the page's viewport is the device's CSS size (the
        browser's own toolbar is measured once and added)."""
        width, height = device["width"], device["height"]
        if self.chrome is None:
            self._call("POST", "/window/rect", {"width": width, "height": height})
            outer = self._call("GET", "/window/rect")
            inner = self.evaluate("[innerWidth, innerHeight]") or [width, height]
            self.chrome = (outer["width"] - inner[0], outer["height"] - inner[1])
        self._call("POST", "/window/rect", {"width": width + self.chrome[0],
                                            "height": height + self.chrome[1]})

    def screenshot(self):
        """What the page shows, without the browser's scroll bar, which WebKit draws over
        the page: hidden by the page's style for the moment of the capture."""
        self.evaluate("(function () { var s = document.createElement('style');"
                      "s.id = 'test-no-scrollbars'; s.textContent = 'html { overflow: hidden; }';"
                      "document.head.appendChild(s); })()")
        try:
            self.evaluate("window.testPainted = 0; requestAnimationFrame(function () {"
                          "requestAnimationFrame(function () { window.testPainted = 1; }); })")
            self.wait_for("window.testPainted", 5, "the page painted without its scroll bar")
            return png_image(base64.b64decode(self._call("GET", "/screenshot")))
        finally:
            self.evaluate("document.getElementById('test-no-scrollbars').remove()")

    def close(self):
        if self.session:
            try:
                self._call("DELETE", "")
            except Exception:
                pass
        end_process(self.driver)
        self.run.cleanup()
