#!/usr/bin/python3
"""The browser build in headless chromium, against the native game.

scripted: the scripted run (tests/web/scripted_run.cpp) as a page and natively; the
  five pictures (title, level 1's first frame, PAUSED, the win and the failure
  screens) must be the same pixels, and the page's mixer must have been asked for the
  same effects in the same order as the native one.
site: the real site with real key presses: the title and level 1's first frame as the
  native game draws them, arrows, Space, F2, Escape by what they do, the countdown
  against the wall clock, the music and the effects, and no error in the console.

A failure says what differs and leaves the pictures in the artifacts folder.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import types
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # tests/
from harness import runner  # noqa: E402

# Measured on an idle machine: 31 s and 45 s. The site's countdown is timed against the
# wall clock, so nothing else runs beside it.
TESTS = {
    "scripted": runner.Test("scripted", 280, "web",
                            (("web.scripted_pictures", ("scripted",), ()),)),
    "site": runner.Test("site_test", 280, "web",
                        (("web.site_keys", ("site",), ("RUN_SERIAL",)),)),
}
if __name__ == "__main__":
    runner.answer_list(TESTS)  # before the imports of the tests themselves

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

from drivers import devtools  # noqa: E402
from drivers.page import Player, as_array, picture  # noqa: E402
from harness import countdown, screen, steering  # noqa: E402
from harness.common import check_common_behaviour  # noqa: E402
from harness.driver import RESULT_MESSAGES  # noqa: E402
from page_checks import (  # noqa: E402
    RECORD_COUNTDOWN, TITLE, Failure, check, check_console, compare, countdown_changes, load_bmp,
    native_pictures, readout_value, steer)

SOUND_FILES = screen.EFFECTS  # by sound id, as the scripted run logs them


# --- the scripted run

def scripted(args):
    native = tempfile.mkdtemp(prefix="quandrix-native-")
    try:
        native_pictures(args, native)
        site = devtools.Site(args.page)
        browser = devtools.Browser(site.url)
        try:
            browser.wait_for("window.Module && Module.quandrix && Module.quandrix.ended !== null",
                             180, "the scripted run to end in the page")
            check(browser.evaluate("Module.quandrix.ended") == 0,
                  "the scripted page ended with status %s: %s" % (
                      browser.evaluate("Module.quandrix.ended"),
                      browser.evaluate("document.getElementById('status').textContent")))
            shots = browser.evaluate("Module.quandrix.checkpoints") or {}
            for name in ["title", "level1", "paused", "win", "failure"]:
                check(name in shots, "the page never showed the %s picture" % name)
                got = as_array(devtools.png_image(devtools.data_url_bytes(shots[name])))
                compare(name, load_bmp(os.path.join(native, name + ".bmp")), got, args.artifacts)
            with open(os.path.join(native, "sounds.txt")) as f:
                want = [SOUND_FILES[int(line)] for line in f]
            asked = browser.evaluate("Module.quandrix.audio.asked")
            check(asked == want, effects_difference(asked, want))
            check_console(browser)
        finally:
            browser.close()
            site.close()
    finally:
        shutil.rmtree(native, ignore_errors=True)
    print("scripted: the five pictures and %d effects as the native game's" % len(want))


def effects_difference(asked, want):
    at = 0
    while at < min(len(asked), len(want)) and asked[at] == want[at]:
        at += 1
    return ("the page's mixer was asked for %d effects, the native one for %d; they part at "
            "request %d: page %s, native %s" % (
                len(asked), len(want), at + 1, " ".join(asked[at:at + 3]) or "nothing",
                " ".join(want[at:at + 3]) or "nothing"))


# --- the real site


# A frame is 16 ms; the page's turn on this shared machine can take a few more. A timer
# slowed as in a hidden tab would take 1000.
HIDE_TO_PAUSE_MS = 500
THROTTLED_HIDE = r"""
(function () {
  // Timers as a hidden tab has them: none fires within the second after the hide, those
  // already waiting included.
  var realSet = window.setTimeout, realClear = window.clearTimeout;
  var timers = {}, next = 0, hiddenAt = null;
  window.setTimeout = function (f, ms) {
    var id = 'slowed-' + next++;
    var run = function () {
      var now = performance.now();
      if (hiddenAt !== null && now < hiddenAt + 1000) {
        timers[id] = realSet(run, hiddenAt + 1000 - now);
        return;
      }
      delete timers[id];
      f();
    };
    timers[id] = realSet(run, ms);
    return id;
  };
  window.clearTimeout = function (id) {
    if (id in timers) {
      realClear(timers[id]);
      delete timers[id];
    } else {
      realClear(id);
    }
  };
  window.unslowTimers = function () {
    hiddenAt = null;
    armed = false;
    window.setTimeout = realSet;
    window.clearTimeout = realClear;
  };
  window.hiddenUntilPresent = null;
  // Hidden while a frame's wait is on a timer (the next timer of a few milliseconds the
  // page sets after a short while), just after it was set.
  var armed = false;
  var hide = function () {
    hiddenAt = performance.now();
    Module.quandrix.onPresent = function () {
      if (window.hiddenUntilPresent === null)
        window.hiddenUntilPresent = performance.now() - hiddenAt;
    };
    Object.defineProperty(document, 'hidden', {value: true, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  };
  var slowedSet = window.setTimeout;
  window.setTimeout = function (f, ms) {
    var id = slowedSet(f, ms);
    if (armed && ms >= 2 && ms <= 16) {
      armed = false;
      window.setTimeout = slowedSet;
      Promise.resolve().then(hide);
    }
    return id;
  };
  realSet(function () { armed = true; }, 200);
})()
"""


def set_hidden(browser, hidden):
    """The page told its tab was hidden or shown, as the browser tells it."""
    browser.evaluate("Object.defineProperty(document, 'hidden', {value: %s, configurable: true});"
                     "document.dispatchEvent(new Event('visibilitychange'))"
                     % ("true" if hidden else "false"))


def fatal_line(args):
    """A site without its font: the game's one line on the page and in the console."""
    folder = tempfile.mkdtemp(prefix="quandrix-site-")
    try:
        shutil.copytree(args.site, folder, dirs_exist_ok=True)
        os.remove(os.path.join(folder, "font.ttf"))
        site = devtools.Site(folder)
        browser = devtools.Browser(site.url)
        try:
            browser.wait_for("window.Module && Module.quandrix && Module.quandrix.ended === 1",
                             60, "the game to end with status 1 without its font")
            line = browser.evaluate("document.getElementById('status').textContent")
            check(line.startswith("Font error: "), "the page's line is %r" % line)
            errors = [text for level, text in browser.console if level == "error"]
            check(line in errors, "the console lacks the line %r: %s" % (line, errors))
            check(not browser.exceptions, "exceptions: %s" % browser.exceptions)
        finally:
            browser.close()
            site.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("site without its font: %r on the page and in the console" % line)


def resume(browser, assets, artifacts):
    """Space ends the pause: PAUSED goes within a few seconds. The level runs on, so it may
    end meanwhile (a lost ball shows its own screen at once): any picture but PAUSED."""
    browser.key("Space")
    end = time.time() + 5
    while True:
        image = picture(browser)
        shown = screen.big_message(image, assets)
        if shown != "PAUSED":
            if shown is not None:
                print("after Space: %s shown, the level ended once it ran on" % shown)
            return
        if time.time() > end:
            Image.fromarray(image).save(os.path.join(artifacts, "paused-after-space.png"))
            raise Failure("PAUSED stayed 5 s after Space (picture in %s)" % artifacts)
        browser.pump(0.1)


def site_test(args):
    assets = screen.Assets(args.data, args.source)
    native = tempfile.mkdtemp(prefix="quandrix-native-")
    downloads = tempfile.mkdtemp(prefix="quandrix-downloads-")
    try:
        native_level = native_music_level(args.native_game, args.data)
        native_pictures(args, native, stop_after="level1")
        title = load_bmp(os.path.join(native, "title.bmp"))
        level1 = load_bmp(os.path.join(native, "level1.bmp"))
        site = devtools.Site(args.site)
        browser = devtools.Browser(site.url, downloads=downloads)
        try:
            run_site(browser, assets, title, level1, downloads, args.artifacts, args.data,
                     native_level)
        finally:
            browser.close()
            site.close()
        fatal_line(args)
    finally:
        shutil.rmtree(native, ignore_errors=True)
        shutil.rmtree(downloads, ignore_errors=True)


def xmp_pass_seconds(module):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "pass.wav")
        subprocess.run(["xmp", "--quiet", "-o", out, module], check=True, timeout=120,
                       capture_output=True)
        with wave.open(out) as w:
            return w.getnframes() / w.getframerate()


MUSIC_SECONDS = 8

# The music's level in the page over its first seconds, from the analyser on the
# player's output, started before the key that starts the music.
MUSIC_LEVEL = r"""
(function () {
  var a = Module.quandrix.audio;
  window.musicLevel = {sum: 0, n: 0, start: null, done: false};
  var timer = setInterval(function () {
    var an = a.musicAnalyser, m = window.musicLevel;
    if (!an) return;
    if (m.start === null) { m.start = a.context.currentTime; an.fftSize = 8192; }
    if (a.context.currentTime - m.start > %d) { clearInterval(timer); m.done = true; return; }
    var d = new Float32Array(an.fftSize);
    an.getFloatTimeDomainData(d);
    for (var i = 0; i < d.length; i++) m.sum += d[i] * d[i];
    m.n += d.length;
  }, 150);
})()
""" % MUSIC_SECONDS


def native_music_level(game, data_dir):
    """The native game's music over its first seconds, from a capture of its mixer
    (SDL's disk audio driver), mixed down to one channel as the page's analyser does."""
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, "out.raw")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=raw)
        process = subprocess.Popen([game], cwd=data_dir, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(MUSIC_SECONDS + 3)
        process.terminate()
        process.wait(30)
        samples = np.fromfile(raw, dtype="<i2").astype(float).reshape(-1, 2) / 32768
    sounding = np.nonzero(np.abs(samples).sum(axis=1) > 0)[0]
    check(len(sounding) > 0, "the native game's capture holds no sound")
    first = sounding[0]
    mono = samples[first:first + MUSIC_SECONDS * 44100].mean(axis=1)
    return float(np.sqrt((mono ** 2).mean()))


def held_key(browser, name, repeats, gap):
    """A key's downs, gap seconds apart, each an auto-repeat or not as repeats says (a
    first False: a new press), then its release."""
    key, code, vk = devtools.KEYS[name]
    for repeat in repeats:
        browser.call("Input.dispatchKeyEvent", type="rawKeyDown", key=key, code=code,
                     windowsVirtualKeyCode=vk, autoRepeat=repeat)
        browser.pump(gap)
    browser.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                 windowsVirtualKeyCode=vk)


