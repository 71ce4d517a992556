#!/usr/bin/env python3
"""Assembles the browser page's static folder around the linked program.

Copies the page's own files (index.html, the manifest, the icons) from SOURCE_DIR into
SITE_DIR, beside the crossroads.js, .wasm and .data the link wrote there, and writes sw.js
from its template with this build's version (a hash of every other file) and the list of
files to keep offline. Beside every file that compresses, writes its brotli (`.br`) and gzip
(`.gz`) forms, which scripts/web_serve.py (and any host that can) serves to a browser that
accepts them, so a phone downloads a third of the bytes without the server compressing per
request. Prints the folder's size, raw and as a browser downloads it.

Usage: web_site.py SOURCE_DIR SITE_DIR
Needs Debian's python3-brotli.
"""

import gzip
import hashlib
import json
import os
import shutil
import sys

try:
    import brotli
except ImportError:  # said plainly: the build's dependency list names it
    sys.exit("web_site: the brotli module is missing: run scripts/install-deps.sh web (python3-brotli)")

PROGRAM = ("crossroads.js", "crossroads.wasm", "crossroads.data")
PAGE = ("index.html", "manifest.webmanifest")


def main():
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        sys.exit(0 if len(sys.argv) == 2 else 2)
    source, site = sys.argv[1:]
    for name in PROGRAM:
        if not os.path.isfile(os.path.join(site, name)):
            sys.exit(f"web_site: {os.path.join(site, name)} is missing: build the crossroads_page target first")
    files = list(PROGRAM)
    for name in PAGE:
        shutil.copyfile(os.path.join(source, name), os.path.join(site, name))
        files.append(name)
    os.makedirs(os.path.join(site, "icons"), exist_ok=True)
    for name in sorted(os.listdir(os.path.join(source, "icons"))):
        shutil.copyfile(os.path.join(source, "icons", name), os.path.join(site, "icons", name))
        files.append("icons/" + name)

    digest = hashlib.sha256()
    for name in files:
        with open(os.path.join(site, name), "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    version = digest.hexdigest()[:16]
    with open(os.path.join(source, "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    worker = worker.replace("@VERSION@", version).replace("@FILES@", json.dumps(["./"] + files))
    with open(os.path.join(site, "sw.js.tmp"), "w", encoding="utf-8") as f:
        f.write(worker)
    os.replace(os.path.join(site, "sw.js.tmp"), os.path.join(site, "sw.js"))
    files.append("sw.js")

    raw = sent = 0
    for name in files:
        path = os.path.join(site, name)
        with open(path, "rb") as f:
            data = f.read()
        raw += len(data)
        sent += precompress(path, data)
    print(f"web_site: {site}: {len(files)} files, version {version}, "
          f"{raw / 1024:.0f} KiB, {sent / 1024:.0f} KiB as a browser that takes brotli downloads it")


def precompress(path, data):
    """Writes path.br and path.gz where each is smaller than the file by a twentieth at least
    (PNGs are not), removing stale ones; returns the smallest size a browser is sent."""
    smallest = len(data)
    for suffix, packed in ((".br", brotli.compress(data, quality=11)), (".gz", gzip.compress(data, 9, mtime=0))):
        target = path + suffix
        if len(packed) < 0.95 * len(data):
            with open(target + ".tmp", "wb") as f:
                f.write(packed)
            os.replace(target + ".tmp", target)
            smallest = min(smallest, len(packed))
        elif os.path.exists(target):
            os.remove(target)
    return smallest

if __name__ == "__main__":
    main()
