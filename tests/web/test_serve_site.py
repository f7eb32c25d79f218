#!/usr/bin/python3
"""./web's server (tools/serve_site.py) asked with and without Accept-Encoding: gzip only
to a client that asked for it, "Vary: Accept-Encoding" on every answer for a file it may
compress, HEAD answered as GET without the body, a file unchanged since answered 304."""

import gzip
import http.client
import os
import random
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tools"))
import serve_site  # noqa: E402

TEXT = ("var level = %d;\n" * 2000 % tuple(range(2000))).encode()
NOISE = random.Random(1).randbytes(20000)  # gzip gains nothing: sent plain to everyone
ASKS = [None, "identity", "gzip;q=0"]  # no header at all; clients that refuse gzip
TAKES = ["gzip", "gzip, deflate, br", "br;q=1.0, gzip;q=0.8, *;q=0.1"]


class ServeSiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quandrix-serve-")
        for name, data in [("index.js", TEXT), ("music.it", NOISE)]:
            with open(os.path.join(cls.folder, name), "wb") as f:
                f.write(data)
        cls.site = serve_site.Site(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.site.close()
        shutil.rmtree(cls.folder)

    def ask(self, method, name, accept, since=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.site.server.server_address[1],
                                                timeout=10)
        try:
            connection.putrequest(method, "/" + name, skip_accept_encoding=True)
            if accept is not None:
                connection.putheader("Accept-Encoding", accept)
            if since:
                connection.putheader("If-Modified-Since", since)
            connection.endheaders()
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_gzip_only_to_who_asks_and_vary_always(self):
        for name, data, compressible in [("index.js", TEXT, True), ("music.it", NOISE, False)]:
            for accept in ASKS + TAKES:
                gzipped = compressible and accept in TAKES
                for method in ("GET", "HEAD"):
                    with self.subTest(file=name, accept=accept, method=method):
                        response, body = self.ask(method, name, accept)
                        self.assertEqual(response.status, 200)
                        encoding = response.getheader("Content-Encoding")
                        self.assertEqual(encoding, "gzip" if gzipped else None,
                                         "Content-Encoding %r for a client whose "
                                         "Accept-Encoding is %r" % (encoding, accept))
                        if compressible:
                            self.assertEqual(response.getheader("Vary"), "Accept-Encoding",
                                             "no Vary: Accept-Encoding on %s for %r"
                                             % (name, accept))
                        sent = gzip.compress(data, 9, mtime=0) if gzipped else data
                        self.assertEqual(int(response.getheader("Content-Length")), len(sent))
                        if method == "HEAD":
                            self.assertEqual(body, b"", "HEAD answered with a body")
                        else:
                            self.assertEqual(gzip.decompress(body) if gzipped else body, data)

    def test_unchanged_file_answers_304(self):
        for accept in [None, "gzip"]:
            with self.subTest(accept=accept):
                first, _ = self.ask("GET", "index.js", accept)
                again, body = self.ask("GET", "index.js", accept, first.getheader("Last-Modified"))
                self.assertEqual(again.status, 304)
                self.assertEqual(body, b"")
                self.assertEqual(again.getheader("Vary"), "Accept-Encoding")


if __name__ == "__main__":
    unittest.main()
