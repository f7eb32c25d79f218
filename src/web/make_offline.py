#!/usr/bin/python3
"""Writes a site's service worker: sw.js from its template, with every other file of the
site and its SHA-256, and the build named by a hash of them all.

Usage: make_offline.py SITE TEMPLATE
"""

import hashlib
import json
import os
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, template = sys.argv[1:]
    files = {}
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, site).replace(os.sep, "/")
            if relative != "sw.js":
                with open(path, "rb") as f:
                    files[relative] = hashlib.sha256(f.read()).hexdigest()
    files = dict(sorted(files.items()))
    build = hashlib.sha256(json.dumps(files).encode()).hexdigest()[:16]
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@BUILD@", build).replace("@FILES@", json.dumps(files, indent=1))
    with open(os.path.join(site, "sw.js"), "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