def hold_through_repeats(browser, name="Down", repeats=20):
    """A key held long enough for the keyboard to repeat it: the page, which is taller
    than its first screen, must not scroll, and the game sees one key-down and one up."""
    browser.evaluate("Module.quandrix.keysTaken.splice(0)")
    held_key(browser, name, [False] + [True] * repeats, 0.03)
    browser.pump(0.1)
    scrolled = browser.evaluate("[scrollX, scrollY]")
    check(scrolled == [0, 0], "%s held through %d repeats scrolled the page to %s"
          % (name, repeats, scrolled))
    taken = browser.evaluate("Module.quandrix.keysTaken.splice(0).map(function (k) {"
                             "return k[1] ? 'down' : 'up'; })")
    check(taken == ["down", "up"], "%s held through %d repeats gave the game %s"
          % (name, repeats, taken))


def title_and_level1(s):
    """The title and level 1's first frame as the native game draws them; an arrow
    held through its repeats."""
    browser, title, level1, artifacts = s.browser, s.title, s.level1, s.artifacts
    started = time.time()
    browser.wait_for(TITLE, 60, "the title")
    print("load to title: %.2f s" % (time.time() - started))
    browser.pump(0.3)
    compare("title", title, picture(browser), artifacts)
    hold_through_repeats(browser)

    # Return starts level 1; its first frame is the first whole picture after the key.
    browser.evaluate(MUSIC_LEVEL)
    browser.evaluate("Module.quandrix.onPresent = function (whole) { if (whole && "
                     "!window.firstFrame) window.firstFrame = Module.quandrix.canvas"
                     ".toDataURL('image/png'); }")
    browser.key("Return")
    url = browser.wait_for("window.firstFrame", 10, "level 1 after Return")
    compare("level1", level1, as_array(devtools.png_image(devtools.data_url_bytes(url))),
            artifacts)


