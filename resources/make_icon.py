#!/usr/bin/env python3
"""Draws the program's icon and writes vantrel.ico (32x32 and 16x16, 16 colours)
and the PNG icons that Linux desktops look up (icons/<size>.png, RGBA).

The picture: a screen with a rubber-band rectangle drawn over it, the tool's
one job. Run it again after changing the drawing; its output is committed.

    make_icon.py                 writes vantrel.ico and icons/*.png beside this script
    make_icon.py OUT.ico         writes only that .ico
    make_icon.py --png SIZE OUT  writes one PNG of SIZE x SIZE pixels
"""
import struct
import sys
import zlib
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
    # The rubber band: a dashed outline of white and yellow, one pixel wide at
    # the Windows sizes and thicker inwards on the large ones.
    x0, y0, x1, y1 = round(7 * s), round(8 * s), round(24 * s), round(20 * s)
    dash = max(1, round(2 * s))
    for t in range(max(1, round(s))):
        for i, x in enumerate(range(x0, x1 + 1)):
            px[y0 + t][x] = px[y1 - t][x] = YELLOW if (i // dash) % 2 else WHITE
        for i, y in enumerate(range(y0, y1 + 1)):
            px[y][x0 + t] = px[y][x1 - t] = YELLOW if (i // dash) % 2 else WHITE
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


def png(px):
    """An RGBA PNG of the drawing; transparent pixels stay transparent."""
    size = len(px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b""
    for row in px:  # top-down, each row behind a "no filter" byte
        raw += b"\0" + b"".join(
            b"\0\0\0\0" if p is TRANSPARENT else bytes(reversed(PALETTE[p])) + b"\xff"
            for p in row)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


PNG_SIZES = (16, 32, 48, 64, 128, 256)


def write_ico(target):
    target.write_bytes(ico([(size, dib(draw(size))) for size in (32, 16)]))


def main():
    args = sys.argv[1:]
    if args[:1] == ["--png"] and len(args) == 3:
        Path(args[2]).write_bytes(png(draw(int(args[1]))))
    elif len(args) == 1:
        write_ico(Path(args[0]))
    elif not args:
        here = Path(__file__).parent
        write_ico(here / "vantrel.ico")
        (here / "icons").mkdir(exist_ok=True)
        for size in PNG_SIZES:
            (here / "icons" / f"{size}.png").write_bytes(png(draw(size)))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
