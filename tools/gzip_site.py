#!/usr/bin/python3
"""Writes NAME.gz beside each file of a site that gzip makes smaller by a tenth or more,
dated as the plain file: what a static host sends as it is to a browser that accepts
gzip (nginx's gzip_static, docs/browser.md), so that it compresses nothing itself. The
plain files stay: they are what a client that asks for no gzip gets, and what the
service worker's list names.

Usage: gzip_site.py SITE
"""

import gzip
import os
import sys


def packed(data):
    """The gzipped bytes, or None where gzip gains less than a tenth."""
    small = gzip.compress(data, 9, mtime=0)
    return small if len(small) < 0.9 * len(data) else None


def gzip_beside(site):
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith(".gz"):
                continue
            with open(path, "rb") as f:
                small = packed(f.read())
            if os.path.exists(path + ".gz"):
                os.remove(path + ".gz")  # a rebuild's file that no longer pays
            if small is None:
                continue
            with open(path + ".gz", "wb") as f:
                f.write(small)
            stat = os.stat(path)
            os.utime(path + ".gz", ns=(stat.st_atime_ns, stat.st_mtime_ns))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    gzip_beside(sys.argv[1])


if __name__ == "__main__":
    main()
