"""The page's game as a test drives it, in any engine: ENGINES names each browser's driver
(chromium over DevTools, Firefox over WebDriver BiDi, WebKit over WebDriver), which all give
page_browser.PageBrowser's calls, and Player is the harness's driver (harness/driver.py)
on top: pictures of the canvas, keys as the engine presses them, screenshots into the
browser's downloads."""

import os
import time

import numpy as np
from PIL import Image

from harness.driver import Driver
from harness.screen import check

from .bidi import Firefox
from .devtools import Browser
from .webdriver import WebKit

ENGINES = {"chromium": Browser, "firefox": Firefox, "webkit": WebKit}


def as_array(image):
    return np.asarray(image).copy()


def picture(browser):
    """The canvas's own pixels, never a screenshot with the browser's chrome in it."""
    return as_array(browser.canvas_image())


class Player(Driver):
    """The game in one page of one browser."""

    def __init__(self, browser, assets, artifacts, downloads=None):
        self.browser = browser
        self.assets = assets
        self.artifacts = artifacts
        self.shot_folder = downloads

    def keep(self, label, image):
        Image.fromarray(image).save(os.path.join(self.artifacts, label + ".png"))

    def pause(self, seconds):
        self.browser.pump(seconds)

    def keydown(self, name):
        self.browser.key(name, up=False)

    def keyup(self, name):
        self.browser.key(name, down=False)

    def tap(self, name):
        self.browser.key(name)

    def press(self, name):
        self.tap(name)

    def grab(self):
        return picture(self.browser)

    def alive(self):
        return self.browser.evaluate("Module.quandrix.ended") is None

    def wait_exit(self, timeout=20):
        end = time.time() + timeout
        while self.alive():
            check(time.time() < end, "the game did not end within %d s" % timeout)
            self.pause(0.05)
        return self.browser.evaluate("Module.quandrix.ended")
