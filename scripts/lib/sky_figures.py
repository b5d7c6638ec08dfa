#!/usr/bin/python3
"""Figures of a recorded flight: reads the frames talvex wrote with
TALVEX_RECORD (DIR/000001.png, ...; 8-bit indexed, unfiltered) and prints how
many stars show and how they move.

    sky_figures.py straight DIR    the flight of 150 presses of 'i', then steady
    sky_figures.py turning DIR [N] a flight while the mouse turns the view
                                   (from frame N + 1 on)

A star is a lit pixel whose palette colour is not black. Stars are followed
from frame to frame: each pixel of the later frame is matched with the
nearest unmatched pixel of the earlier one within 16 px whose colour is the
same or one above (flying forward a star's depth, and so its colour index,
only falls). A star's motion in a frame is its displacement over the next
5 frames (fewer where its track ends sooner) divided by the frames.
Frames are 20 ms apart: 50 a second.
"""
import os
import statistics
import struct
import sys
import zlib

WIDTH, HEIGHT, RATE = 320, 200, 50


def read_png(path):
    """The colour indices of an unfiltered 8-bit indexed PNG, and which of
    the 256 palette colours are black."""
    data = open(path, 'rb').read()
    pos, idat, palette = 8, b'', b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IDAT':
            idat += body
        elif kind == b'PLTE':
            palette = body
        pos += 12 + length
    raw = zlib.decompress(idat)
    row = WIDTH + 1
    if any(raw[r * row] != 0 for r in range(HEIGHT)):
        raise SystemExit(f'{path}: a filtered row; the recorder writes none')
    black = [palette[3 * i:3 * i + 3] == b'\0\0\0' for i in range(256)]
    return raw, black


def stars(path):
    """{(x, y): colour} of the lit, not black pixels."""
    raw, black = read_png(path)
    lit = {}
    row = WIDTH + 1
    for y in range(HEIGHT):
        line = raw[y * row + 1:(y + 1) * row]
        x = 0
        for x, c in enumerate(line):
            if c and not black[c]:
                lit[(x, y)] = c
    return lit


def frames(directory):
    names = sorted(n for n in os.listdir(directory) if n.endswith('.png'))
    return [stars(os.path.join(directory, n)) for n in names]


