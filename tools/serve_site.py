#!/usr/bin/python3
"""Serves a folder on localhost and prints its address: ./web's server for the site, and
the one the tests, benches and tools serve a site with (tests/drivers/devtools.py).

Handler sends each file that gzip makes smaller (gzip_site.packed) compressed, with
Content-Encoding, to a client that asked for gzip (compressed once, when the server
starts, again if the file changes), and the plain file to any other, with
"Vary: Accept-Encoding" on both, as a static host's own compression does. PlainHandler
is a host that compresses nothing.

Usage: serve_site.py FOLDER [--port N]
"""

import argparse
import email.utils
import functools
import http.server
import io
import os
import sys
import threading

from gzip_site import packed


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser closed with the service worker still fetching: nothing went wrong.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


class PlainHandler(http.server.SimpleHTTPRequestHandler):
    """The files as they are, each with its Last-Modified, and HEAD answered."""
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".webmanifest": "application/manifest+json",
                             ".txt": "text/plain; charset=utf-8"})

    def log_message(self, *args):
        pass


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
            small = packed(f.read())
        with self.lock:
            self.files[path] = (key, small)
        return small


def asks_gzip(header):
    """Whether an Accept-Encoding header takes gzip (not "gzip;q=0")."""
    for part in (header or "").split(","):
        coding, _, quality = part.strip().partition(";")
        if coding.strip().lower() in ("gzip", "*"):
            q = quality.strip()
            return not (q.startswith("q=") and float(q[2:] or 0) == 0)
    return False


class Handler(PlainHandler):
    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        small = self.server.packed.get(path) if os.path.isfile(path) else None
        self.vary = small is not None
        if small is None or not asks_gzip(self.headers.get("Accept-Encoding")):
            return super().send_head()
        modified = email.utils.formatdate(os.path.getmtime(path), usegmt=True)
        if self.headers.get("If-Modified-Since") == modified:
            self.send_response(304)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(small)))
        self.send_header("Last-Modified", modified)
        self.end_headers()
        return io.BytesIO(small)

    def end_headers(self):
        # A cache must keep the plain and the gzipped answers of one file apart.
        if getattr(self, "vary", False):
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()


class Site:
    """The folder served on a thread, on a free port of localhost unless given one, by
    handler (Handler, PlainHandler or one made from them); the attributes are set on the
    server, for the handler's use."""

    def __init__(self, folder, port=0, handler=Handler, **attributes):
        self.server = Server(("127.0.0.1", port), functools.partial(handler, directory=folder))
        self.server.packed = Packed(folder) if issubclass(handler, Handler) else None
        for name, value in attributes.items():
            setattr(self.server, name, value)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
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
