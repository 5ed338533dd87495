#!/usr/bin/env python3
"""Draws the program's icon (32x32 and 16x16, 16 colours) and writes vantrel.ico.

The picture: a screen with a rubber-band rectangle drawn over it, the tool's
one job. Run it again after changing the drawing; the .ico is committed.
"""
import struct
import sys
from pathlib import Path

# The 16 colours of the standard Windows palette, each as (blue, green, red).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
BLACK, DARK_BLUE, GREY, BLUE, WHITE, YELLOW = 0, 4, 8, 12, 15, 11
TRANSPARENT = None


def draw(size):
    """Returns rows (top first) of palette indices or TRANSPARENT."""
    px = [[TRANSPARENT] * size for _ in range(size)]
    s = size / 32.0

    def box(x0, y0, x1, y1, colour):
        for y in range(round(y0 * s), round(y1 * s)):
            for x in range(round(x0 * s), round(x1 * s)):
                px[y][x] = colour

    box(1, 3, 31, 25, BLACK)          # monitor frame
    box(2, 4, 30, 24, BLUE)           # the desktop
    box(2, 17, 30, 24, DARK_BLUE)     # its lower part, darker
    box(13, 25, 19, 28, GREY)         # stand
    box(8, 28, 24, 30, BLACK)         # foot
    # The rubber band: a dashed outline of black and yellow.
    x0, y0, x1, y1 = round(7 * s), round(8 * s), round(24 * s), round(20 * s)
    for i, x in enumerate(range(x0, x1 + 1)):
        px[y0][x] = px[y1][x] = YELLOW if (i // max(1, round(2 * s))) % 2 else WHITE
    for i, y in enumerate(range(y0, y1 + 1)):
        px[y][x0] = px[y][x1] = YELLOW if (i // max(1, round(2 * s))) % 2 else WHITE
    return px


def dib(px):
    size = len(px)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for b, g, r in PALETTE)
    colour_rows, mask_rows = [], []
    for row in reversed(px):  # bottom-up
        nibbles = [0 if p is TRANSPARENT else p for p in row]
        colour = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        colour_rows.append(colour + b"\0" * (-len(colour) % 4))
        bits = "".join("1" if p is TRANSPARENT else "0" for p in row)
        mask = int(bits, 2).to_bytes(size // 8, "big")
        mask_rows.append(mask + b"\0" * (-len(mask) % 4))
    return header + palette + b"".join(colour_rows) + b"".join(mask_rows)


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
        blobs += blob
    return out + entries + blobs


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("vantrel.ico")
    target.write_bytes(ico([(size, dib(draw(size))) for size in (32, 16)]))


if __name__ == "__main__":
    main()
