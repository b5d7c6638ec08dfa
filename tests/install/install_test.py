#!/usr/bin/python3
"""talvex as it is installed and packaged.

Installs the build into a scratch staging directory (DESTDIR, prefix /usr)
and checks what lands where; starts the installed viewer the way its desktop
entry does (from the entry's Path=, SDL's offscreen driver, piped keys,
TALVEX_RECORD) and checks that it loads the bundled catalogue and flies;
renders both manual pages with `man -l` and wants no warning; checks the
XScreenSaver hack description and the link to the viewer in XScreenSaver's
hack directory; installs once more to another prefix, where the entry, the
pages and the link must name that prefix; then makes the Debian package with
CPack, checks the hack description in it again and runs lintian on it.

usage: install_test.py BUILD_DIR SOURCE_DIR [install|package]
(no part: both; ctest runs the two parts as entries of their own)
"""

import gzip
import os
import xml.etree.ElementTree as ElementTree
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

BUILD, SOURCE = sys.argv[1], sys.argv[2]

# Everything a plain install holds, relative to the prefix; nothing else may
# be there (no test, no benchmark, no build leftovers).
INSTALLED = {
    "games/talvex",
    "bin/talvex-katalog",
    "share/talvex/talvex.dat",
    "share/man/man6/talvex.6.gz",
    "share/man/man1/talvex-katalog.1.gz",
    "share/applications/talvex.desktop",
    "share/icons/hicolor/scalable/apps/talvex.svg",
    "share/icons/hicolor/256x256/apps/talvex.png",
    "share/doc/talvex/README.md",
    "share/doc/talvex/LICENSE",
    "share/doc/talvex/COPYING.talvex.dat",
    "share/xscreensaver/config/talvex.xml",
    "libexec/xscreensaver/talvex",
}
# The package holds the same, with Debian's copyright and changelog in place
# of the plain licence copies.
PACKAGED = {p for p in INSTALLED if not p.startswith("share/doc/")} | {
    "share/doc/talvex/copyright",
    "share/doc/talvex/changelog.gz",
    "share/lintian/overrides/talvex",
}

# XScreenSaver (Debian 12 ships 6.06) finds a hack's description as
# share/xscreensaver/config/NAME.xml and runs the hack by NAME from its hack
# directory, libexec/xscreensaver. The elements and attributes its settings
# dialog reads, as its own descriptions use them:
HACK_ELEMENTS = {
    "screensaver": {"name", "_label", "gl"},
    "command": {"arg"},
    "boolean": {"id", "_label", "arg-set", "arg-unset"},
    "number": {"id", "type", "arg", "_label", "_low-label", "_high-label", "low", "high", "default",
               "convert"},
    "select": {"id"},
    "option": {"id", "_label", "arg-set"},
    "string": {"id", "_label", "arg"},
    "file": {"id", "_label", "arg"},
    "hgroup": set(),
    "vgroup": set(),
    "video": {"href"},
    "xscreensaver-image": set(),
    "xscreensaver-updater": set(),
    "_description": set(),
}
# The hack's command line as the host answers it: the option, and how many
# words follow it.
HOST_OPTIONS = {"-root": 0, "-window-id": 1, "--autopilot": 0, "-seed": 1, "-delay": 1, "-catalogue": 1}

failures = []
expected_version = [None]  # what the installed viewer's --version says


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(cmd, **kw):
    kw.setdefault("capture_output", True)
    return subprocess.run(cmd, **kw)


def files_under(root):
    found = set()
    for dirpath, _, names in os.walk(root):
        for n in names:
            found.add(os.path.relpath(os.path.join(dirpath, n), root))
    return found


