"""Draws the page's icons: a handheld (amber body, dark screen, D-pad and
two buttons) on the page's background colour, as PNG files of the given
sizes and a favicon.ico holding the 32-pixel one. The drawing keeps to the
middle 80 % so that the icon also serves where it is cut to a circle.

  icons.py OUTDIR"""
import os
import struct
import sys
import zlib

BACKGROUND = (0x23, 0x25, 0x2B)
BODY = (0xF0, 0xB0, 0x40)
DARK = (0x15, 0x16, 0x1A)
GLASS = (0x3C, 0x6E, 0x8C)
BUTTON = (0xA8, 0x32, 0x3A)


def rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The colour at (x, y) in a square of side 1."""
    if ((x - 0.585) ** 2 + (y - 0.655) ** 2 <= 0.045 ** 2 or
            (x - 0.665) ** 2 + (y - 0.59) ** 2 <= 0.045 ** 2):
        return BUTTON
    if (0.365 <= x <= 0.415 and 0.55 <= y <= 0.70) or (0.315 <= x <= 0.465 and 0.60 <= y <= 0.65):
        return DARK
    if rounded(x, y, 0.32, 0.20, 0.68, 0.47, 0.015):
        return GLASS if 0.34 <= x <= 0.66 and 0.22 <= y <= 0.45 else DARK
    if rounded(x, y, 0.26, 0.12, 0.74, 0.88, 0.06):
        return BODY
    return BACKGROUND


def png(size):
    rows = bytearray()
    n = 2  # samples a side per pixel
    for py in range(size):
        rows.append(0)
        for px in range(size):
            acc = [0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
            rows += bytes(v // (n * n) for v in acc)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def ico(png_bytes, size):
    """An icon file with one image, stored as PNG."""
    return (struct.pack("<HHH", 0, 1, 1) +
            struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(png_bytes), 6 + 16) + png_bytes)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for size in (192, 512):
        with open(os.path.join(out, "icon-%d.png" % size), "wb") as f:
            f.write(png(size))
    with open(os.path.join(out, "favicon.ico"), "wb") as f:
        f.write(ico(png(32), 32))


if __name__ == "__main__":
    main()
