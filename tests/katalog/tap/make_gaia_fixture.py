#!/usr/bin/env python3
"""Writes a small Gaia-like table as CSV, the same bytes every time.

usage: make_gaia_fixture.py OUT.csv [ROWS]

The columns are those of the Gaia archive's gaiadr3.gaia_source that the
converter reads. source_id holds a HEALPix level-12 pixel in its high bits
(source_id // 2**35), as Gaia's does, spread over the whole sky so that every
range of --parts holds rows. Parallaxes have one decimal so that equal ones
occur (their order is then the source_ids'); some rows have no parallax, a
negative one, a poor parallax_over_error (below the default cut of 5, or 5
exactly) or no G magnitude. Magnitudes and parallax_over_error have few digits,
as a float (real) column gives them back unchanged.
"""
import random
import sys

PIXELS = 12 * 4**12
PIXEL_BITS = 2**35


def rows(count):
    r = random.Random(20270105)
    seen = set()
    for _ in range(count):
        while True:
            source_id = r.randrange(PIXELS) * PIXEL_BITS + r.randrange(PIXEL_BITS)
            if source_id not in seen:
                seen.add(source_id)
                break
        ra = f"{r.uniform(0, 360):.9f}"
        dec = f"{r.uniform(-90, 90):.9f}"
        kind = r.random()
        if kind < 0.03:
            parallax = ""
        elif kind < 0.06:
            parallax = f"{-r.uniform(0.1, 5):.1f}"
        else:
            parallax = f"{r.uniform(0.5, 120):.1f}"
        quality = r.random()
        poe = "" if parallax == "" else ("5.0" if quality < 0.03 else f"{r.uniform(1, 60):.2f}")
        mag = "" if r.random() < 0.03 else f"{r.uniform(3, 20.5):.4f}"
        yield f"{source_id},{ra},{dec},{parallax},{poe},{mag}"


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    with open(out, "w", newline="\n") as f:
        f.write("source_id,ra,dec,parallax,parallax_over_error,phot_g_mean_mag\n")
        for row in rows(count):
            f.write(row + "\n")


if __name__ == "__main__":
    main()
