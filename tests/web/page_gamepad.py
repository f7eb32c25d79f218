"""gamepad: a pad in the standard mapping presses the keyboard's keys, and plays."""

import shutil
import tempfile

import numpy as np

from drivers import devtools
from drivers.page import Player, picture
from harness import keys, screen, steering
from harness.common import check_common_behaviour
from page_checks import check, check_console, steer, wait_title
from page_controls import KEY_RECORDER, controls_shown, keyboard_events, keys_seen, show_controls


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
