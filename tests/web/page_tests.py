#!/usr/bin/python3
"""The page around the game on phones, tablets and larger screens, in headless chromium.

sizes: at 390 x 844, 844 x 390 (a phone, touch), 768 x 1024 (a tablet, touch), 1280 x 800
  and 1920 x 1080: no horizontal scroll, the picture and the controls on the first
  screen, clear of each other and of the safe-area insets, the picture at 4:3 and as
  large as fits beside the controls, scaled nearest (what the screen shows is the canvas
  scaled nearest); a phone turned refits.
touch: on a phone, by touch alone: the controls press exactly the keyboard's key events,
  Return starts, the pad steers at a crossing the way pressed, Space pauses (the
  countdown holds) and resumes, F2 offers the screenshot file, Escape gives up; a
  keyboard key hides the controls, a touch shows them, and a touch restarts an ended game.
offline: the site loaded once, then its server stopped and the network cut: the title
  and a level play from the cache; a rebuild with one changed file is served whole, old
  on the first visit after it, new from the next; the page is installable.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # tests/
import browser_tests  # noqa: E402
from browser_tests import Failure, check, check_console, steer  # noqa: E402
from drivers import devtools  # noqa: E402
from drivers.page import ENGINES, Player, as_array, picture  # noqa: E402
from harness import keys, runner, screen, steering  # noqa: E402
from harness.common import check_common_behaviour  # noqa: E402

TITLE = ("window.Module && Module.quandrix && Module.quandrix.presents > 0 && "
         "document.getElementById('status').textContent === ''")


def wait_title(browser, what):
    """Until the title shows; a page that shows an error instead, or nothing within a
    minute, fails saying what it shows."""
    end = time.time() + 60
    while not browser.evaluate(TITLE):
        browser.pump(0.05)
        error = browser.evaluate("document.getElementById('status').className === 'error'")
        if error or time.time() > end:
            raise Failure("%s did not come: the page says %r; errors %s" % (
                what, browser.evaluate("document.getElementById('status').textContent"),
                [text for level, text in browser.console if level == "error"] +
                browser.exceptions))


LAYOUT = r"""
(function () {
  var rect = function (e) {
    if (e.offsetParent === null) return null;
    var r = e.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  };
  var d = document.documentElement;
  return {width: d.clientWidth, height: d.clientHeight, scrollWidth: d.scrollWidth,
          window: [innerWidth, innerHeight],
          ratio: devicePixelRatio, canvas: rect(Module.quandrix.canvas),
          pad: rect(document.getElementById('pad')),
          buttons: rect(document.getElementById('buttons'))};
})()
"""

# The gaps the page leaves between the picture and each control (8 CSS pixels), and the
# picture's size kept to whole device pixels: what "as large as fits" may lose.
FIT_SLACK = 2 * 8 + 4


def inside(box, left, top, right, bottom):
    x, y, w, h = box
    return x >= left - 0.5 and y >= top - 0.5 and x + w <= right + 0.5 and y + h <= bottom + 0.5


def overlap(a, b):
    return (a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and
            b[1] < a[1] + a[3])


def check_layout(browser, device, what, insets=None):
    """The first screen at one size; returns the layout read from the page."""
    layout = browser.evaluate(LAYOUT)
    width, height, ratio = layout["width"], layout["height"], layout["ratio"]
    # The page is below the first screen: a desktop browser's vertical scroll bar may
    # take its width.
    check(layout["window"] == [device["width"], device["height"]] and
          device["width"] - 20 <= width <= device["width"] and height == device["height"],
          "%s: the page is laid out %d x %d in a window of %s"
          % (what, width, height, layout["window"]))
    check(layout["scrollWidth"] <= width,
          "%s: the page scrolls sideways (%d px wide)" % (what, layout["scrollWidth"]))
    top, right, bottom, left = insets or (0, 0, 0, 0)
    canvas = layout["canvas"]
    controls = [layout["pad"], layout["buttons"]]
    check(inside(canvas, left, top, width - right, height - bottom),
          "%s: the picture %s is not wholly on the first screen %s"
          % (what, canvas, (left, top, width - right, height - bottom)))
    if device["touch"]:
        for name, box in zip(["pad", "buttons"], controls):
            check(box is not None, "%s: no %s shown on a touch screen" % (what, name))
            check(inside(box, left, top, width - right, height - bottom),
                  "%s: the %s %s is not wholly on the first screen inside the safe area %s"
                  % (what, name, box, (left, top, width - right, height - bottom)))
            check(not overlap(box, canvas), "%s: the %s %s lies over the picture %s"
                  % (what, name, box, canvas))
    else:
        check(controls == [None, None], "%s: touch controls shown without a touch screen" % what)
    w, h = round(canvas[2] * ratio), round(canvas[3] * ratio)
    check(3 * w == 4 * h, "%s: the picture is %d x %d device pixels, not 4:3" % (what, w, h))
    free_w, free_h = width - left - right, height - top - bottom
    if device["touch"]:
        pad, buttons = controls
        if width > height:
            free_w -= pad[2] + buttons[2]
        else:
            free_h -= max(pad[3], buttons[3])
    fit = min(free_w, free_h * 4 / 3)
    check(canvas[2] >= fit - FIT_SLACK,
          "%s: the picture is %.1f px wide where %.1f fits beside the controls"
          % (what, canvas[2], fit))
    return layout


def check_nearest(browser, layout, what, artifacts):
    """What the screen shows of the canvas is the canvas scaled nearest: every shown
    pixel is the canvas pixel its centre falls in, or, at the edge of a source pixel, its
    neighbour (the browser may round the edge the other way); no blended colour."""
    source = as_array(browser.canvas_image())
    image = as_array(browser.screenshot())
    ratio = layout["ratio"]
    x, y, w, h = [v * ratio for v in layout["canvas"]]
    check(abs(x - round(x)) < 0.01 and abs(y - round(y)) < 0.01,
          "%s: the picture starts between device pixels, at %.2f, %.2f" % (what, x, y))
    x, y, w, h = round(x), round(y), round(w), round(h)
    shown = image[y:y + h, x:x + w]
    check(shown.shape[:2] == (h, w), "%s: the screenshot (%s) does not hold the picture at %s"
          % (what, image.shape, (x, y, w, h)))
    sx = ((np.arange(w) + 0.5) * 640 / w).astype(int)
    sy = ((np.arange(h) + 0.5) * 480 / h).astype(int)
    near = np.zeros((h, w), bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            pick = source[np.clip(sy + dy, 0, 479)][:, np.clip(sx + dx, 0, 639)]
            near |= np.all(pick == shown, axis=2)
    if not near.all():
        from PIL import Image
        Image.fromarray(shown).save(os.path.join(artifacts, what + "-shown.png"))
        ys, xs = np.nonzero(~near)
        raise Failure("%s: %d shown pixels are no canvas pixel near their place (the first at "
                      "%d, %d of the %d x %d picture): not scaled nearest (in %s)"
                      % (what, (~near).sum(), xs[0], ys[0], w, h, artifacts))


SIZES = [("phone", devtools.PHONE), ("phone-landscape", devtools.PHONE_LANDSCAPE),
         ("tablet", devtools.TABLET), ("laptop", devtools.LAPTOP),
         ("desktop", devtools.DESKTOP)]

# Notch and rounded corners of a phone, in CSS pixels (top, right, bottom, left).
PHONE_INSETS = {"phone": (47, 0, 34, 0), "phone-landscape": (0, 47, 21, 47)}


def set_insets(browser, insets):
    top, right, bottom, left = insets
    browser.call("Emulation.setSafeAreaInsetsOverride",
                 insets={"top": top, "right": right, "bottom": bottom, "left": left})


def as_touched(browser, device):
    """The device as this engine can be it: a touch screen shows the controls at start,
    or, where the driver cannot say there is one (Firefox), at the first touch; WebKitGTK's
    driver sends no touch at all, so there the phones and the tablet are seen without."""
    if not device["touch"]:
        return device
    if not browser.sends_touch:
        return dict(device, touch=False)
    if not controls_shown(browser):
        browser.tap(*centre(browser, "#screen")[:2])
        browser.pump(0.3)
        check(controls_shown(browser), "a touch did not show the touch controls")
    return device


def sizes(args):
    site = devtools.Site(args.site)
    chromium = args.engine == "chromium"
    try:
        for name, device in SIZES:
            browser = args.browser(site.url, device=device)
            try:
                wait_title(browser, "the title at %s" % name)
                browser.pump(0.3)
                device = as_touched(browser, device)
                layout = check_layout(browser, device, name)
                check_nearest(browser, layout, name, args.artifacts)
                print("%s: picture %s, pad %s, buttons %s" % (
                    name, [round(v) for v in layout["canvas"]], layout["pad"] and
                    [round(v) for v in layout["pad"]], layout["buttons"] and
                    [round(v) for v in layout["buttons"]]))
                # A notch is emulated by DevTools alone.
                if name in PHONE_INSETS and chromium:
                    set_insets(browser, PHONE_INSETS[name])
                    browser.pump(0.3)
                    check_layout(browser, device, name + " with a notch", PHONE_INSETS[name])
                if name == "phone":
                    # Turned: the page fits itself to the new screen, the notch on a side.
                    insets = PHONE_INSETS["phone-landscape"] if chromium else None
                    if insets:
                        set_insets(browser, insets)
                    browser.emulate(devtools.PHONE_LANDSCAPE)
                    browser.pump(0.5)
                    # (A picture left at its upright size would not fill the height.)
                    check_layout(browser, dict(devtools.PHONE_LANDSCAPE, touch=device["touch"]),
                                 "phone turned", insets)
                check_console(browser)
            finally:
                browser.close()
    finally:
        site.close()


# --- the phone by touch

KEY_RECORDER = r"""
(function () {
  window.keysSeen = [];
  ['keydown', 'keyup'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      window.keysSeen.push([e.type, e.key, e.code, e.keyCode, e.ctrlKey, e.altKey, e.metaKey,
                            e.repeat]);
    }, true);
  });
})()
"""


def centre(browser, selector):
    x, y, w, h = browser.evaluate(
        "(function(){var r=document.querySelector(\"%s\").getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];})()" % selector)
    return x + w / 2, y + h / 2, w


BUTTONS = {"Return": "Enter", "Space": " ", "Escape": "Escape", "F2": "F2"}


def button(browser, key):
    x, y, _ = centre(browser, "#buttons [data-key='%s']" % BUTTONS[key])
    browser.tap(x, y)


class Pad:
    """The arrows pressed on the pad: the finger put down in the middle, slid out to the
    arrow's side and beyond the pad's edge (the pad keeps the finger), as far as the
    screen's edge, lifted to let go."""

    def __init__(self, browser):
        self.browser = browser

    def press(self, arrow):
        x, y, size = centre(self.browser, "#pad")
        width, height = self.browser.evaluate("[innerWidth, innerHeight]")
        dx, dy = screen.STEP[arrow]
        self.browser.touch("touchStart", x, y)
        self.browser.touch("touchMove", x + dx * size * 0.3, y + dy * size * 0.3)
        self.browser.touch("touchMove", min(max(x + dx * size * 0.7, 0), width - 1),
                           min(max(y + dy * size * 0.7, 0), height - 1))

    def release(self, arrow):
        self.browser.touch("touchEnd")


