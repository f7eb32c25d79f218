#!/usr/bin/python3
"""Serves a folder on localhost and prints its address (./web uses it for the site).

Each file that gzip makes smaller is compressed once, when the server starts (again if
it changes), and sent so, with Content-Encoding, to a browser that accepts gzip: what a
static host's own compression does.
"""

import argparse
import email.utils
import gzip
import io
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from drivers import devtools  # noqa: E402


class Packed:
    """The gzipped bytes of a folder's files, by path; None where gzip gains little."""

    def __init__(self, folder):
        self.lock = threading.Lock()
        self.files = {}
        for root, _, names in os.walk(folder):
            for name in names:
                self.get(os.path.join(root, name))

    def get(self, path):
        stat = os.stat(path)
        key = (stat.st_mtime_ns, stat.st_size)
        with self.lock:
            kept = self.files.get(path)
        if kept and kept[0] == key:
            return kept[1]
        with open(path, "rb") as f:
            data = f.read()
        packed = gzip.compress(data, 9, mtime=0)
        packed = packed if len(packed) < 0.9 * len(data) else None
        with self.lock:
            self.files[path] = (key, packed)
        return packed


class Handler(devtools.QuietHandler):
    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        packed = self.server.packed.get(path) if accepts and os.path.isfile(path) else None
        if packed is None:
            return super().send_head()
        modified = email.utils.formatdate(os.path.getmtime(path), usegmt=True)
        if self.headers.get("If-Modified-Since") == modified:
            self.send_response(304)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(packed)))
        self.send_header("Last-Modified", modified)
        self.end_headers()
        return io.BytesIO(packed)

    def end_headers(self):
        # A cache must keep the plain and the gzipped answers apart.
        self.send_header("Vary", "Accept-Encoding")
        super().end_headers()


class Site(devtools.Site):
    """The folder served as devtools.Site serves it, by Handler or a handler made from it."""

    def __init__(self, folder, port=0, handler=Handler):
        super().__init__(folder, port, handler, packed=Packed(folder))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0, help="0: any free port")
    args = parser.parse_args()
    site = Site(args.folder, port=args.port)
    print("Quandrix is at %s (Ctrl+C stops it)" % site.url, flush=True)
    try:
        site.thread.join()
    except KeyboardInterrupt:
        site.close()


if __name__ == "__main__":
    main()
