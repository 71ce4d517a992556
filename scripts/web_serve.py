#!/usr/bin/env python3
"""Serves the built page as a phone expects a host to: each file's brotli or gzip form (written
beside it by web_site.py) to a browser that accepts it, with its own type, and caching headers
that keep a phone from downloading a build twice without ever keeping a stale one: every answer
carries a strong ETag, and is revalidated before reuse (no-cache: the names carry no version,
so nothing may be cached blind); a revalidation of an unchanged file is a 304 with no body.

Usage: web_serve.py SITE_DIR [PORT] [ADDRESS]   (default: 8000 on every address)
Standard library only.
"""

import hashlib
import http.server
import os
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
}
# Preferred first: brotli is about a fifth smaller than gzip on the program.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The content codings an Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        coding = fields[0].lower()
        if not coding:
            continue
        q = 1.0
        for f in fields[1:]:
            if f.startswith("q="):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if q > 0:
            out.add(coding)
    if "*" in out:
        out.update(coding for coding, _ in ENCODINGS)
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "crossroads-web"
    site = "."

    def do_GET(self):
        self.answer(body=True)

    def do_HEAD(self):
        self.answer(body=False)

    def answer(self, body):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if path.endswith("/"):
            path += "index.html"
        root = os.path.realpath(self.site)
        full = os.path.realpath(os.path.join(root, path.lstrip("/")))
        # Only files of the site, never through a link out of it.
        if os.path.commonpath([root, full]) != root or not os.path.isfile(full):
            self.send_error(404)
            return
        chosen, coding = full, None
        codings = accepted(self.headers.get("Accept-Encoding"))
        for name, suffix in ENCODINGS:
            if name in codings and os.path.isfile(full + suffix):
                chosen, coding = full + suffix, name
                break
        with open(chosen, "rb") as f:
            data = f.read()
        tag = '"' + hashlib.sha256(data).hexdigest()[:32] + '"'
        if tag in [t.strip() for t in (self.headers.get("If-None-Match") or "").split(",")]:
            self.send_response(304)
            self.common_headers(tag)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(full)[1], "application/octet-stream"))
        if coding:
            self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(len(data)))
        self.common_headers(tag)
        self.end_headers()
        if body:
            self.wfile.write(data)

    def common_headers(self, tag):
        self.send_header("ETag", tag)
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")


def main():
    if len(sys.argv) < 2 or len(sys.argv) > 4 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        sys.exit(0 if len(sys.argv) == 2 else 2)
    Handler.site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    address = sys.argv[3] if len(sys.argv) > 3 else "0.0.0.0"
    server = http.server.ThreadingHTTPServer((address, port), Handler)
    print(f"web_serve: serving {Handler.site} on {address}:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
