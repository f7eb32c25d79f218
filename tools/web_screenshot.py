#!/usr/bin/python3
"""Remakes docs/screenshot-web.png: the site in headless chromium, a level under way.

    /usr/bin/python3 tools/web_screenshot.py build-web/site docs/screenshot-web.png
"""

import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import devtools  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site = devtools.Site(sys.argv[1])
    browser = devtools.Browser(site.url, width=800, height=760)
    try:
        browser.wait_for("window.Module && Module.quandrix && Module.quandrix.presents > 0", 60,
                         "the title")
        browser.key("Return")
        browser.pump(1.5)
        shot = browser.call("Page.captureScreenshot", format="png")
        with open(sys.argv[2], "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        browser.close()
        site.close()


if __name__ == "__main__":
    main()
