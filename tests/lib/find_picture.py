#!/usr/bin/env python3
"""Finds a picture inside a screenshot, pixel for pixel.

    find_picture.py SCREENSHOT PICTURE [MARGIN]

Both files are read through ImageMagick at 8 bits a channel, without alpha.
Only the picture's inner part, MARGIN pixels (default 2) in from each edge, is
looked for: a program that shows the picture may draw a frame or a dashed
boundary over its outermost pixels. Prints the position of the inner part's
top left corner in the screenshot ("X,Y") and exits with 0 when it is there,
1 when it is not, 2 when a file cannot be read.
"""

import subprocess
import sys


def read_rgb(path):
    """Width, height and the rows' bytes (3 a pixel) of a picture."""
    ppm = subprocess.run(
        ["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"],
        check=True, capture_output=True).stdout
    # A binary PPM: "P6", width, height, maximum value, each followed by
    # white space, then the pixels.
    fields = []
    at = 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not 8 bits a channel")
    return int(fields[1]), int(fields[2]), ppm[at + 1:]


def inner_rows(width, height, pixels, margin):
    rows = []
    for y in range(margin, height - margin):
        start = (y * width + margin) * 3
        rows.append(pixels[start:start + (width - 2 * margin) * 3])
    return rows


def find(shot, rows):
    """The first place where the rows lie one below the other in the shot."""
    shot_width, shot_height, shot_pixels = shot
    row_bytes = len(rows[0])
    line = shot_width * 3
    at = shot_pixels.find(rows[0])
    while at >= 0:
        x, y = at % line, at // line
        if x % 3 == 0 and x + row_bytes <= line and y + len(rows) <= shot_height:
            if all(shot_pixels[at + i * line:at + i * line + row_bytes] == row
                   for i, row in enumerate(rows)):
                return x // 3, y
        at = shot_pixels.find(rows[0], at + 1)
    return None


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    margin = int(sys.argv[3]) if len(sys.argv) == 4 else 2
    try:
        shot = read_rgb(sys.argv[1])
        width, height, pixels = read_rgb(sys.argv[2])
    except (subprocess.CalledProcessError, ValueError) as error:
        print(error, file=sys.stderr)
        return 2
    if width <= 2 * margin or height <= 2 * margin:
        print("the picture has no inner part", file=sys.stderr)
        return 2
    place = find(shot, inner_rows(width, height, pixels, margin))
    if place is None:
        return 1
    print(f"{place[0]},{place[1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
