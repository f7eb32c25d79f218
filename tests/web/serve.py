#!/usr/bin/python3
"""Serves a folder on localhost and prints its address (./web uses it for the site)."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0, help="0: any free port")
    args = parser.parse_args()
    site = devtools.Site(args.folder, port=args.port)
    print("Quandrix is at %s (Ctrl+C stops it)" % site.url, flush=True)
    try:
        site.thread.join()
    except KeyboardInterrupt:
        site.close()


if __name__ == "__main__":
    main()