def arrows_music_countdown(s):
    """The arrows at a crossing, the music and the effects, the countdown against the
    page's clock."""
    browser, assets, player = s.browser, s.assets, s.player
    data_dir, native_level = s.data_dir, s.native_level
    # The countdown read against the page's clock while the arrows are tried.
    browser.evaluate(RECORD_COUNTDOWN)
    steer(player, lambda a: browser.key(screen.ARROW_KEYS[a], up=False),
          lambda a: browser.key(screen.ARROW_KEYS[a], down=False), "arrow keys")
    check(browser.evaluate("Module.quandrix.audio.musicAnalyser !== undefined"),
          "no music player started after the first key")
    level = browser.evaluate("(function(){var a=Module.quandrix.audio.musicAnalyser;"
                             "var d=new Float32Array(a.fftSize);a.getFloatTimeDomainData(d);"
                             "var s=0;for(var i=0;i<d.length;i++)s+=d[i]*d[i];"
                             "return Math.sqrt(s/d.length);})()")
    check(level > 0.001, "the music is silent (rms %.5f)" % level)
    # One pass of the music as the page's player counts it, against an independent
    # player's render of the same file.
    page_pass = browser.wait_for("Module.quandrix.audio.player && "
                                 "Module.quandrix.audio.player.duration", 10,
                                 "the music player's length of the music")
    other_pass = xmp_pass_seconds(os.path.join(data_dir, "REPBEAT.IT"))
    print("music: one pass %.2f s in the page, %.2f s by xmp" % (page_pass, other_pass))
    check(abs(page_pass - other_pass) <= 0.01 * other_pass,
          "one pass of the music lasts %.2f s in the page, %.2f s by xmp"
          % (page_pass, other_pass))
    browser.wait_for("window.musicLevel.done", 30, "the music's first seconds")
    music_level = browser.evaluate("Math.sqrt(window.musicLevel.sum / window.musicLevel.n)")
    difference = 20 * np.log10(music_level / native_level)
    print("music level: %.4f in the page, %.4f natively (%+.2f dB)"
          % (music_level, native_level, difference))
    check(abs(difference) <= 3, "the music in the page is %+.1f dB from the native game's "
          "(rms %.4f, native %.4f), against effects at the same level in both"
          % (difference, music_level, native_level))
    effects = browser.evaluate("Module.quandrix.audio.started.map(function(s){return s.sound})")
    check("discus.wav" in effects, "no discus sound after the ball turned: %s" % effects)
    # The mixer's eight channels: an effect takes a free one, which is free again once
    # the effect has ended (so a channel serves again).
    channels = browser.evaluate("Module.quandrix.audio.started.map(function(s){return s.channel})")
    check(channels and max(channels) < 8, "effects on channels %s" % sorted(set(channels)))
    check(len(channels) > len(set(channels)),
          "no channel served twice in %d effects: none was freed" % len(channels))
    end = time.time() + 40
    while time.time() < end:
        second, changes = countdown.second(countdown_changes(
            browser.evaluate("Module.quandrix.readouts"), assets))
        if changes >= 21:
            break
        steering.recover_level(player)  # a lost ball: the countdown goes on in the next life
        browser.pump(0.5)
    browser.evaluate("Module.quandrix.onPresent = null")
    check(changes >= 20, "only %d countdown read-out changes were seen: %s" % (
        changes, [readout_value(r["pixels"], assets)
                  for r in browser.evaluate("Module.quandrix.readouts")]))
    print("countdown second: %.1f ms of the clock over %d read-out changes"
          % (second * 1000, changes))
    check(abs(second - 1) <= 0.01, "a countdown second lasted %.1f ms of the page's clock over "
          "%d read-outs, more than 1%% from 1000" % (second * 1000, changes))


