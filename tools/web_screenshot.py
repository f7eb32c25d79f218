#!/usr/bin/python3
"""Remakes the README's pictures of the site: headless chromium, a level under way.

    /usr/bin/python3 tools/web_screenshot.py build-web/site docs/screenshot-web.png
    /usr/bin/python3 tools/web_screenshot.py --phone build-web/site docs/screenshot-phone.png

--phone: a phone on its side (844 x 390 CSS pixels at twice the pixels), by touch: the
touch controls beside the picture, the level started with the Start button.
"""

import argparse
import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from drivers import devtools  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--phone", action="store_true")
    parser.add_argument("site")
    parser.add_argument("out")
    args = parser.parse_args()
    site = devtools.Site(args.site)
    device = dict(devtools.PHONE_LANDSCAPE, scale=2) if args.phone else None
    browser = devtools.Browser(site.url, width=800, height=760, device=device)
    try:
        browser.wait_for("window.Module && Module.quandrix && Module.quandrix.presents > 0", 60,
                         "the title")
        if args.phone:
            x, y = browser.evaluate("(function(){var r=document.querySelector("
                                    "\"#buttons [data-key='Enter']\").getBoundingClientRect();"
                                    "return [r.left + r.width / 2, r.top + r.height / 2];})()")
            browser.tap(x, y)
        else:
            browser.key("Return")
        browser.pump(1.5)
        shot = browser.call("Page.captureScreenshot", format="png")
        with open(args.out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        browser.close()
        site.close()


if __name__ == "__main__":
    main()