def install(prefix, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    r = run(["cmake", "--install", BUILD, "--prefix", prefix], env=env)
    if not check(r.returncode == 0, f"cmake --install --prefix {prefix}"):
        print(r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace"))
        sys.exit(1)


def desktop_entry(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                k, v = line.rstrip("\n").split("=", 1)
                keys[k] = v
    return keys


# --- PNG reading, enough for the pictures here (8-bit, any filter) ---------

def png_read(path):
    """Returns (width, height, colour type, rows of bytes per pixel)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0, path
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytes(width * bpp)
    for y in range(height):
        ft, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], (prev[i - bpp] if i >= bpp else 0)
            if ft == 1:
                line[i] = (line[i] + a) & 255
            elif ft == 2:
                line[i] = (line[i] + b) & 255
            elif ft == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ft == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, ctype, rows


def hack_description(root, where):
    """The hack description and the hack's link under root (an installed
    prefix): the description is well-formed and in XScreenSaver's terms, it
    names the hack that the link in the hack directory makes the installed
    viewer, and its command line is one the host answers, with -root."""
    path = os.path.join(root, "share/xscreensaver/config/talvex.xml")
    try:
        tree = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as e:
        check(False, f"{where}: the hack description is well-formed XML ({e})")
        return
    check(True, f"{where}: the hack description is well-formed XML")
    unknown = sorted({el.tag for el in tree.iter() if el.tag not in HACK_ELEMENTS}
                     | {f"{el.tag} {a}" for el in tree.iter() if el.tag in HACK_ELEMENTS
                        for a in el.attrib if a not in HACK_ELEMENTS[el.tag]})
    check(tree.tag == "screensaver" and not unknown,
          f"{where}: it uses only XScreenSaver's elements and attributes" + (f" (not: {unknown})" if unknown else ""))
    name = tree.get("name", "")
    check(name == "talvex" and tree.get("_label") and (tree.findtext("_description") or "").strip(),
          f"{where}: it names the hack talvex, with a label and a description ({name!r})")
    link = os.path.join(root, "libexec/xscreensaver", name)
    viewer = os.path.join(root, "games/talvex")
    target = os.readlink(link) if os.path.islink(link) else ""
    check(target and not os.path.isabs(target)
          and os.path.realpath(link) == os.path.realpath(viewer) and os.access(link, os.X_OK),
          f"{where}: libexec/xscreensaver/{name} is a relative link to the installed viewer ({target})")
    words = [w for c in tree.iter("command") for w in shlex.split(c.get("arg", ""))]
    i, answered = 0, True
    while i < len(words):
        if words[i] not in HOST_OPTIONS:
            answered = False
            break
        i += 1 + HOST_OPTIONS[words[i]]
    check(answered and i == len(words) and "-root" in words,
          f"{where}: its command, {name} {' '.join(words)}, is one the host answers, with -root")
    # The settings: a frame rate, the flight's seed and the catalogue, each
    # an option the host answers with one value (arg="-option %").
    settings = {el.get("id"): el for el in tree.iter() if el.tag in ("number", "file", "string")}
    options = {el_id: shlex.split(el.get("arg", "")) for el_id, el in settings.items()}
    check({"delay", "seed", "catalogue"} <= set(settings)
          and all(len(o) == 2 and HOST_OPTIONS.get(o[0]) == 1 and o[1] == "%" for o in options.values()),
          f"{where}: it offers the frame rate, the seed and the catalogue as options the host answers ({options})")
    numbers = [el for el in settings.values() if el.tag == "number"]
    check(all(int(el.get("low")) <= int(el.get("default")) <= int(el.get("high")) for el in numbers),
          f"{where}: each number's default lies between its low and high")


def hack_settings_are_answered(scratch, root):
    """The installed viewer takes every setting of the hack description at
    its low, default and high (a flight in SDL's offscreen driver: loaded,
    one frame, Esc: status 1), the catalogue as its file and as its folder,
    and refuses a number past the high or a catalogue that is none (status 2,
    one line)."""
    tree = ElementTree.parse(os.path.join(root, "share/xscreensaver/config/talvex.xml")).getroot()
    numbers = {el.get("id"): el for el in tree.iter("number")}
    arg = {el.get("id"): shlex.split(el.get("arg"))[0] for el in tree.iter() if el.get("arg", "").endswith("%")}
    viewer = os.path.join(root, "games/talvex")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW") + tuple(n for n in os.environ if n.startswith("TALVEX_")):
        env.pop(name, None)
    empty = os.path.join(scratch, "settings")
    os.makedirs(empty, exist_ok=True)
    catalogue = os.path.join(root, "share/talvex/talvex.dat")
    tried = []
    for edge in ("low", "default", "high"):
        for path in (catalogue, os.path.dirname(catalogue)):
            words = [w for k, el in numbers.items() for w in (arg[k], el.get(edge))] + [arg["catalogue"], path]
            r = run([viewer] + words, cwd=empty, env=env, input=b"x\x1b", timeout=60)
            tried.append((words, r.returncode, r.stderr.decode(errors="replace").strip()))
    check(all(code == 1 and not err for _, code, err in tried),
          "the viewer flies with every setting at its low, default and high, and the catalogue as file or folder"
          + "".join(f" ({w}: {c} {e})" for w, c, e in tried if c != 1 or e))
    for words, why in (([arg["delay"], str(int(numbers["delay"].get("high")) * 100)], "-delay"),
                       ([arg["seed"], "x"], "-seed"),
                       ([arg["catalogue"], empty], "no readable talvex.dat")):
        r = run([viewer] + words, cwd=empty, env=env, input=b"x\x1b", timeout=60)
        err = r.stderr.decode(errors="replace")
        check(r.returncode == 2 and why in err and err.count("\n") == 1 and not r.stdout,
              f"{' '.join(words)} is refused before anything is loaded, in one line ({r.returncode}: {err.strip()})")


def main():
    parts = sys.argv[3:] or ["install", "package"]
    scratch = tempfile.mkdtemp(prefix="talvex-install-")
    try:
        if "install" in parts:
            staged(scratch)
            other_prefix(scratch)
        if "package" in parts:
            package(scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)


def staged(scratch):
    dest = os.path.join(scratch, "dest")
    install("/usr", dest)
    root = os.path.join(dest, "usr")
    found = files_under(dest)
    check(found == {"usr/" + p for p in INSTALLED},
          "the staged install holds exactly the expected files"
          + (f" (extra: {sorted(found - {'usr/' + p for p in INSTALLED})},"
             f" missing: {sorted({'usr/' + p for p in INSTALLED} - found)})"
             if found != {"usr/" + p for p in INSTALLED} else ""))

    for exe in ("games/talvex", "bin/talvex-katalog"):
        check(os.access(os.path.join(root, exe), os.X_OK), f"{exe} is executable")
    hack_description(root, "staged")
    with open(os.path.join(root, "share/talvex/talvex.dat"), "rb") as a, \
         open(os.path.join(SOURCE, "data/talvex.dat"), "rb") as b:
        check(a.read() == b.read(), "the installed catalogue is data/talvex.dat")

    # The icon: the PNG is the SVG's rendering at 256 x 256.
    w, h, ctype, icon = png_read(os.path.join(root, "share/icons/hicolor/256x256/apps/talvex.png"))
    check((w, h, ctype) == (256, 256, 6), f"the PNG icon is 256 x 256 RGBA (got {w} x {h}, type {ctype})")
    fresh = os.path.join(scratch, "icon.png")
    r = run(["rsvg-convert", "-w", "256", "-h", "256", "-o", fresh,
             os.path.join(root, "share/icons/hicolor/scalable/apps/talvex.svg")])
    if check(r.returncode == 0, "the SVG icon renders"):
        _, _, _, again = png_read(fresh)
        diff = [abs(p - q) for ra, rb in zip(icon, again) for p, q in zip(ra, rb)]
        check(sum(diff) / len(diff) < 1.0 and max(diff) < 64,
              f"the PNG icon is the SVG's rendering (mean difference {sum(diff) / len(diff):.3f})")
        lit = sum(1 for row in icon for x in range(0, len(row), 4)
                  if row[x + 3] > 0 and max(row[x:x + 3]) > 128)
        check(lit > 1000, f"the icon shows bright streaks ({lit} bright pixels)")

    # The desktop entry.
    entry_path = os.path.join(root, "share/applications/talvex.desktop")
    r = run(["desktop-file-validate", entry_path])
    check(r.returncode == 0 and not r.stdout.strip(),
          "desktop-file-validate accepts the entry " + r.stdout.decode(errors="replace").strip())
    entry = desktop_entry(entry_path)
    check(entry.get("Path") == "/usr/share/talvex", f"Path= is the catalogue's folder ({entry.get('Path')})")
    check(entry.get("Exec") == "env TALVEX_CONSOLE=window /usr/games/talvex",
          f"Exec= starts the viewer with the console in the window ({entry.get('Exec')})")
    check(entry.get("Icon") == "talvex" and entry.get("Terminal") == "false", "Icon=talvex, Terminal=false")

    fly_from_entry(scratch, dest, entry)
    hack_finds_the_catalogue(scratch, root)
    hack_settings_are_answered(scratch, root)

    # The manual pages.
    pages = {
        "share/man/man6/talvex.6.gz": ["TALVEX(6)", "EXIT STATUS", "ENVIRONMENT", "FILES",
                                       "CATALOGUE FORMAT", "TALVEX_CONSOLE=window",
                                       "TALVEX_RECORD=dir", "TALVEX_DISPLAY", "TALVEX_FRAME_TIMES",
                                       "Ctrl+PrintScreen", "Esc", "/usr/share/talvex/talvex.dat",
                                       "Nacteno: 2000 z N hvezd", "talvex-katalog(1)",
                                       "programs:", "xscreensaver-settings", "-seed", "-delay",
                                       "-catalogue"],
        "share/man/man1/talvex-katalog.1.gz": ["TALVEX-KATALOG(1)", "EXIT STATUS", "OPTIONS",
                                               "--max-count", "--min-parallax", "FILES",
                                               "/usr/share/kstars/stars.dat", "talvex(6)"],
    }
    sources = {}
    for page, words in pages.items():
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        r = run(["man", "--warnings", "-l", os.path.join(root, page)], env=env)
        text = r.stdout.decode(errors="replace")
        check(r.returncode == 0 and not r.stderr,
              f"man -l {page} renders without warnings " + r.stderr.decode(errors="replace").strip())
        missing = [w for w in words if w not in text]
        check(not missing, f"{page} tells {', '.join(words)}" + (f" (missing: {missing})" if missing else ""))
        # The page's source, for names that the rendering may hyphenate.
        with gzip.open(os.path.join(root, page), "rt", encoding="utf-8") as f:
            sources[page] = f.read().replace("\\-", "-")

    # The viewer's manual page keeps up with the settings its --help names,
    # and --version is the package's version.
    viewer = os.path.join(root, "games/talvex")
    r = run([viewer, "--help"], stdin=subprocess.DEVNULL, cwd=scratch, timeout=30)
    names = sorted(set(re.findall(r"TALVEX_[A-Z_]+", r.stdout.decode())))
    page = sources["share/man/man6/talvex.6.gz"]
    missing = [n for n in names if n not in page]
    check(r.returncode == 0 and len(names) >= 4 and not missing,
          f"talvex(6) names every setting of --help ({', '.join(names)})"
          + (f" (missing: {missing})" if missing else ""))
    r = run([viewer, "--version"], stdin=subprocess.DEVNULL, cwd=scratch, timeout=30)
    version = r.stdout.decode().strip().removeprefix("talvex ")
    check(r.returncode == 0 and re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", version)
          and f'"talvex {version}"' in page,
          f"--version ({version}) is the version talvex(6) names")
    expected_version[0] = version

    # The converter's manual page keeps up with its options.
    r = run([os.path.join(root, "bin/talvex-katalog"), "--help"])
    options = sorted(set(re.findall(r"--[a-z][a-z-]+", r.stdout.decode())))
    page = sources["share/man/man1/talvex-katalog.1.gz"]
    missing = [o for o in options if o not in page]
    check(len(options) >= 6 and not missing,
          f"talvex-katalog(1) names every option of --help ({len(options)})"
          + (f" (missing: {missing})" if missing else ""))


def fly_from_entry(scratch, dest, entry):
    """The entry's Exec= command, run in its Path= as the desktop runs it
    (the installed paths taken inside the staging directory), in SDL's
    offscreen driver with piped keys: the bundled catalogue loads, a key
    passes the wait, forty 'i' speed it up, Esc ends the flight with status
    1, and nothing waits at the end in a window nobody sees."""
    folder = dest + entry["Path"]
    command = shlex.split(entry["Exec"])
    command[-1] = dest + command[-1]
    frames = os.path.join(scratch, "frames")
    keys = b"x" + b"i" * 40 + b"\x1b"
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", TALVEX_RECORD=frames)
    for name in ("TALVEX_CONSOLE", "TALVEX_DISPLAY", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    r = run(command, cwd=folder, input=keys, env=env, timeout=60)
    out = r.stdout.decode("latin-1")
    check(r.returncode == 1, f"the flight ends with status 1 (got {r.returncode}) "
          + r.stderr.decode(errors="replace").strip())
    # The title line is echoed without its '#'; every other line of the
    # bundled catalogue is a comment or one record.
    with open(os.path.join(SOURCE, "data/talvex.dat"), "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    title = lines[0][1:]
    records = sum(1 for line in lines[1:] if line.strip() and not line.startswith("#"))
    check(out.startswith("Nacitam ze souboru: talvex.dat\n\n\n" + title + "\n"),
          "it loads the bundled catalogue")
    check(f"Nacteno: 2000 z {records} hvezd\n" in out, f"the load report counts {records} records")
    names = sorted(os.listdir(frames)) if os.path.isdir(frames) else []
    check(len(names) == 41, f"one frame a key after the wait: 41 recorded (got {len(names)})")
    if len(names) < 2:
        return
    first, last = (png_read(os.path.join(frames, n)) for n in (names[0], names[-1]))
    check(first[:3] == (320, 200, 3), "frames are 320 x 200, indexed")
    lit_first = sum(1 for row in first[3] for p in row if p)
    lit_last = sum(1 for row in last[3] for p in row if p)
    # The bundled sky shows about 250 stars in the first frame, and 40 frames
    # forward move several hundred pixels; the bounds leave room for another
    # sky (a far, sparse one showed 30 stars and moved 7 pixels).
    check(lit_first >= 20 and lit_last >= 20, f"stars are shown ({lit_first} and {lit_last} pixels lit)")
    moved = sum(1 for ra, rb in zip(first[3], last[3]) for p, q in zip(ra, rb) if p != q)
    check(moved >= 4, f"the stars move as it flies forward ({moved} pixels changed)")


def hack_finds_the_catalogue(scratch, root):
    """The hack's command run as XScreenSaver runs it, through the link in
    its hack directory and in a directory with no talvex.dat: it loads the
    installed catalogue (beside the installed viewer, wherever the prefix
    is: without one the program would end with status 0), passes the key
    wait itself, and, with no X display here, says it cannot draw on the
    root window (status 2). Its console goes nowhere: not a byte of the load
    report in XScreenSaver's log."""
    empty = os.path.join(scratch, "home")
    os.makedirs(empty, exist_ok=True)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW") + tuple(n for n in os.environ if n.startswith("TALVEX_")):
        env.pop(name, None)
    r = run([os.path.join(root, "libexec/xscreensaver/talvex"), "-root"], cwd=empty, env=env,
            stdin=subprocess.DEVNULL, timeout=60)
    check(r.stdout == b"", f"the hack writes nothing of its console ({r.stdout[:60]!r})")
    check(r.returncode == 2 and "root window" in r.stderr.decode(errors="replace"),
          f"and with no X display it says it cannot draw on the root window (status {r.returncode}) "
          + r.stderr.decode(errors="replace").strip())


def other_prefix(scratch):
    """Installed to any prefix, the entry and the pages name that prefix."""
    prefix = os.path.join(scratch, "prefix")
    install(prefix)
    entry = desktop_entry(os.path.join(prefix, "share/applications/talvex.desktop"))
    check(entry.get("Path") == f"{prefix}/share/talvex"
          and os.path.isfile(os.path.join(entry["Path"], "talvex.dat")),
          f"with --prefix, Path= is the installed catalogue's folder ({entry.get('Path')})")
    check(entry.get("Exec") == f"env TALVEX_CONSOLE=window {prefix}/games/talvex"
          and os.access(entry.get("TryExec", ""), os.X_OK),
          f"with --prefix, Exec= and TryExec= name the installed viewer ({entry.get('Exec')})")
    link = os.path.join(prefix, "libexec/xscreensaver/talvex")
    check(os.path.realpath(link) == os.path.realpath(os.path.join(prefix, "games/talvex")),
          f"with --prefix, the hack's link is the viewer installed there ({os.path.realpath(link)})")
    r = run(["man", "-l", os.path.join(prefix, "share/man/man6/talvex.6.gz")],
            env=dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8"))
    check(f"{prefix}/share/talvex/talvex.dat" in r.stdout.decode(errors="replace"),
          "with --prefix, talvex(6) names the installed catalogue")
    # Started where there is no catalogue, the installed viewer names the
    # catalogue installed beside it, whatever the prefix.
    empty = os.path.join(scratch, "empty")
    os.makedirs(empty, exist_ok=True)
    r = run([os.path.join(prefix, "games/talvex")], cwd=empty, stdin=subprocess.DEVNULL, timeout=30,
            env=dict(os.environ, SDL_VIDEODRIVER="offscreen"))
    said = r.stderr.decode(errors="replace").strip()
    check(r.returncode == 0 and said.endswith(
              f"; to fly the bundled stars: cd {prefix}/share/talvex && {prefix}/games/talvex"),
          f"with --prefix, the way home names the installed catalogue ({said})")


def package(scratch):
    out = os.path.join(scratch, "package")
    r = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out])
    debs = [n for n in os.listdir(out) if n.endswith(".deb")] if os.path.isdir(out) else []
    if not check(r.returncode == 0 and len(debs) == 1, f"cpack makes one .deb ({debs})"):
        print(r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace"))
        return
    deb = os.path.join(out, debs[0])
    if expected_version[0] is None:  # the package made on its own: the built viewer's
        r = run([os.path.join(BUILD, "talvex"), "--version"], stdin=subprocess.DEVNULL, timeout=30)
        expected_version[0] = r.stdout.decode().strip().removeprefix("talvex ")

    control = run(["dpkg-deb", "-f", deb, "Package", "Version", "Section", "Depends"]).stdout.decode()
    print(control, end="")
    check(f"Version: {expected_version[0]}\n" in control,
          f"the package's version is the viewer's ({expected_version[0]})")
    depends = re.search(r"^Depends: (.*)$", control, re.M)
    depends = depends.group(1) if depends else ""
    check(all(lib in depends for lib in ("libsdl2-2.0-0", "libsdl2-ttf-2.0-0",
                                         "libc6", "libstdc++6", "fonts-dejavu-core")),
          "the package depends on the runtime libraries and the console's font")
    check(not any(lib in depends for lib in ("libpng", "libgif")),
          "the package needs no picture library: the program writes its pictures itself")

    description = run(["dpkg-deb", "-f", deb, "Description"]).stdout.decode()
    check(all(source in description for source in ("KStars", "HYG", "Gaia")),
          "the package's description names the data the converter reads (KStars, HYG, Gaia)")

    listing = run(["dpkg-deb", "-c", deb]).stdout.decode().splitlines()
    # A link is listed as "... ./usr/PATH -> TARGET".
    files = {line.split(" -> ")[0].split()[-1].removeprefix("./usr/")
             for line in listing if not line.startswith("d")}
    owners = {line.split()[1] for line in listing}
    check(files == PACKAGED, "the package holds the expected files"
          + (f" (extra: {sorted(files - PACKAGED)}, missing: {sorted(PACKAGED - files)})"
             if files != PACKAGED else ""))
    check(owners == {"root/root"}, f"every file belongs to root ({owners})")

    unpacked = os.path.join(scratch, "unpacked")
    run(["dpkg-deb", "-x", deb, unpacked])
    hack_description(os.path.join(unpacked, "usr"), "packaged")
    for exe in ("usr/games/talvex", "usr/bin/talvex-katalog"):
        r = run(["readelf", "-S", "-W", os.path.join(unpacked, exe)])
        sections = set(re.findall(r"\]\s+(\.\S+)", r.stdout.decode()))
        kept = sections & {".symtab", ".comment", ".note", ".debug_info"}
        check(r.returncode == 0 and ".text" in sections and not kept,
              f"the packaged {exe} is stripped as dh_strip does it" + (f" (still has {sorted(kept)})" if kept else ""))

    r = run(["lintian", "--fail-on", "error,warning", "--pedantic", "--info", deb])
    report = r.stdout.decode(errors="replace")
    print(report, end="")
    check(r.returncode == 0 and not re.search(r"^[EW]: ", report, re.M),
          "lintian finds no error and no warning")


if __name__ == "__main__":
    main()
