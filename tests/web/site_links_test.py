#!/usr/bin/env python3
"""The README's links in the web site: the Markdown documents it links to
are pages of the site too, other text files are there as plain text, and a
link to what is not in the repository is left as its text (and the build
says so). Checked on a small repository made here, and on the built site:
every link of the README and of the pages it leads to, followed as a
browser follows it, reaches a file of the site.

usage: site_links_test.py --site DIR
"""

import argparse
import contextlib
import html.parser
import io
import os
import shutil
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "src", "pc", "web", "site"))
import make_site  # noqa: E402


class Links(html.parser.HTMLParser):
    """The addresses a page's links and images lead to, and the text of
    its links."""

    def __init__(self):
        super().__init__()
        self.addresses = []
        self.texts = []
        self._in_link = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and "href" in attrs:
            self.addresses.append(attrs["href"])
            self._in_link = True
            self.texts.append("")
        elif tag == "img" and "src" in attrs:
            self.addresses.append(attrs["src"])
        elif tag == "link" and "href" in attrs:
            self.addresses.append(attrs["href"])

    def handle_endtag(self, tag):
        if tag == "a":
            self._in_link = False

    def handle_data(self, data):
        if self._in_link:
            self.texts[-1] += data


def links_of(data):
    p = Links()
    p.feed(data.decode())
    return p


def write(root, name, text):
    path = os.path.join(root, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text if isinstance(text, bytes) else text.encode())


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def small_repository():
    """A README linking every kind of place, and documents linking on."""
    root = tempfile.mkdtemp(prefix="talvex-site-links-")
    write(root, "README.md", "\n".join([
        "# Demo",
        "[the converter](docs/converter.md), [its part](docs/converter.md#options),",
        "[the licence](LICENSE), [a picture](root.png), ![shown](root.png),",
        "[gone](docs/gone.md), [a folder](tests/), [outside](../elsewhere.md),",
        "[elsewhere](https://example.org/x.md), [here](#demo), [a space](docs/two%20words.md).",
    ]) + "\n")
    write(root, "docs/converter.md", "# The converter\n\n[back](../README.md), [web](web.md), "
                                     "[licence](../LICENSE)\n")
    write(root, "docs/web.md", "# The page\n\n[converter](converter.md)\n")
    write(root, "docs/two words.md", "# Two words\n")
    write(root, "LICENSE", "GNU GENERAL PUBLIC LICENSE\n")
    write(root, "root.png", b"\x89PNG\r\n\x1a\nnot really")
    os.makedirs(os.path.join(root, "tests"))
    return root


def case_small_repository():
    root = small_repository()
    said = io.StringIO()
    with contextlib.redirect_stderr(said):
        docs = make_site.site_documents(os.path.join(root, "README.md"))
    check(sorted(docs) == ["LICENSE.txt", "README.html", "docs/converter.html", "docs/two words.html",
                           "docs/web.html", "root.png"], "the site's documents: %s" % sorted(docs))
    readme = links_of(docs["README.html"])
    want = ["./", "docs/converter.html", "docs/converter.html#options", "LICENSE.txt", "root.png", "root.png",
            "https://example.org/x.md", "#demo", "docs/two%20words.html"]
    got = [a for a in readme.addresses if not a.endswith((".css", ".svg"))]
    check(got == want, "the README's addresses: %s" % got)
    # The links that lead nowhere are their text.
    text = docs["README.html"].decode()
    for words in ("gone", "a folder", "outside"):
        check(words in text and words not in readme.texts, "%r is not left as text" % words)
    errors = said.getvalue()
    for target in ("docs/gone.md", "tests/", "../elsewhere.md"):
        check(target in errors, "the build does not tell of %s: %r" % (target, errors))
    converter = links_of(docs["docs/converter.html"])
    check(converter.addresses == ["../talvex.svg", "../talvex_page.css", "../", "../README.html", "web.html",
                                  "../LICENSE.txt"], "the converter's addresses: %s" % converter.addresses)
    check(b"<title>talvex: The converter</title>" in docs["docs/converter.html"], "the converter's title")
    check(docs["LICENSE.txt"] == b"GNU GENERAL PUBLIC LICENSE\n", "LICENSE.txt is not the licence")
    print("small repository: %d files" % len(docs))
    shutil.rmtree(root, ignore_errors=True)


def case_built_site(site):
    """Every address in the README and the pages it leads to reaches a file
    of the site, followed as a browser follows it."""
    base = "http://site.invalid/"
    seen, queue, followed = set(), ["README.html"], 0
    while queue:
        name = queue.pop(0)
        if name in seen:
            continue
        seen.add(name)
        with open(os.path.join(site, *name.split("/")), "rb") as f:
            data = f.read()
        if not name.endswith(".html"):
            continue
        for address in links_of(data).addresses:
            url = urllib.parse.urljoin(base + name, address)
            if not url.startswith(base):
                continue  # another site
            path = urllib.parse.unquote(urllib.parse.urlsplit(url).path).lstrip("/")
            if path == "" or path.endswith("/"):
                path += "index.html"
            followed += 1
            there = os.path.isfile(os.path.join(site, *path.split("/")))
            check(there, "%s links to %s, which the site does not have" % (name, address))
            if there:
                queue.append(path)
    check("docs/converter.html" in seen, "the README's link to docs/converter.md leads to no page")
    print("built site: %d links followed through %d files" % (followed, len(seen)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", required=True)
    args = ap.parse_args()
    case_small_repository()
    case_built_site(os.path.abspath(args.site))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