def keys_seen(browser):
    seen = browser.evaluate("window.keysSeen.splice(0)")
    return [tuple(event) for event in seen]


def keyboard_events(browser, name):
    """The key events of the keyboard's key, as the page sees them."""
    keys_seen(browser)
    browser.key(name)
    return keys_seen(browser)


def controls_shown(browser):
    return browser.evaluate("document.getElementById('pad').offsetParent !== null")


def show_controls(browser):
    """A touch on the picture shows the controls again."""
    browser.tap(*centre(browser, "#screen")[:2])
    check(controls_shown(browser), "a touch did not show the touch controls")
    keys_seen(browser)


def touch(args):
    assets = screen.Assets(args.data, args.source)
    downloads = tempfile.mkdtemp(prefix="quandrix-downloads-")
    site = devtools.Site(args.site)
    browser = args.browser(site.url, downloads=downloads, device=devtools.PHONE)
    try:
        wait_title(browser, "the title")
        browser.evaluate(KEY_RECORDER)
        if args.engine == "chromium":
            check(controls_shown(browser), "no touch controls on a touch screen")
        else:  # Firefox's driver cannot say the screen takes touch: the first touch does
            check(not controls_shown(browser), "touch controls shown before any touch")
            show_controls(browser)
        player = Player(browser, assets, args.artifacts, downloads)

        # The keyboard's arrows, on the title where the game does nothing with them: the
        # events the pad must give. A key of the keyboard hides the controls, a touch shows
        # them again.
        reference = {name: keyboard_events(browser, name) for name in screen.ARROW_KEYS.values()}
        check([[e[0] for e in events] for events in reference.values()] ==
              [["keydown", "keyup"]] * 4, "the keyboard's arrows gave %s" % reference)
        check(not controls_shown(browser), "a keyboard key left the touch controls shown")
        show_controls(browser)

        # The pad pressed on each side gives that arrow, as the keyboard does.
        pad = Pad(browser)
        for arrow, name in screen.ARROW_KEYS.items():
            pad.press(arrow)
            pad.release(arrow)
            got = keys_seen(browser)
            check(got == reference[name], "the pad pressed %s gave %s, the keyboard %s"
                  % (name, got, reference[name]))

        # Each button presses its key as the keyboard does: the same events.
        button(browser, "Return")
        player.wait_board()
        tapped = keys_seen(browser)
        typed = keyboard_events(browser, "Return")  # nothing in a level
        check([e[:2] for e in typed] == [("keydown", "Enter"), ("keyup", "Enter")],
              "the keyboard's Return gave %s" % typed)
        check(tapped == typed, "the Start button gave %s, the keyboard's Return %s"
              % (tapped, typed))
        show_controls(browser)

        # The pad: a finger slid from one way to another, out beyond the pad's edge, presses
        # one arrow after the other, as the keyboard's arrows are pressed and let go.
        x, y, size = centre(browser, "#pad")
        browser.touch("touchStart", x, y - size * 0.3)
        browser.touch("touchMove", x + size * 0.3, y)
        browser.touch("touchMove", x + size * 0.9, y + size * 0.1)
        browser.touch("touchEnd")
        slid = keys_seen(browser)
        want = reference["Up"] + reference["Right"]
        check(slid == want, "the pad slid from up to right gave %s, the keyboard %s"
              % (slid, want))

        steer(player, pad.press, pad.release, "the pad, upright phone")
        browser.emulate(devtools.PHONE_LANDSCAPE)
        browser.pump(0.5)
        check_layout(browser, devtools.PHONE_LANDSCAPE, "turned in a level")
        steer(player, pad.press, pad.release, "the pad, phone on its side")

        # Space pauses: PAUSED, and the countdown holds; Space again resumes.
        steering.recover_level(player)
        button(browser, "Space")
        paused = player.wait_for("PAUSED", lambda im: screen.big_message(im, assets) == "PAUSED",
                                 5)
        before = screen.read_countdown(paused, assets)[0]
        browser.pump(2.0)
        later = picture(browser)
        check(np.array_equal(paused, later),
              "the picture moved in the pause (countdown %s, then %s)"
              % (before, screen.read_countdown(later, assets)[0]))
        button(browser, "Space")
        player.wait_for("the level again", lambda im: screen.big_message(im, assets) is None, 5)

        # F2: the screenshot file, as the keyboard's F2 gives it.
        steering.recover_level(player)
        button(browser, "F2")
        end = time.time() + 10
        files = []
        while time.time() < end and not files:
            browser.pump(0.2)
            files = [f for f in os.listdir(downloads) if f.endswith(".bmp")]
        check(len(files) == 1, "the F2 button gave the downloads %s" % files)
        path = os.path.join(downloads, files[0])
        check(re.fullmatch(r"[a-z]{8}\.bmp", files[0]), "a screenshot named %s" % files[0])
        check(os.path.getsize(path) == 921654, "%s has %d bytes, not 921,654"
              % (files[0], os.path.getsize(path)))
        shot = browser_tests.load_bmp(path)
        browser_tests.compare("touch-screenshot-level-column", picture(browser)[:, :92],
                              shot[:, :92], args.artifacts)

        # Escape gives up, Escape on the title ends the game (status 0), by the buttons; a
        # touch starts a fresh one.
        steering.recover_level(player)
        player.finish(lambda key: button(browser, key))
        browser.pump(0.3)
        browser.evaluate("window.beforeRestart = true")
        browser.tap(*centre(browser, "#screen")[:2])
        browser.wait_for("window.beforeRestart === undefined && " + TITLE, 30,
                         "a fresh game after a touch")
        check_console(browser)
    finally:
        browser.close()
        site.close()
        shutil.rmtree(downloads, ignore_errors=True)
    print("touch: buttons, pad (sliding, steering upright and on its side), pause, F2, "
          "Escape, keyboard hides, touch shows and restarts")


