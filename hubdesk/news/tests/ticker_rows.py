#!/usr/bin/env python3
"""How far the ticker scrolls, judged by what it draws, for the news desktop test.

  ticker_rows.py ROWS SECONDS X,Y,WIDTH,HEIGHT [X,Y,WIDTH,HEIGHT]

Takes shots of the first area of the screen (the ticker's), less the part the second area (a
window over it) covers, until the picture there has moved up by ROWS rows in all. Shots are
compared one to the next: a shot counts when it is the one before moved up by whole rows, so
neither a repaint in place nor a window drawn over it passes for scrolling, and a slow machine
only takes more shots. Exits 0 then; 1 when SECONDS have passed first (a bound for a ticker that
has stopped, not the judgement), saying how far it got.
"""
import subprocess
import sys
import time

# Rows two shots must share to be compared: fewer could match by chance.
MIN_OVERLAP = 12


def parse_area(text):
    x, y, w, h = (int(v) for v in text.split(","))
    return x, y, w, h


def uncovered(area, cover):
    """The largest part of area that cover leaves free: a band above, below, left or right."""
    x, y, w, h = area
    if cover is None:
        return area
    cx, cy, cw, ch = cover
    if cx >= x + w or cx + cw <= x or cy >= y + h or cy + ch <= y:
        return area
    parts = [
        (x, y, w, cy - y),
        (x, cy + ch, w, y + h - (cy + ch)),
        (x, y, cx - x, h),
        (cx + cw, y, x + w - (cx + cw), h),
    ]
    parts = [p for p in parts if p[2] > 0 and p[3] > MIN_OVERLAP]
    return max(parts, key=lambda p: p[2] * p[3]) if parts else None


def shot(area):
    """The rows of the area as bytes, one item a row; None when the shot failed."""
    x, y, w, h = area
    done = subprocess.run(
        ["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "ppm:-"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    data = done.stdout
    if done.returncode != 0 or not data.startswith(b"P6"):
        return None
    # P6, width, height, maxval, then one whitespace byte before the pixels.
    fields, pos = [], 2
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(int(data[start:pos]))
    pixels = data[pos + 1:]
    width, height = fields[0], fields[1]
    stride = width * 3
    if len(pixels) < stride * height:
        return None
    return [pixels[i * stride:(i + 1) * stride] for i in range(height)]


def moved_up(before, after):
    """By how many rows after is before moved up: 0 for the same picture, None for neither."""
    if before == after:
        return 0
    height = len(before)
    if len(after) != height:
        return None
    for rows in range(1, height - MIN_OVERLAP + 1):
        shared = after[:height - rows]
        # Rows all alike (black between items) would match any distance.
        if shared == before[rows:] and len(set(shared)) > 1:
            return rows
    return None


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    wanted, seconds = int(argv[1]), float(argv[2])
    area = uncovered(parse_area(argv[3]), parse_area(argv[4]) if len(argv) == 5 else None)
    if area is None:
        print("ticker_rows: the window covers the whole ticker")
        return 2
    deadline = time.monotonic() + seconds
    moved = shots = others = 0
    before = shot(area)
    while moved < wanted:
        if time.monotonic() > deadline:
            print(f"ticker_rows: moved up {moved} rows in {shots} shots of {area[2]}x{area[3]} "
                  f"({others} were no move of the one before)")
            return 1
        after = shot(area)
        if after is None:
            continue
        shots += 1
        rows = moved_up(before, after) if before is not None else None
        if rows is None:
            others += 1
        else:
            moved += rows
        before = after
    print(f"ticker_rows: moved up {moved} rows in {shots} shots")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
