#!/usr/bin/python3
"""Writes a site's service worker: sw.js from its template, with every other file of the
site and its SHA-256, and the build named by a hash of them all. The files the page only
checks are there (the font: its glyphs are built into the game) are listed apart, with
their sizes, so that the worker never fetches their bytes.

Usage: make_offline.py SITE TEMPLATE
"""

import hashlib
import json
import os
import sys

PRESENCE_ONLY = (".ttf",)  # fonts: the page draws its text from the glyphs built in


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, template = sys.argv[1:]
    hashes, present = {}, {}
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, site).replace(os.sep, "/")
            if relative == "sw.js":
                continue
            with open(path, "rb") as f:
                hashes[relative] = hashlib.sha256(f.read()).hexdigest()
            if relative.endswith(PRESENCE_ONLY):
                present[relative] = os.path.getsize(path)
    hashes = dict(sorted(hashes.items()))
    build = hashlib.sha256(json.dumps(hashes).encode()).hexdigest()[:16]
    files = {name: digest for name, digest in hashes.items() if name not in present}
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = (text.replace("@BUILD@", build).replace("@FILES@", json.dumps(files, indent=1))
            .replace("@PRESENT@", json.dumps(dict(sorted(present.items())))))
    with open(os.path.join(site, "sw.js"), "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
