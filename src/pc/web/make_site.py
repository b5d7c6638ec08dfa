"""Puts the web site together in one folder: the page, the program, the
bundled catalogue, the icons, the README and the service worker.

usage: make_site.py SITE PAGE_DIR PROGRAM_JS PROGRAM_WASM CATALOGUE ICON_SVG README_MD

What the page loads first is small on any static host, whether it
compresses or not: the program (talvex.js, talvex.wasm) and the catalogue
go out gzipped (.gz), and the page unpacks them with the browser's
DecompressionStream; the catalogue is packed first (catalogue_pack.py).
The plain files stay beside them for browsers without DecompressionStream.

The service worker (talvex_sw.js) caches the site under a version made from
the bytes of every file it caches, so any change to the site is a new
version that replaces the old cache whole.
"""

import gzip
import hashlib
import json
import os
import subprocess
import sys

# The build writes nothing into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogue_pack  # noqa: E402

PAGE_FILES = ["index.html", "talvex_page.css", "talvex_page.js", "talvex_controls.js", "talvex_site.js",
              "talvex.webmanifest"]
ICON_SIZES = [192, 512]
# What the service worker keeps for the page to start with no network
# ("./" is the page, index.html). The PNG icons are for installing the page
# as an app; the browser keeps its own copy of them then. The README is kept
# gzipped, and the service worker unpacks it when it is read.
CACHED = ["./", "talvex_page.css", "talvex_page.js", "talvex_controls.js", "talvex_site.js",
          "talvex.webmanifest", "talvex.svg"]
PACKED = ["talvex.js.gz", "talvex.wasm.gz", "talvex.dat.gz", "README.html.gz"]
PLAIN = ["talvex.js", "talvex.wasm", "talvex.dat", "README.html"]


def write(path, data):
    # Replaced only when changed, so the build's time stamps stay true.
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def run(command, data=None):
    try:
        return subprocess.run(command, input=data, check=True, stdout=subprocess.PIPE).stdout
    except FileNotFoundError:
        sys.exit("make_site.py: %s not found (scripts/deps.sh installs it)" % command[0])


def png_icon(icon, size):
    # Rendered from the SVG, then as an 8-bit palette PNG (a third of the
    # bytes, the look the same).
    rendered = run(["rsvg-convert", "-w", str(size), "-h", str(size), icon])
    return run(["pngquant", "--strip", "--speed", "1", "--quality", "80-95", "-"], rendered)


def readme_page(readme):
    body = run(["cmark-gfm", "-e", "table", "-e", "autolink", readme])
    head = ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            '<title>talvex: README</title>\n<link rel="icon" href="talvex.svg" type="image/svg+xml">\n'
            '<link rel="stylesheet" href="talvex_page.css">\n</head>\n<body class="readme">\n'
            '<p><a href="./">&larr; Back to the page: fly talvex in the browser</a></p>\n')
    return head.encode() + body + b"</body>\n</html>\n"


def main():
    site, page_dir, program_js, program_wasm, catalogue, icon, readme = sys.argv[1:8]
    os.makedirs(site, exist_ok=True)
    files = {}
    for name in PAGE_FILES:
        with open(os.path.join(page_dir, name), "rb") as f:
            files[name] = f.read()
    for name, source in (("talvex.js", program_js), ("talvex.wasm", program_wasm), ("talvex.dat", catalogue)):
        with open(source, "rb") as f:
            files[name] = f.read()
    files["talvex.js.gz"] = gzip.compress(files["talvex.js"], 9, mtime=0)
    files["talvex.wasm.gz"] = gzip.compress(files["talvex.wasm"], 9, mtime=0)
    files["talvex.dat.gz"] = catalogue_pack.pack(files["talvex.dat"])
    with open(icon, "rb") as f:
        files["talvex.svg"] = f.read()
    for size in ICON_SIZES:
        files["talvex-%d.png" % size] = png_icon(icon, size)
    files["README.html"] = readme_page(readme)
    files["README.html.gz"] = gzip.compress(files["README.html"], 9, mtime=0)

    version = hashlib.sha256()
    for name in sorted(set(CACHED + PACKED + PLAIN) - {"./"} | {"index.html"}):
        version.update(name.encode() + b"\0" + hashlib.sha256(files[name]).digest())
    with open(os.path.join(page_dir, "talvex_sw.js"), "rb") as f:
        worker = f.read().decode()
    worker = (worker.replace("@VERSION@", version.hexdigest()[:16])
              .replace("@CACHED@", json.dumps(CACHED))
              .replace("@PACKED@", json.dumps(PACKED))
              .replace("@PLAIN@", json.dumps(PLAIN)))
    files["talvex_sw.js"] = worker.encode()

    for name, data in files.items():
        write(os.path.join(site, name), data)


if __name__ == "__main__":
    main()