def pause_and_screenshots(s):
    """Space pauses and resumes; F2 twice gives two files."""
    browser, assets, player, artifacts = s.browser, s.assets, s.player, s.artifacts
    downloads, level1 = s.downloads, s.level1
    # Space pauses (the picture stands, PAUSED over it) and Space resumes.
    steering.recover_level(player)
    browser.key("Space")
    browser.pump(0.3)
    paused = picture(browser)
    if screen.big_message(paused, assets) != "PAUSED":
        Image.fromarray(paused).save(os.path.join(artifacts, "paused-browser.png"))
    check(screen.big_message(paused, assets) == "PAUSED",
          "Space showed no PAUSED (picture in %s)" % artifacts)
    browser.pump(0.5)
    check(np.array_equal(paused, picture(browser)), "the picture moved in the pause")
    resume(browser, assets, artifacts)

    # F2, twice: two BMP files of the screen, listed on the page.
    for _ in range(2):
        shot_in_level(player, downloads)
    files = [f for f in os.listdir(downloads) if f.endswith(".bmp")]
    check(len(files) == 2, "F2 twice gave %d downloads: %s" % (len(files), files))
    for name in files:
        check(re.fullmatch(r"[a-z]{8}\.bmp", name), "a screenshot named %s" % name)
        path = os.path.join(downloads, name)
        check(os.path.getsize(path) == 921654, "%s has %d bytes" % (name, os.path.getsize(path)))
        shot = load_bmp(path)
        compare("screenshot-level-column", level1[:, :92], shot[:, :92], artifacts)
    check(browser.evaluate("document.querySelectorAll('#shots a').length") == 2,
          "the page lists no two shots")