# --- a gamepad

# A pad in the standard mapping, connected once the test says so, as a pad is when its
# first button is pressed.
PAD_STAND_IN = r"""
(function () {
  var buttons = [];
  for (var i = 0; i < 17; i++) buttons.push({pressed: false, touched: false, value: 0});
  var pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
             axes: [0, 0, 0, 0], buttons: buttons};
  window.testPad = pad;
  Object.defineProperty(Navigator.prototype, 'getGamepads',
                        {value: function () { return [pad, null, null, null]; },
                         configurable: true});
  window.connectTestPad = function () {
    var e = new Event('gamepadconnected');
    Object.defineProperty(e, 'gamepad', {value: pad});
    window.dispatchEvent(e);
  };
})();
"""

# The standard mapping's buttons, and the keys they stand for.
PAD_BUTTON = {"Return": 0, "F2": 3, "Escape": 8, "Space": 9, "Up": 12, "Down": 13,
              "Left": 14, "Right": 15}


class Gamepad:
    def __init__(self, browser):
        self.browser = browser

    def set(self, key, pressed):
        self.browser.evaluate("window.testPad.buttons[%d].pressed = %s; "
                              "window.testPad.timestamp++"
                              % (PAD_BUTTON[key], "true" if pressed else "false"))

    def stick(self, x, y):
        self.browser.evaluate("window.testPad.axes[0] = %r; window.testPad.axes[1] = %r" % (x, y))

    def press(self, key):
        """A button held as a person holds it, and at least until the page has read it
        (the page reads the pad at its animation frames, which WebKit under the driver
        sometimes holds back for a third of a second), then let go."""
        self.set(key, True)
        self.browser.pump(keys.HOLD)
        self.settle()
        self.set(key, False)
        self.settle()

    def settle(self):
        """Until the page has read the pad as it stands (two animation frames later)."""
        self.browser.evaluate("window.padRead = 0; requestAnimationFrame(function () {"
                              "requestAnimationFrame(function () { window.padRead = 1; }); })")
        self.browser.wait_for("window.padRead", 5, "two animation frames")

    def arrow_down(self, arrow):
        self.set(screen.ARROW_KEYS[arrow], True)
        self.settle()

    def arrow_up(self, arrow):
        self.set(screen.ARROW_KEYS[arrow], False)
        self.settle()


