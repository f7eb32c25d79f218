"""touch: the game played on a phone by its touch controls alone."""

import os
import re
import shutil
import tempfile
import time

import numpy as np

import page_checks
from drivers import devtools
from drivers.page import Player, picture
from harness import screen, steering
from page_checks import TITLE, check, check_console, steer, wait_title
from page_controls import (KEY_RECORDER, button, centre, controls_shown, keyboard_events,
                           keys_seen, show_controls)
from page_sizes import check_layout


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
        shot = page_checks.load_bmp(path)
        page_checks.compare("touch-screenshot-level-column", picture(browser)[:, :92],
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