def shot_in_level(player, downloads):
    """F2 in a running level, and its file. A ball lost (or the level won) just before the
    key shows a result screen, which takes no F2: only once that screen is seen is the
    level recovered and F2 pressed again; a level that runs on and gives no file fails."""
    browser, before = player.browser, set(os.listdir(downloads))
    for _ in range(5):
        steering.recover_level(player)
        browser.key("F2")
        end = time.time() + 10
        while time.time() < end:
            if any(f.endswith(".bmp") for f in set(os.listdir(downloads)) - before):
                return
            shown = screen.big_message(picture(browser), player.assets)
            if shown in RESULT_MESSAGES:
                print("a result screen (%s) came with F2: F2 again in the next try" % shown)
                break
            browser.pump(0.2)
        else:
            raise Failure("F2 in a running level gave no download within 10 s")
    raise Failure("five tries in a row ended just as F2 was pressed")


def hidden_tab(s):
    """A hidden tab pauses a level, however it is hidden."""
    browser, assets, artifacts, player = s.browser, s.assets, s.artifacts, s.player
    # A tab hidden in a running level pauses it as Space does; shown again, it stays
    # paused until Space.
    steering.recover_level(player)
    set_hidden(browser, True)
    browser.pump(0.5)
    check(screen.big_message(picture(browser), assets) == "PAUSED",
          "a hidden tab did not pause the level")
    set_hidden(browser, False)
    browser.pump(0.5)
    check(screen.big_message(picture(browser), assets) == "PAUSED",
          "the pause ended when the tab was shown again")
    resume(browser, assets, artifacts)
    # Hidden and shown again before the next frame: paused all the same.
    steering.recover_level(player)
    browser.evaluate("(function(){for (var hidden of [true, false]) {"
                     "Object.defineProperty(document, 'hidden', {value: hidden, "
                     "configurable: true});"
                     "document.dispatchEvent(new Event('visibilitychange'));}})()")
    browser.pump(0.5)
    check(screen.big_message(picture(browser), assets) == "PAUSED",
          "a tab hidden and shown again within a frame did not pause the level")
    resume(browser, assets, artifacts)
    # A hidden tab's timers fire about once a second (a headless page is never really
    # hidden, so its timers are slowed here as a browser slows them): the pause must
    # still come within the frame, not a second of countdown later.
    steering.recover_level(player)
    browser.evaluate(THROTTLED_HIDE)
    browser.pump(1.5)
    after = browser.evaluate("window.hiddenUntilPresent")
    set_hidden(browser, False)
    browser.evaluate("window.unslowTimers(); Module.quandrix.onPresent = null")
    browser.pump(1.2)
    check(screen.big_message(picture(browser), assets) == "PAUSED",
          "a tab hidden with its timers slowed did not pause the level")
    check(after is not None and after < HIDE_TO_PAUSE_MS,
          "the pause was shown %s ms after the hide of a tab whose timers fire once a second"
          % (after and round(after)))
    print("hidden tab, timers slowed: PAUSED shown %.0f ms after the hide" % after)
    resume(browser, assets, artifacts)