def pad_keys(browser, what, hold):
    """The key events a hold of the pad gives on the title, where the game does nothing."""
    keys_seen(browser)
    hold()
    browser.pump(0.2)
    return keys_seen(browser)


def gamepad(args):
    assets = screen.Assets(args.data, args.source)
    downloads = tempfile.mkdtemp(prefix="quandrix-downloads-")
    site = devtools.Site(args.site)
    browser = args.browser(site.url, downloads=downloads, device=devtools.PHONE,
                           preload=PAD_STAND_IN)
    try:
        wait_title(browser, "the title")
        browser.evaluate(KEY_RECORDER)
        pad = Gamepad(browser)
        browser.evaluate("window.connectTestPad()")
        player = Player(browser, assets, args.artifacts, downloads)

        # The d-pad and the stick press the keyboard's arrows, each as the keyboard does.
        reference = {name: keyboard_events(browser, name) for name in screen.ARROW_KEYS.values()}
        for name in screen.ARROW_KEYS.values():
            got = pad_keys(browser, name, lambda: pad.press(name))
            check(got == reference[name], "the d-pad's %s gave %s, the keyboard's %s"
                  % (name, got, reference[name]))
        for (x, y), name in [((0.9, 0.3), "Right"), ((-0.2, -0.8), "Up"), ((-0.7, 0.6), "Left"),
                             ((0.1, 0.95), "Down"), ((0.4, -0.3), None)]:
            def hold():
                pad.stick(x, y)
                browser.pump(keys.HOLD)
                pad.settle()
                pad.stick(0, 0)
                pad.settle()
            got = pad_keys(browser, name, hold)
            want = reference[name] if name else []
            check(got == want, "the stick at %s gave %s, not %s" % ((x, y), got, want))

        # Used, the pad hides the touch controls; a touch shows them again.
        if browser.sends_touch:
            if not controls_shown(browser):
                show_controls(browser)
            pad.press("Up")
            check(not controls_shown(browser), "the touch controls stayed shown while the "
                  "gamepad was used")
            show_controls(browser)
        else:
            print("gamepad: the touch controls' hiding not judged: %s's driver sends no touch"
                  % browser.name)

        # A starts level 1; the d-pad steers at a crossing.
        pad.press("Return")
        player.wait_board()
        steer(player, pad.arrow_down, pad.arrow_up, "the gamepad's d-pad")

        # Start pauses (PAUSED, the countdown holds) and resumes.
        steering.recover_level(player)
        pad.press("Space")
        paused = player.wait_for("PAUSED", lambda im: screen.big_message(im, assets) == "PAUSED",
                                 5)
        browser.pump(1.5)
        check(np.array_equal(paused, picture(browser)), "the picture moved in the pause")
        pad.press("Space")
        player.wait_for("the level again", lambda im: screen.big_message(im, assets) is None, 5)

        # Back gives up; then A, Y, the countdown and Back twice as on every platform.
        steering.recover_level(player)
        player.leave_level(pad.press)
        check_common_behaviour(player, press=pad.press)
        check_console(browser)
    finally:
        browser.close()
        site.close()
        shutil.rmtree(downloads, ignore_errors=True)
    print("gamepad: d-pad and stick as the arrows, A, Start, Back, Y; the d-pad steers")


