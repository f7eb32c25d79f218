"""Debian's web servers as a test starts them: nginx, Apache and lighttpd serving a folder
on a free loopback port, each configured by the block docs/browser.md gives for it (its
location made the caller's), inside a configuration file of its own with its pid,
temporary folders and logs in the caller's folder; the requests read back from the
server's own access log."""

import os
import re
import socket
import subprocess
import time
import urllib.error
import urllib.request

from harness.failure import Failure

from .processes import free_port, spawn, stop_process

DOCS_LOCATION = "/games/quandrix/"  # where the docs' blocks put the game
# One line a request in each server's own log: method, path, status, bytes, the
# Content-Encoding sent, quoted ("-" or empty when plain).
NGINX = """daemon off;
worker_processes 1;
pid {art}/nginx.pid;
error_log {art}/error.log;
events {{ worker_connections 64; }}
http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    log_format counted '$request_method $uri $status $body_bytes_sent '
                       '"$sent_http_content_encoding"';
    access_log {art}/access.log counted;
    client_body_temp_path {art}/temp/body;
    proxy_temp_path {art}/temp/proxy;
    fastcgi_temp_path {art}/temp/fastcgi;
    uwsgi_temp_path {art}/temp/uwsgi;
    scgi_temp_path {art}/temp/scgi;
    server {{
        listen 127.0.0.1:{port};
        root {root};
{docs}
    }}
}}
"""
APACHE = """ServerRoot {art}
DefaultRuntimeDir {art}
PidFile {art}/apache.pid
ErrorLog {art}/error.log
Listen 127.0.0.1:{port}
ServerName 127.0.0.1
{user}
""" + "".join("LoadModule %s_module /usr/lib/apache2/modules/mod_%s.so\n" % (m, m) for m in [
    "mpm_event", "authz_core", "dir", "mime", "filter", "deflate"]) + """
TypesConfig /etc/mime.types
DirectoryIndex index.html
DocumentRoot {root}
<Directory {root}>
    Require all granted
</Directory>
LogFormat "%m %U %>s %B \\"%{{Content-Encoding}}o\\"" counted
CustomLog {art}/access.log counted
{docs}
"""
LIGHTTPD = """server.document-root = "{root}"
server.bind = "127.0.0.1"
server.port = {port}
server.pid-file = "{art}/lighttpd.pid"
server.errorlog = "{art}/error.log"
server.modules = ("mod_accesslog")
index-file.names = ("index.html")
include_shell "/usr/share/lighttpd/create-mime.conf.pl"
accesslog.filename = "{art}/access.log"
accesslog.format = "%m %U %>s %b \\"%{{Content-Encoding}}o\\""
{docs}
"""


def docs_block(source, language):
    with open(os.path.join(source, "docs", "browser.md"), encoding="utf-8") as f:
        found = re.search(r"```%s\n(.*?)```" % language, f.read(), re.S)
    if not found:
        raise Failure("docs/browser.md gives no ```%s block" % language)
    return found.group(1)


class Host:
    """A Debian web server serving root, configured by the docs' block (its location the
    game's, at prefix) inside a configuration of its own in artifacts."""
    name = language = template = None

    def __init__(self, artifacts, source, root, prefix):
        self.art = artifacts
        self.log = os.path.join(self.art, "access.log")
        self.port = free_port()
        docs = docs_block(source, self.language).replace(DOCS_LOCATION, "/" + prefix)
        os.makedirs(os.path.join(self.art, "temp"), exist_ok=True)
        self.conf = os.path.join(self.art, self.name + ".conf")
        # Started as root, Apache will not serve as root.
        user = "User nobody\nGroup nogroup" if os.geteuid() == 0 else ""
        with open(self.conf, "w") as f:
            f.write(self.template.format(art=self.art, port=self.port, root=root, docs=docs,
                                         user=user))
        self.process = None
        self.read = self.marks = 0
        self.url = "http://127.0.0.1:%d/" % self.port

    def command(self):
        raise NotImplementedError

    def start(self):
        self.process = spawn(self.command(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        end = time.time() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.5).close()
                return
            except OSError:
                pass
            if self.process.poll() is not None or time.time() > end:
                raise Failure("%s did not start: %s" % (
                    self.name, self.process.stderr.read().decode().strip()[-500:]))
            time.sleep(0.05)

    def stop(self):
        if self.process:
            stop_process(self.process, self.name)
            self.process = None

    def taken(self, prefix):
        """The requests logged since the last call: (method, name in the game's folder,
        status, gzipped). A request of the test's own marks the end: a server may write
        its log late (lighttpd once a second), never out of order."""
        self.marks += 1
        mark = "log-mark-%d" % self.marks
        try:
            urllib.request.urlopen(self.url + mark, timeout=10).close()
        except urllib.error.HTTPError:
            pass  # 404, as it should
        end = time.time() + 30
        while True:
            with open(self.log) as f:
                f.seek(self.read)
                lines = f.read().splitlines(keepends=True)
            marked = [i for i, line in enumerate(lines) if " /%s " % mark in line]
            if marked:
                break
            if time.time() > end:
                raise Failure("%s logged no request for /%s within 30 s" % (self.name, mark))
            time.sleep(0.1)
        self.read += sum(len(line) for line in lines[:marked[0] + 1])
        requests = []
        for line in lines[:marked[0]]:
            method, uri, status, _, encoding = line.split(" ", 4)
            name = uri[len(prefix) + 1:] if uri.startswith("/" + prefix) else uri
            requests.append((method, name or "index.html", int(status),
                             encoding.strip() == '"gzip"'))
        return requests


class Nginx(Host):
    name, language, template = "nginx", "nginx", NGINX

    def command(self):
        return ["/usr/sbin/nginx", "-p", self.art, "-c", self.conf,
                "-e", os.path.join(self.art, "error.log")]


class Apache(Host):
    name, language, template = "apache", "apache", APACHE

    def command(self):
        return ["/usr/sbin/apache2", "-DFOREGROUND", "-f", self.conf]


class Lighttpd(Host):
    name, language, template = "lighttpd", "lighttpd", LIGHTTPD

    def command(self):
        return ["/usr/sbin/lighttpd", "-D", "-f", self.conf]


HOSTS = {host.name: host for host in (Nginx, Apache, Lighttpd)}
