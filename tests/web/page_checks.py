"""What the page's tests share: the title awaited, the console read, the native game's
pictures to compare with, level 1 started, a turn at a crossing, the countdown's
read-outs as the page presented them."""

import os
import subprocess
import time

import numpy as np
from PIL import Image

from drivers.page import picture
from harness import screen, steering
from harness.screen import Failure, check


def native_pictures(args, folder, stop_after=None):
    """Runs the scripted run natively; its pictures (and effects) land in folder."""
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               QUANDRIX_CHECKPOINTS=folder)
    if stop_after:
        env["QUANDRIX_STOP_AFTER"] = stop_after
    run = subprocess.run([args.native_run], cwd=args.data, env=env, timeout=240,
                         capture_output=True, text=True)
    check(run.returncode == 0, "the native scripted run failed: %s" % run.stderr.strip())


def load_bmp(path):
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB")).copy()


def compare(name, want, got, artifacts):
    """Fails naming the differing pixels; keeps both pictures and their difference."""
    if want.shape == got.shape and np.array_equal(want, got):
        return
    Image.fromarray(want).save(os.path.join(artifacts, name + "-native.png"))
    Image.fromarray(got).save(os.path.join(artifacts, name + "-browser.png"))
    if want.shape != got.shape:
        raise Failure("%s: the browser's picture is %s, the native one %s"
                      % (name, got.shape, want.shape))
    differs = np.any(want != got, axis=2)
    Image.fromarray((differs * 255).astype(np.uint8)).save(
        os.path.join(artifacts, name + "-difference.png"))
    ys, xs = np.nonzero(differs)
    y, x = ys[0], xs[0]
    raise Failure("%s: %d pixels differ from the native game's, within x %d..%d, y %d..%d; "
                  "the first at (%d, %d): browser %s, native %s (pictures in %s)"
                  % (name, differs.sum(), xs.min(), xs.max(), ys.min(), ys.max(), x, y,
                     tuple(got[y, x]), tuple(want[y, x]), artifacts))


def check_console(browser):
    errors = [text for level, text in browser.console if level in ("error", "assert")]
    check(not errors and not browser.exceptions,
          "the console holds errors: %s" % (errors + browser.exceptions))


RECORD_COUNTDOWN = r"""
(function () {
  var q = Module.quandrix, c = q.context;
  q.readouts = [];
  var last = null;
  q.onPresent = function () {
    var d = c.getImageData(548, 24, 92, 24).data;
    var key = Array.prototype.join.call(d, ',');
    if (key === last) return;
    last = key;
    q.readouts.push({at: performance.now(), pixels: key});
  };
})()
"""


def readout_value(pixels, assets):
    values = np.array([int(v) for v in pixels.split(",")], dtype=np.uint8).reshape(24, 92, 4)
    image = np.zeros((480, 640, 3), np.uint8)
    image[:, :] = screen.BACKGROUND
    image[24:48, 548:640] = values[:, :, :3]
    return screen.read_countdown(image, assets)[0]


def countdown_changes(readouts, assets):
    """(seconds of the page's clock, value) of each read-out the page presented."""
    changes = []
    for r in readouts:
        value = readout_value(r["pixels"], assets)
        if value is not None:
            changes.append((r["at"] / 1000, value))
    return changes


def play_level(browser, player, assets, what):
    """Return on the title: level 1 with the ball rolling and the music."""
    browser.key("Return")
    player.wait_board()
    seen = set()
    end = time.time() + 5
    while time.time() < end and len(seen) < 3:
        where = screen.ball_centre(picture(browser), assets)
        if where:
            seen.add(where)
    check(len(seen) >= 3, "%s: the ball did not roll: seen at %s" % (what, sorted(seen)))
    browser.wait_for("Module.quandrix.audio.musicAnalyser !== undefined", 20,
                     "the music, %s" % what)


def steer(player, press, release, what):
    """At a crossing the ball would roll straight over, the arrow pressed with press()
    turns it that way (a control wired the wrong way fails)."""
    level_map = player.assets.maps()[0]
    try:
        notes, (arrow, cell, course) = steering.turn_at_crossing(player, level_map, 60, press,
                                                                 release)
    except screen.Failure as failure:
        raise Failure("%s: %s" % (what, failure))
    print("%s: %s turned the ball off its course (%s) at cell %s, after %d tries"
          % (what, screen.DIRECTION_NAMES[arrow], screen.DIRECTION_NAMES[course], cell,
             len(notes)))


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


def site_arguments(parser):
    """What every test of the built site is given: the site, the assets and the sources."""
    parser.add_argument("--site", required=True, help="the site's folder (build-web/site)")
    parser.add_argument("--data", required=True)
    parser.add_argument("--source", required=True)