# --- the game played in an engine: what site_keys proves in chromium

def play(args):
    assets = screen.Assets(args.data, args.source)
    native = tempfile.mkdtemp(prefix="quandrix-native-")
    downloads = tempfile.mkdtemp(prefix="quandrix-downloads-")
    site = devtools.Site(args.site)
    browser = None
    try:
        browser_tests.native_pictures(args, native, stop_after="level1")
        browser = args.browser(site.url, downloads=downloads, device=devtools.LAPTOP)
        wait_title(browser, "the title")
        browser.pump(0.3)
        title = browser_tests.load_bmp(os.path.join(native, "title.bmp"))
        browser_tests.compare("title", title, picture(browser), args.artifacts)
        browser.evaluate("Module.quandrix.onPresent = function (whole) { if (whole && "
                         "!window.firstFrame) window.firstFrame = Module.quandrix.canvas"
                         ".toDataURL('image/png'); }")
        browser.key("Return")
        url = browser.wait_for("window.firstFrame", 10, "level 1 after Return")
        browser.evaluate("Module.quandrix.onPresent = null")
        browser_tests.compare("level1", browser_tests.load_bmp(os.path.join(native, "level1.bmp")),
                              as_array(devtools.png_image(
                                  devtools.data_url_bytes(url))), args.artifacts)
        player = Player(browser, assets, args.artifacts, downloads)
        steer(player, lambda a: browser.key(screen.ARROW_KEYS[a], up=False),
              lambda a: browser.key(screen.ARROW_KEYS[a], down=False), "arrow keys")
        steering.recover_level(player)
        browser_tests.compare("title-after-escape", title, player.leave_level(), args.artifacts)
        check_common_behaviour(player)
        check_console(browser)
    finally:
        if browser:
            browser.close()
        site.close()
        shutil.rmtree(native, ignore_errors=True)
        shutil.rmtree(downloads, ignore_errors=True)
    print("play: title and level 1 as the native game's, arrows, F2, countdown, Escape")


