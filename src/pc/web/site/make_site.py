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

The README's links into the repository work in the site too: the Markdown
documents it links to (docs/converter.md, ...) are rendered as pages of
their own beside it (docs/converter.html), and so are the documents those
link to; other text files it links to (LICENSE) are there as plain text
(LICENSE.txt), and images as they are. A link to anything else (a folder, a
file that is not there) is left as its text, and the build says so.
"""

import gzip
import hashlib
import html
import json
import os
import posixpath
import re
import subprocess
import sys
import urllib.parse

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
# The page's two larger scripts go gzipped, as the program does, and
# talvex_site.js loads them (a host that compresses nothing would send them
# whole on every first visit).
PACKED_SCRIPTS = ["talvex_page.js", "talvex_controls.js"]
CACHED = ["./"] + [name for name in PAGE_FILES if name not in ["index.html"] + PACKED_SCRIPTS] + ["talvex.svg"]
PLAIN = PACKED_SCRIPTS + ["talvex.js", "talvex.wasm", "talvex.dat", "README.html"]
PACKED = [name + ".gz" for name in PLAIN]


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


# A text file linked to is shipped when it is no larger than this.
MOST_LINKED_TEXT = 256 * 1024
# Links and images in what cmark-gfm writes: <a href="..."> and <img src="...">.
LINK = re.compile(r'<a href="([^"]*)"([^>]*)>(.*?)</a>|(<img src=")([^"]*)(")', re.S)


def page_head(title, to_root):
    return ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            '<title>%s</title>\n<link rel="icon" href="%stalvex.svg" type="image/svg+xml">\n'
            '<link rel="stylesheet" href="%stalvex_page.css">\n</head>\n<body class="readme">\n'
            '<p><a href="%s">&larr; Back to the page: fly talvex in the browser</a></p>\n'
            % (html.escape(title), to_root, to_root, to_root or "./"))


def in_repository(root, doc, target):
    """The path inside the repository (with "/") that a relative link in the
    document doc (a path inside the repository) names, or None when it
    names no place inside it."""
    path = posixpath.normpath(posixpath.join(posixpath.dirname(doc), target))
    if path.startswith("../") or path == ".." or posixpath.isabs(path):
        return None
    return path


def site_documents(readme):
    """The README as README.html, and every file its links lead to inside
    the repository, as {name in the site: bytes}. Missing targets are told
    on standard error and their links left as text."""
    root = os.path.dirname(os.path.abspath(readme))
    out = {}
    queue = [(os.path.basename(readme), "README.html")]
    rendered = {queue[0][0]: "README.html"}

    def site_name(doc, target):
        """Where a link of doc leads in the site: a relative address, or
        None when the link must go."""
        parts = urllib.parse.urlsplit(target)
        if parts.scheme or parts.netloc or not parts.path:
            return target  # another site, or a place in this page
        path = in_repository(root, doc, urllib.parse.unquote(parts.path))
        file = os.path.join(root, *path.split("/")) if path else None
        if file is None or not os.path.isfile(file):
            print("make_site.py: %s links to %s, which is no file of the repository: shown as text"
                  % (doc, target), file=sys.stderr)
            return None
        if path.endswith(".md"):
            name = rendered.get(path)
            if name is None:
                name = rendered[path] = path[:-3] + ".html"
                queue.append((path, name))
        else:
            with open(file, "rb") as f:
                data = f.read()
            if data.startswith(b"\x89PNG") or posixpath.splitext(path)[1] in (".png", ".svg", ".jpg", ".gif"):
                name = path
            else:
                try:
                    data.decode("utf-8")
                except UnicodeDecodeError:
                    data = None
                if data is None or len(data) > MOST_LINKED_TEXT:
                    print("make_site.py: %s links to %s, which is no text to show: shown as text" % (doc, target),
                          file=sys.stderr)
                    return None
                name = path + ".txt"  # served as plain text by any host
            out[name] = data
        here = posixpath.dirname(rendered[doc])
        address = posixpath.relpath(name, here or ".")
        return urllib.parse.quote(address) + ("#" + parts.fragment if parts.fragment else "")

    while queue:
        doc, name = queue.pop(0)
        body = run(["cmark-gfm", "-e", "table", "-e", "autolink", os.path.join(root, *doc.split("/"))]).decode()

        def relink(m, doc=doc):
            if m.group(4):  # an image
                src = site_name(doc, html.unescape(m.group(5)))
                return m.group(4) + html.escape(src or m.group(5)) + m.group(6)
            href = site_name(doc, html.unescape(m.group(1)))
            if href is None:
                return m.group(3)
            return '<a href="%s"%s>%s</a>' % (html.escape(href), m.group(2), m.group(3))
        body = LINK.sub(relink, body)
        heading = re.search(r"<h1>(.*?)</h1>", body, re.S)
        if name == "README.html" or not heading:
            title = "talvex: " + posixpath.basename(doc)[:-3]
        else:
            title = "talvex: " + html.unescape(re.sub(r"<[^>]*>", "", heading.group(1)))
        to_root = "../" * name.count("/")
        out[name] = (page_head(title, to_root) + body + "</body>\n</html>\n").encode()
    return out


def served_text(name, data):
    """The page's scripts, style, markup and icon as they are served:
    without their comment lines, indentation and blank lines (a third of their bytes,
    which a host that compresses nothing would send on every first visit).
    Only whole comment lines go: a // inside a line of code may be in a
    string. The scripts hold no template literals, whose lines would
    change."""
    text = data.decode()
    if name.endswith(".js"):
        assert "`" not in text, name + ": a template literal would lose its indentation"
        lines = [line.strip() for line in text.split("\n")]
        return "\n".join(line for line in lines if line and not line.startswith("//")).encode() + b"\n"
    if name.endswith(".css"):
        text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    if name.endswith((".html", ".svg", ".css")):
        return "\n".join(line.strip() for line in text.split("\n") if line.strip()).encode() + b"\n"
    return data


def main():
    site, page_dir, program_js, program_wasm, catalogue, icon, readme = sys.argv[1:8]
    os.makedirs(site, exist_ok=True)
    files = {}
    for name in PAGE_FILES:
        with open(os.path.join(page_dir, name), "rb") as f:
            files[name] = served_text(name, f.read())
    for name, source in (("talvex.js", program_js), ("talvex.wasm", program_wasm), ("talvex.dat", catalogue)):
        with open(source, "rb") as f:
            files[name] = f.read()
    for name in PACKED_SCRIPTS + ["talvex.js"]:
        files[name + ".gz"] = gzip.compress(files[name], 9, mtime=0)
    files["talvex.wasm.gz"] = gzip.compress(files["talvex.wasm"], 9, mtime=0)
    files["talvex.dat.gz"] = catalogue_pack.pack(files["talvex.dat"])
    with open(icon, "rb") as f:
        files["talvex.svg"] = served_text("talvex.svg", f.read())
    for size in ICON_SIZES:
        files["talvex-%d.png" % size] = png_icon(icon, size)
    files.update(site_documents(readme))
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
    files["talvex_sw.js"] = served_text("talvex_sw.js", worker.encode())

    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(site, name)), exist_ok=True)
        write(os.path.join(site, name), data)


if __name__ == "__main__":
    main()