def keys_kept(s):
    """Which keys the page keeps from the browser."""
    browser = s.browser
    # Only the game's keys are kept from the browser, with any modifier but Alt+Left and
    # Alt+Right (back, forward); F5 and Ctrl+L keep their meaning; the release of a key
    # the game saw go down is the game's, whatever modifier is held then.
    for events, kept in [
            ([("keydown", "ArrowLeft", ""), ("keyup", "ArrowLeft", "")], [True, True]),
            ([("keydown", "ArrowLeft", ""), ("keyup", "ArrowLeft", "ctrlKey")], [True, True]),
            ([("keydown", "ArrowUp", "ctrlKey"), ("keyup", "ArrowUp", "ctrlKey")], [True, True]),
            ([("keydown", "ArrowLeft", "altKey"), ("keyup", "ArrowLeft", "altKey")],
             [False, False]),
            ([("keydown", "F5", "")], [False]),
            ([("keydown", "l", "ctrlKey")], [False]),
            ([("keydown", "Tab", "")], [False])]:
        prevented = browser.evaluate(
            "[%s].map(function(a){var e=new KeyboardEvent(a[0],{key:a[1],bubbles:true,"
            "cancelable:true,ctrlKey:a[2]==='ctrlKey',altKey:a[2]==='altKey'});"
            "window.dispatchEvent(e);return e.defaultPrevented;})"
            % ",".join("['%s','%s','%s']" % e for e in events))
        check(prevented == kept, "%s: the page keeps %s from the browser, not %s"
              % (", ".join("%s %s%s" % (t, m and m[:-3] + "+", k) for t, k, m in events),
                 prevented, kept))


def leave_end_restart(s):
    """Escape, what every platform does, the end and a fresh game."""
    browser, title, artifacts, player = s.browser, s.title, s.artifacts, s.player
    # Escape gives up: the title again.
    steering.recover_level(player)
    compare("title-after-escape", title, player.leave_level(), artifacts)
    # Hidden and shown again on a message screen: nothing changes.
    set_hidden(browser, True)
    browser.pump(0.3)
    set_hidden(browser, False)
    browser.pump(0.3)
    compare("title-after-hidden-tab", title, picture(browser), artifacts)
    # Then what every platform does (harness/common.py): the level after Return must run
    # (a level left PAUSED by the hidden tab would never show its board), F2, the
    # countdown, Escape twice: status 0. And the page says so and stops its music.
    check_common_behaviour(player)
    status = browser.evaluate("document.getElementById('status').textContent")
    check("ended" in status, "the page does not say the game ended: %r" % status)
    check(browser.evaluate("Module.quandrix.audio.player === null && "
                           "Module.quandrix.audio.context === null"),
          "the music plays on after the game ended: the exit handlers did not run")
    check_console(browser)
    browser.evaluate("window.beforeRestart = true")
    # The Escape that ended the game, held on: its repeats start no fresh game.
    held_key(browser, "Escape", [True] * 3, 0.05)
    browser.pump(0.5)
    check(browser.evaluate("window.beforeRestart === true"),
          "the repeats of the Escape that ended the game, held on, started a fresh game")
    browser.key("Space")
    try:
        browser.wait_for("window.beforeRestart === undefined && window.Module && Module.quandrix "
                         "&& Module.quandrix.presents > 0", 30, "a fresh game after a key")
    except AssertionError as failure:
        raise AssertionError("%s; the page %s" % (failure, browser.evaluate(
            "window.beforeRestart ? 'never reloaded' : 'reloaded and says ' + "
            "JSON.stringify(document.getElementById('status').textContent)")))
    browser.pump(0.5)
    compare("title-after-restart", title, picture(browser), artifacts)
    check_console(browser)


def run_site(browser, assets, title, level1, downloads, artifacts, data_dir, native_level):
    s = types.SimpleNamespace(browser=browser, assets=assets, title=title, level1=level1,
                              downloads=downloads, artifacts=artifacts, data_dir=data_dir,
                              native_level=native_level,
                              player=Player(browser, assets, artifacts, downloads))
    for step in [title_and_level1, arrows_music_countdown, pause_and_screenshots, hidden_tab,
                 keys_kept, leave_end_restart]:
        step(s)
    print("site: title, level 1, arrows, music, effects, countdown, Space, F2, Escape, restart")


def arguments(parser):
    parser.add_argument("--native-run", required=True, help="the native scripted_run program")
    parser.add_argument("--native-game", help="the native game (site: its music's level)")
    parser.add_argument("--data", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--page", help="the scripted page's folder")
    parser.add_argument("--site", help="the site's folder")


def main():
    return runner.main(__doc__, TESTS, globals(), arguments)


if __name__ == "__main__":
    sys.exit(main())