# --- offline

def site_hashes(folder):
    hashes = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                hashes[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return hashes


PAGE_HASHES = r"""
Promise.all(%s.map(function (name) {
  return fetch(name).then(function (r) { return r.arrayBuffer(); }).then(function (b) {
    return crypto.subtle.digest('SHA-256', b);
  }).then(function (d) {
    return [name, Array.prototype.map.call(new Uint8Array(d), function (x) {
      return ('0' + x.toString(16)).slice(-2); }).join('')];
  });
}))
"""

WORKER_SETTLED = r"""
navigator.serviceWorker.getRegistration().then(function (r) {
  return !!(r && r.active && r.active.state === 'activated' && !r.installing && !r.waiting);
})
"""


def served(browser, names):
    return dict(browser.evaluate(PAGE_HASHES % list(names), awaited=True))


def build_of(folder):
    with open(os.path.join(folder, "sw.js")) as f:
        return re.search(r"var BUILD = '([0-9a-f]+)'", f.read()).group(1)


def wait_worker(browser, build, what):
    """Until the build is cached and its worker serves the site."""
    end = time.time() + 60
    while time.time() < end:
        if browser.evaluate("Promise.all([caches.has('quandrix-%s'), %s]).then(function (a) {"
                            "return a[0] && a[1]; })" % (build, WORKER_SETTLED.strip()),
                            awaited=True):
            return
        browser.pump(0.3)
    raise Failure("%s: build %s was not cached and serving within 60 s" % (what, build))


def offline(args):
    assets = screen.Assets(args.data, args.source)
    folder = tempfile.mkdtemp(prefix="quandrix-site-")
    shutil.copytree(args.site, folder, dirs_exist_ok=True)
    site = devtools.Site(folder)
    port = site.server.server_address[1]
    browser = args.browser(site.url, device=devtools.LAPTOP)
    chromium = args.engine == "chromium"
    try:
        wait_title(browser, "the title")
        first = build_of(folder)
        wait_worker(browser, first, "the first visit")
        if chromium:  # what makes a page installable is the browser's own: DevTools says it
            errors = browser.call("Page.getInstallabilityErrors")["installabilityErrors"]
            check(errors == [], "the page is not installable: %s" % errors)

        # No server (and in chromium no network either): the title and a level from the
        # cache.
        site.close()
        if chromium:
            browser.offline(True)
        browser.reload()
        wait_title(browser, "the title offline")
        browser_tests.play_level(browser, Player(browser, assets, args.artifacts), assets,
                                 "offline")
        print("offline: the title, level 1 with the ball rolling and the music, from the cache")

        # A rebuild with one file changed.
        with open(os.path.join(folder, "font-licence.txt"), "a") as f:
            f.write("\nRebuilt.\n")
        web = os.path.join(args.source, "src", "web")
        subprocess.run(["/usr/bin/python3", os.path.join(web, "make_offline.py"), folder,
                        os.path.join(web, "sw.js")], check=True)
        second = build_of(folder)
        check(second != first, "the rebuilt site has the build name of the old one")
        old = {name: h for name, h in site_hashes(args.site).items() if name != "sw.js"}
        new = {name: h for name, h in site_hashes(folder).items() if name != "sw.js"}
        site = devtools.Site(folder, port=port)
        if chromium:
            browser.offline(False)

        # The first visit after it: the old build, whole, while the new one is fetched.
        browser.reload()
        wait_title(browser, "the title after the rebuild")
        wait_worker(browser, second, "the visit after the rebuild")
        got = served(browser, old)
        mixed = sorted(name for name in old if got[name] != old[name])
        check(not mixed, "the page open when the rebuild came was served %s of the new build"
              % mixed)
        # From the next load on: the new build, whole.
        browser.reload()
        wait_title(browser, "the title on the second visit after the rebuild")
        got = served(browser, new)
        stale = sorted(name for name in new if got[name] != new[name])
        check(not stale, "the second visit after a rebuild was served the old %s" % stale)
        check_console(browser)
        print("offline: build %s, then %s: the old whole on the first visit after the rebuild, "
              "the new whole from the next (%d files)" % (first, second, len(new)))
    finally:
        browser.close()
        site.close()
        shutil.rmtree(folder, ignore_errors=True)


def in_engine(test):
    def run(args):
        args.browser = ENGINES[args.engine]
        args.native_run = args.native_run and os.path.abspath(args.native_run)
        test(args)
    return run


# CTest gives each 300 s: the runner's bound comes first, with a clearer message.
TESTS = {name: (in_engine(function), 280) for name, function in [
    ("sizes", sizes), ("touch", touch), ("offline", offline), ("gamepad", gamepad),
    ("play", play)]}


def arguments(parser):
    parser.add_argument("--engine", choices=sorted(ENGINES), default="chromium")
    parser.add_argument("--native-run", help="the native scripted_run program (play)")
    parser.add_argument("--site", required=True, help="the site's folder")
    parser.add_argument("--data", required=True)
    parser.add_argument("--source", required=True)


def main():
    return runner.main(__doc__, TESTS, arguments,
                       lambda args: args.test if args.engine == "chromium"
                       else args.engine + "-" + args.test)


if __name__ == "__main__":
    sys.exit(main())
