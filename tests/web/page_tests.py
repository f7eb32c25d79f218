#!/usr/bin/python3
"""The page around the game on phones, tablets and larger screens, in chromium, Firefox or
WebKit (--engine), each test in a file of its own:

sizes (page_sizes.py): at 390 x 844, 844 x 390 (a phone, touch), 768 x 1024 (a tablet,
  touch), 1280 x 800 and 1920 x 1080: no horizontal scroll, the picture and the controls
  on the first screen, clear of each other and of the safe-area insets, the picture at
  4:3 and as large as fits beside the controls, scaled nearest (what the screen shows is
  the canvas scaled nearest); a phone turned refits.
touch (page_touch.py): on a phone, by touch alone: the controls press exactly the
  keyboard's key events, Return starts, the pad steers at a crossing the way pressed,
  Space pauses (the countdown holds) and resumes, F2 offers the screenshot file, Escape
  gives up; a keyboard key hides the controls, a touch shows them, and a touch restarts
  an ended game.
gamepad (page_gamepad.py): a pad's buttons and stick press exactly the keyboard's key
  events, and the game plays by the pad alone.
offline (page_offline.py): the site loaded once, then its server stopped and the network
  cut: the title and a level play from the cache; a rebuild with one changed file is
  served whole, old on the first visit after it, new from the next; the page is
  installable.
beside (page_beside.py): once the worker serves the page, each licence link shows its own
  text (offline too), and a page of the site beside the game shows itself, with the game
  at a site's root and in a sub-path.
long_play (page_long_play.py): two minutes of a player's keys (arrows held and tapped,
  Return, F2, a pause): the page's process lives through it and no animation frame of the
  page stalls over a second.
play (here): the title and level 1's first frame as the native game's, the arrows at a
  crossing, Escape, and what every platform does alike (harness/common.py).
"""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # tests/
from harness import runner  # noqa: E402

# Each test and the engines it runs in: CTest's web.page_NAME in chromium (whose "play" is
# web.site_keys, browser_tests.py), web.ENGINE_NAME in the others. WebKitGTK's driver
# sends no touch, so touch is judged in chromium and Firefox alone. The touch test steers
# the ball against the wall clock in chromium, as web.site_keys does: nothing else runs
# beside it there.
ENGINES_OF = {
    "sizes": ("chromium", "firefox", "webkit"),
    "touch": ("chromium", "firefox"),
    "offline": ("chromium", "firefox", "webkit"),
    "gamepad": ("chromium", "firefox", "webkit"),
    "play": ("firefox", "webkit"),
    "beside": ("chromium", "firefox", "webkit"),
    "long_play": ("chromium", "firefox", "webkit"),
}
SERIAL = {"web.page_touch"}


def runs(name, engines):
    for engine in engines:
        if engine == "chromium":
            ctest, args = f"web.page_{name}", (name,)
        else:
            ctest, args = f"web.{engine}_{name}", (name, "--engine", engine)
        yield ctest, args, ("RUN_SERIAL",) if ctest in SERIAL else ()


# Each test's function: NAME in page_NAME.py, play here.
TESTS = {name: runner.Test("play" if name == "play" else f"page_{name}.{name}", 280, "web",
                           tuple(runs(name, engines)))
         for name, engines in ENGINES_OF.items()}
if __name__ == "__main__":
    runner.answer_list(TESTS)  # before the imports of the tests themselves

import page_checks  # noqa: E402
from drivers import devtools  # noqa: E402
from drivers.page import ENGINES, Player, as_array, picture  # noqa: E402
from harness import runner, screen, steering  # noqa: E402
from harness.common import check_common_behaviour  # noqa: E402
from page_checks import check_console, steer, wait_title  # noqa: E402


def play(args):
    assets = screen.Assets(args.data, args.source)
    native = tempfile.mkdtemp(prefix="quandrix-native-")
    downloads = tempfile.mkdtemp(prefix="quandrix-downloads-")
    site = devtools.Site(args.site)
    browser = None
    try:
        page_checks.native_pictures(args, native, stop_after="level1")
        browser = args.browser(site.url, downloads=downloads, device=devtools.LAPTOP)
        wait_title(browser, "the title")
        browser.pump(0.3)
        title = page_checks.load_bmp(os.path.join(native, "title.bmp"))
        page_checks.compare("title", title, picture(browser), args.artifacts)
        browser.evaluate("Module.quandrix.onPresent = function (whole) { if (whole && "
                         "!window.firstFrame) window.firstFrame = Module.quandrix.canvas"
                         ".toDataURL('image/png'); }")
        browser.key("Return")
        url = browser.wait_for("window.firstFrame", 10, "level 1 after Return")
        browser.evaluate("Module.quandrix.onPresent = null")
        page_checks.compare("level1", page_checks.load_bmp(os.path.join(native, "level1.bmp")),
                            as_array(devtools.png_image(devtools.data_url_bytes(url))),
                            args.artifacts)
        player = Player(browser, assets, args.artifacts, downloads)
        steer(player, lambda a: browser.key(screen.ARROW_KEYS[a], up=False),
              lambda a: browser.key(screen.ARROW_KEYS[a], down=False), "arrow keys")
        steering.recover_level(player)
        page_checks.compare("title-after-escape", title, player.leave_level(), args.artifacts)
        check_common_behaviour(player)
        check_console(browser)
    finally:
        if browser:
            browser.close()
        site.close()
        shutil.rmtree(native, ignore_errors=True)
        shutil.rmtree(downloads, ignore_errors=True)
    print("play: title and level 1 as the native game's, arrows, F2, countdown, Escape")


def in_engine(test):
    def run(args):
        args.browser = ENGINES[args.engine]
        args.native_run = args.native_run and os.path.abspath(args.native_run)
        test(args)
    return run


def arguments(parser):
    parser.add_argument("--engine", choices=sorted(ENGINES), default="chromium")
    parser.add_argument("--native-run", help="the native scripted_run program (play)")
    page_checks.site_arguments(parser)


def main():
    return runner.main(__doc__, TESTS, globals(), arguments,
                       lambda args: args.test if args.engine == "chromium"
                       else args.engine + "-" + args.test, in_engine)


if __name__ == "__main__":
    sys.exit(main())
