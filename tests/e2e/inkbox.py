#!/usr/bin/env python3
"""Where something of one colour was painted over a known picture.

Usage: inkbox.py SHOT BACKGROUND RED GREEN BLUE LEFT TOP WIDTH HEIGHT

SHOT and BACKGROUND are pictures of the same size (any format ImageMagick
reads). Within the region, the pixels that are exactly (RED, GREEN, BLUE) in
SHOT but not in BACKGROUND are the ink. Prints the ink's bounding box as
"left top width height" in the pictures' pixels, or nothing when there is
no ink. Exit status 0 either way, 2 on a usage error.
"""
import subprocess
import sys


def region_bytes(path, left, top, width, height):
    return subprocess.run(
        ["convert", path, "-crop", f"{width}x{height}+{left}+{top}", "+repage",
         "-depth", "8", "rgb:-"],
        check=True, capture_output=True).stdout


def ink_box(shot, background, colour, left, top, width, height):
    painted = region_bytes(shot, left, top, width, height)
    known = region_bytes(background, left, top, width, height)
    row_bytes = width * 3
    xs, ys = [], []
    for y in range(height):
        row = painted[y * row_bytes:(y + 1) * row_bytes]
        under = known[y * row_bytes:(y + 1) * row_bytes]
        start = row.find(colour)
        while start != -1:
            if start % 3 == 0 and under[start:start + 3] != colour:
                xs.append(start // 3)
                ys.append(y)
            start = row.find(colour, start + 1)
    if not xs:
        return None
    return (left + min(xs), top + min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def main(arguments):
    if len(arguments) != 9:
        print(__doc__, file=sys.stderr)
        return 2
    shot, background = arguments[0], arguments[1]
    colour = bytes(int(value) for value in arguments[2:5])
    left, top, width, height = (int(value) for value in arguments[5:9])
    box = ink_box(shot, background, colour, left, top, width, height)
    if box is not None:
        print(*box)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