def match(earlier, later, turning=False):
    """{later pixel: earlier pixel} for the stars followed. Turning, a star's
    depth may also grow: its colour may be one below too."""
    grid = {}
    for (ex, ey), ec in earlier.items():
        grid.setdefault((ex // 16, ey // 16), []).append((ex, ey, ec))
    pairs = []
    for (x, y), c in later.items():
        near = [e for gx in (-1, 0, 1) for gy in (-1, 0, 1)
                for e in grid.get((x // 16 + gx, y // 16 + gy), ())]
        for ex, ey, ec in near:
            dx, dy = x - ex, y - ey
            if abs(dx) <= 16 and abs(dy) <= 16 and (ec in (c, (c + 1) % 256) or
                                                     (turning and ec == (c - 1) % 256)):
                pairs.append((dx * dx + dy * dy, (x, y), (ex, ey)))
    pairs.sort()
    taken_l, taken_e, out = set(), set(), {}
    for _, l, e in pairs:
        if l not in taken_l and e not in taken_e:
            taken_l.add(l)
            taken_e.add(e)
            out[l] = e
    return out


def motions(shots):
    """For each frame, the motions (px a frame) of its stars that were
    followed for at least 2 frames."""
    # next_of[f][pixel in f] = pixel in f + 1
    next_of = []
    for f in range(len(shots) - 1):
        back = match(shots[f], shots[f + 1])
        next_of.append({e: l for l, e in back.items()})
    out = []
    for f in range(len(shots)):
        m = []
        for p in shots[f]:
            q, n = p, 0
            while n < 5 and f + n < len(next_of) and q in next_of[f + n]:
                q = next_of[f + n][q]
                n += 1
            if n >= 2:
                m.append(((q[0] - p[0]) ** 2 + (q[1] - p[1]) ** 2) ** 0.5 / n)
        out.append(m)
    return out


def spread(lit):
    """Stars in each quarter of the frame and in each of 4 x 4 cells."""
    quarters = [0] * 4
    cells = [0] * 16
    for x, y in lit:
        quarters[(x >= WIDTH // 2) + 2 * (y >= HEIGHT // 2)] += 1
        cells[min(x * 4 // WIDTH, 3) + 4 * min(y * 4 // HEIGHT, 3)] += 1
    return quarters, sum(1 for c in cells if c)


def straight(directory):
    shots = frames(directory)
    first = shots[0]
    quarters, cells = spread(first)
    print(f'frames recorded: {len(shots)} ({len(shots) / RATE:.1f} s)')
    print(f'first frame: {len(first)} stars in {len(set(first.values()))} colours '
          f'(indices {sorted(set(first.values()))}); quarters (top left, top right, '
          f'bottom left, bottom right) {quarters}; {cells} of 16 cells of 80 x 50 px hold a star')
    counts = [len(s) for s in shots]
    ten = counts[:10 * RATE]
    low = min(ten)
    print(f'stars in the first 10 s: min {low} (at {ten.index(low) / RATE:.2f} s), '
          f'median {statistics.median(ten):g}')
    moves = motions(shots)
    print('per second: stars shown; motion of the stars followed (px a frame) '
          'median / 90th percentile / max; share moving >= 0.5 px a frame')
    for s in range(len(shots) // RATE):
        m = sorted(v for f in range(s * RATE, (s + 1) * RATE) for v in moves[f])
        c = counts[s * RATE:(s + 1) * RATE]
        if m:
            fast = sum(1 for v in m if v >= 0.5) / len(m)
            print(f'  {s:2d}-{s + 1:2d} s: stars {min(c):3d}..{max(c):3d}; motion '
                  f'{statistics.median(m):.2f} / {m[int(0.9 * (len(m) - 1))]:.2f} / {m[-1]:.2f}; '
                  f'>= 0.5 px: {100 * fast:.0f} %')
        else:
            print(f'  {s:2d}-{s + 1:2d} s: stars {min(c):3d}..{max(c):3d}; none followed')
    best = first_third = None
    print('2 s windows in the first 15 s (start: share of star-frames moving >= 0.5 px a frame):')
    line = []
    for start in [w / 2 for w in range(0, 27)]:
        a, b = int(start * RATE), int((start + 2) * RATE)
        if b > len(moves):
            break
        m = [v for f in range(a, b) for v in moves[f]]
        share = sum(1 for v in m if v >= 0.5) / len(m) if m else 0.0
        line.append(f'{start:g}s {100 * share:.0f}%')
        if best is None or share > best[1]:
            best = (start, share, len(m))
        if first_third is None and share >= 1 / 3:
            first_third = (start, share, len(m), min(counts[a:b]), max(counts[a:b]))
    print('  ' + ', '.join(line))
    if first_third:
        start, share, n, low, high = first_third
        print(f'first 2 s window where a third stream past: {start:g}-{start + 2:g} s, '
              f'{100 * share:.0f} % of the {n} star-frames move >= 0.5 px a frame '
              f'({low}..{high} stars shown)')
    else:
        print('no 2 s window in the first 15 s where a third of the stars stream past')
    if best:
        print(f'best 2 s window: {best[0]:g}-{best[0] + 2:g} s, {100 * best[1]:.0f} % of the '
              f'{best[2]} star-frames move >= 0.5 px a frame (target: a third)')


def turning(directory, first=0):
    shots = frames(directory)[first:]
    counts = [len(s) for s in shots]
    # How far the stars shift sideways a frame: the turn, as the screen shows
    # it (a star far ahead shifts by about 500 px a radian).
    shifts = []
    for f in range(len(shots) - 1):
        back = match(shots[f], shots[f + 1], turning=True)
        shifts += [l[0] - e[0] for l, e in back.items()]
    moving = [d for d in shifts if d != 0]
    if moving:
        print(f'stars followed shift sideways by a median {statistics.median(shifts):g} px a frame '
              f'({len(moving)} of {len(shifts)} steps moved)')
    print(f'turning: {len(shots)} frames; stars a frame min {min(counts)}, median '
          f'{statistics.median(counts):g}, max {max(counts)}; frames with fewer than 20 stars: '
          f'{sum(1 for c in counts if c < 20)}; with none: {sum(1 for c in counts if c == 0)}')
    print('  per second (min..max stars): ' +
          ', '.join(f'{min(counts[s:s + RATE])}..{max(counts[s:s + RATE])}'
                    for s in range(0, len(counts) - RATE + 1, RATE)))


if __name__ == '__main__':
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ('straight', 'turning'):
        raise SystemExit(__doc__)
    if sys.argv[1] == 'straight':
        straight(sys.argv[2])
    else:
        turning(sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 0)
