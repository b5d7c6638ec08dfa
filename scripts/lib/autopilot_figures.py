#!/usr/bin/python3
"""The autopilot's figures measured from the pixels of a flight alone:

    autopilot_figures.py [--settle SECONDS] [--frames N] [--digests FILE] [--stars-only] SOURCE

SOURCE is a directory of frames talvex recorded (TALVEX_RECORD=DIR:
DIR/000001.png, ...), or a file of raw frames, 64000 colour indices each, as
build/autopilot_figures --raw writes them. Prints:

- the fewest stars in a frame after the first SECONDS (default 2);
- the share of 2-s windows (100 frames, 20 ms each) in which at least a
  third of the star-frames move 0.5 px or more a frame;
- the largest turn, estimated from the stars' common shift: over each second,
  the median of the frame-to-frame shift of the stars followed, divided by
  the 500 px a radian a far star shifts by when the view turns.

A star is a pixel whose palette colour is not black. Stars are followed from
frame to frame as scripts/lib/sky_figures.py follows them (the nearest unmatched
pixel within 16 px of the same colour or one apart), and a star's motion in a
frame is its displacement over the next 5 frames (fewer where its track ends
sooner, at least 2) divided by the frames.

--frames measures the first N frames only. --digests compares every frame
with the CRC-32 in FILE's line of the same number (build/autopilot_figures
--digests writes them for its in-process flight): when all are the same, the
figures that flight knows exactly (the speed range, the counts sent) are
this flight's too. --stars-only counts the stars and compares the frames but
follows no star (following is slow where thousands of stars crowd together).
"""
import collections
import os
import re
import statistics
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sky_figures  # noqa: E402

WIDTH, HEIGHT, RATE = 320, 200, 50
FRAME = WIDTH * HEIGHT
WINDOW = 2 * RATE
AHEAD = 5  # frames a motion is measured over
LIT = re.compile(rb'[^\x00]')


def raw_frames(path):
    """Frames of a raw file: (indices, black) with every pixel of one row
    after another, 320 a row, and the VGA palette's black entries."""
    black = [i == 0 or i == 16 or i >= 248 for i in range(256)]
    with open(path, 'rb') as f:
        while True:
            data = f.read(FRAME)
            if len(data) < FRAME:
                return
            yield data, 0, black


def png_frames(directory, limit=None):
    names = sorted(n for n in os.listdir(directory) if n.endswith('.png'))[:limit]
    for n in names:
        raw, black = sky_figures.read_png(os.path.join(directory, n))
        yield raw, 1, black


def stars(data, filter_bytes, black):
    """{(x, y): colour} of the lit pixels whose colour is not black."""
    row = WIDTH + filter_bytes
    lit = {}
    for m in LIT.finditer(data):
        i = m.start()
        y, x = divmod(i, row)
        x -= filter_bytes
        c = data[i]
        if x >= 0 and not black[c]:
            lit[(x, y)] = c
    return lit


def pixels(data, filter_bytes):
    """The frame's 64000 colour indices, row after row."""
    if not filter_bytes:
        return data
    row = WIDTH + filter_bytes
    return b''.join(data[y * row + filter_bytes:(y + 1) * row] for y in range(HEIGHT))


def measure(source, settle_s, limit=None, digests=None, follow=True):
    frames = raw_frames(source) if os.path.isfile(source) else png_frames(source, limit)
    expected = None
    if digests:
        with open(digests) as f:
            expected = [int(line, 16) for line in f if line.strip()]
    same = compared = 0
    settle = int(settle_s * RATE)
    count = 0
    fewest = None
    total = 0
    # The frames not yet measured, with for each the map of its stars to
    # their pixels in the next frame.
    recent = collections.deque()
    windows = streaming = 0
    window_star_frames = window_moving = 0
    measured = 0
    shifts_second = []
    largest_turn = 0.0

    def measure_oldest():
        nonlocal measured, windows, streaming, window_star_frames, window_moving
        shot, _ = recent[0]
        for p in shot:
            q, n = p, 0
            while n < AHEAD and n < len(recent) - 1 and q in recent[n][1]:
                q = recent[n][1][q]
                n += 1
            if n >= 2:
                window_star_frames += 1
                moved = ((q[0] - p[0]) ** 2 + (q[1] - p[1]) ** 2) ** 0.5 / n
                window_moving += moved >= 0.5
        recent.popleft()
        measured += 1
        if measured % WINDOW == 0:
            windows += 1
            if window_star_frames and 3 * window_moving >= window_star_frames:
                streaming += 1
            window_star_frames = window_moving = 0

    for data, filter_bytes, black in frames:
        if limit is not None and count >= limit:
            break
        if expected is not None and count < len(expected):
            compared += 1
            same += zlib.crc32(pixels(data, filter_bytes)) == expected[count]
        shot = stars(data, filter_bytes, black)
        count += 1
        total += len(shot)
        if count > settle and (fewest is None or len(shot) < fewest[0]):
            fewest = (len(shot), count)
        if not follow:
            continue
        if recent:
            back = sky_figures.match(recent[-1][0], shot, turning=True)
            recent[-1] = (recent[-1][0], {e: l for l, e in back.items()})
            moves = [(l[0] - e[0], l[1] - e[1]) for l, e in back.items()]
            if moves:
                shifts_second.append((statistics.median(m[0] for m in moves),
                                      statistics.median(m[1] for m in moves)))
        if len(shifts_second) == RATE:
            sx = statistics.median(s[0] for s in shifts_second)
            sy = statistics.median(s[1] for s in shifts_second)
            largest_turn = max(largest_turn, (sx * sx + sy * sy) ** 0.5 / 500 * RATE)
            shifts_second = []
        recent.append((shot, {}))
        if len(recent) > AHEAD + 1:
            measure_oldest()
    while recent:
        measure_oldest()

    if not count:
        raise SystemExit(f'{source}: no frames')
    print(f'{count} frames ({count / RATE:.0f} s)')
    if fewest:
        print(f'fewest stars after the first {settle_s:g} s: {fewest[0]} (frame {fewest[1]}); '
              f'mean {total / count:.1f}')
    share = 100 * streaming / windows if windows else 0
    if follow:
        print(f'2-s windows with a third of the star-frames moving >= 0.5 px a frame: '
          f'{streaming} of {windows} ({share:.1f} %)')
        print(f'largest turn, from the stars\' common shift over a second: {largest_turn:.3f} rad/s')
    if expected is not None:
        print(f'the same frames as the in-process flight: {same} of {compared}'
              + (' (all)' if same == compared == count else ''))


def main():
    args = sys.argv[1:]
    settle, limit, digests, follow = 2.0, None, None, True
    while len(args) >= 2 and args[0] in ('--settle', '--frames', '--digests', '--stars-only'):
        if args[0] == '--stars-only':
            follow = False
            args = args[1:]
            continue
        if args[0] == '--settle':
            settle = float(args[1])
        elif args[0] == '--frames':
            limit = int(args[1])
        else:
            digests = args[1]
        args = args[2:]
    if len(args) != 1:
        raise SystemExit(__doc__)
    measure(args[0], settle, limit, digests, follow)


if __name__ == '__main__':
    main()
