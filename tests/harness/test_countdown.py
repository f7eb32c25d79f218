#!/usr/bin/python3
"""countdown.watch on a stand-in driver whose pictures show a given run of read-outs,
drawn as the game draws them (the countdown in the right column) and read back by the
harness's own reader."""

import os
import sys
import unittest

import numpy as np

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TESTS_DIR)
from harness import countdown, screen  # noqa: E402
from harness.failure import Failure  # noqa: E402

ASSETS = screen.Assets(os.path.join(TESTS_DIR, "..", "data"), os.path.join(TESTS_DIR, ".."))


def picture(value):
    image = np.zeros((screen.SCREEN_H, screen.SCREEN_W, 3), np.float64)
    image[:] = screen.BACKGROUND
    alpha = ASSETS.text_alpha(str(value), screen.SMALL_POINTS)[..., None]
    x, y = screen.RIGHT_COLUMN_X + 30, screen.HUD_Y + 4
    h, w = alpha.shape[:2]
    image[y:y + h, x:x + w] = (1 - alpha) * image[y:y + h, x:x + w] + alpha * np.array(
        screen.TEXT_COLOUR)
    return np.rint(image).astype(np.uint8)


class ReadOuts:
    """A driver whose grabs show each read-out in turn, 0.2 s apart, then the last."""

    def __init__(self, values):
        self.assets = ASSETS
        self.pictures = [picture(v) for v in values]
        self.now = 0.0

    def grab(self):
        return self.pictures[min(int(self.now / 0.2), len(self.pictures) - 1)]

    def pause(self, seconds):
        self.now += 0.05

    def keep(self, label, image):
        pass


class WatchTest(unittest.TestCase):
    def test_the_stand_in_reads_back(self):
        for value in (30, 29, 31, 9):
            self.assertEqual(screen.read_countdown(picture(value), ASSETS)[0], value)

    def test_going_down_is_watched(self):
        changes = countdown.watch(ReadOuts([30, 29, 28, 27]), 3, every=0)
        self.assertEqual([v for _, v in changes], [30, 29, 28, 27])

    def test_going_up_within_a_try_fails(self):
        # Without the check, 31 starts a run of its own and the watch would end content.
        driver = ReadOuts([30, 29, 31, 30, 29, 28])
        with self.assertRaises(Failure, msg="watch took read-outs 30, 29, 31 within one try"
                               ) as caught:
            countdown.watch(driver, 4, every=0)
        self.assertEqual(str(caught.exception), "the countdown went from 29 to 31")


if __name__ == "__main__":
    unittest.main()
