"""The page's touch controls (the pad and the buttons) and the key events the page gives
the game, recorded where the game would take them."""

from page_checks import check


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
