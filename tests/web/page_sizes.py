"""sizes: the page at each size of screen, laid out, fitted and scaled nearest."""

import os

import numpy as np

from drivers import devtools
from drivers.page import as_array
from page_checks import Failure, check, check_console, wait_title
from page_controls import centre, controls_shown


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
