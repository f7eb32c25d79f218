"""long_play: two minutes of play as a player's hands give it (arrows held and tapped,
Return, F2 now and then, a pause), in the engine's own settings: the page's process must
live through it and no frame of the page may stall over a second. The frames are timed by
the page's own animation frames; the canvas is never read."""

import random
import shutil
import tempfile
import time

from drivers import devtools
from harness.screen import Failure
from page_checks import check, check_console, wait_title

SECONDS = 120
STALL_MS = 1000
SEED = 40

# Each animation frame's time, kept in the page: the longest gap, and every gap over a
# second with when it ended. A page reloaded under the play (its process crashed and
# came back) has lost window.longPlay.
FRAMES = r"""
(function () {
  var f = window.longPlay = {last: null, frames: 0, worst: 0, worstAt: 0, stalls: []};
  var tick = function (now) {
    if (f.last !== null) {
      var gap = now - f.last;
      if (gap > f.worst) {
        f.worst = gap;
        f.worstAt = now;
      }
      if (gap > %d) f.stalls.push([Math.round(now), Math.round(gap)]);
    }
    f.last = now;
    f.frames++;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
})()
""" % STALL_MS

ARROWS = ["Left", "Up", "Right", "Down"]


def crash_note(browser):
    """What a socket driver saw become of the page (WebKit's driver puts what its browser
    said into its errors)."""
    gone = getattr(browser, "gone", None)
    return " (%s)" % gone[1] if gone else ""


def frames(browser, what):
    f = browser.evaluate("window.longPlay || null")
    check(f is not None, "%s: the page was replaced under the play: its process crashed%s"
          % (what, crash_note(browser)))
    check(not f["stalls"], "%s: the page's frames stalled over %d ms: %s (ms since the "
          "page's start, gap)" % (what, STALL_MS, f["stalls"]))
    return f


def player_hands(browser, rng, seconds):
    """Keys as a player gives them: mostly arrows held a moment or tapped, Return to start
    or play on, F2 every quarter minute, a pause of a second or two every half minute."""
    start = time.time()
    next_shot, next_pause, next_look = start + 15, start + 30, start + 10
    presses = {"held": 0, "tapped": 0, "F2": 0, "pauses": 0}
    while time.time() - start < seconds:
        now = time.time()
        if now > next_look:
            f = frames(browser, "%.0f s into the play" % (now - start))
            print("%.0f s: %d frames, the longest gap %.0f ms" % (now - start, f["frames"],
                                                                  f["worst"]), flush=True)
            next_look = now + 10
        if now > next_shot:
            browser.key("F2")
            presses["F2"] += 1
            next_shot = now + 15
        elif now > next_pause:
            browser.key("Space")
            browser.pump(rng.uniform(1.0, 2.0))
            browser.key("Space")
            presses["pauses"] += 1
            next_pause = now + 30
        elif rng.random() < 0.15:
            browser.key("Return")
        elif rng.random() < 0.6:
            arrow = rng.choice(ARROWS)
            browser.key(arrow, up=False)
            browser.pump(rng.uniform(0.15, 1.2))
            browser.key(arrow, down=False)
            presses["held"] += 1
        else:
            browser.key(rng.choice(ARROWS))
            presses["tapped"] += 1
        browser.pump(rng.uniform(0.05, 0.4))
    return presses


def long_play(args):
    downloads = tempfile.mkdtemp(prefix="quandrix-downloads-")
    site = devtools.Site(args.site)
    browser = args.browser(site.url, downloads=downloads, device=devtools.LAPTOP)
    try:
        wait_title(browser, "the title")
        browser.evaluate(FRAMES)
        presents = browser.evaluate("Module.quandrix.presents")
        browser.key("Return")
        began = time.time()
        try:
            presses = player_hands(browser, random.Random(SEED), SECONDS)
            f = frames(browser, "after %d s of play" % SECONDS)
        except RuntimeError as error:  # the browser's answer to a call, or none
            raise Failure("%.0f s into the play the page's browser failed: %s%s"
                          % (time.time() - began, error, crash_note(browser)))
        drawn = browser.evaluate("Module.quandrix.presents") - presents
        check(drawn > SECONDS, "the game presented %d pictures in %d s of play"
              % (drawn, SECONDS))
        check_console(browser)
    finally:
        browser.close()
        site.close()
        shutil.rmtree(downloads, ignore_errors=True)
    print("long_play: %d s, arrows held %d times and tapped %d, F2 %d, pauses %d: %d frames, "
          "the longest gap %.0f ms, %d pictures presented"
          % (SECONDS, presses["held"], presses["tapped"], presses["F2"], presses["pauses"],
             f["frames"], f["worst"], drawn))
