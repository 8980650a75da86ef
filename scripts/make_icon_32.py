#!/usr/bin/env python3
"""Draws Trelmo's 32 x 32 window icon (a lens sheet: vertical coloured stripes under
rounded lens caps on a transparent ground) and prints it as the C array of
src/app/icon_32.cpp."""
import struct
import sys
import zlib

SIZE = 32
STRIPES = [(230, 57, 70), (244, 162, 97), (233, 196, 106), (42, 157, 143), (38, 70, 83),
           (69, 123, 157), (168, 218, 220), (131, 56, 236)]


def pixel(x, y):
    # Rounded square outline of the sheet: transparent outside a corner radius of 6.
    r = 6
    cx = min(max(x, r), SIZE - 1 - r)
    cy = min(max(y, r), SIZE - 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    stripe = x // 4
    red, green, blue = STRIPES[stripe]
    # Each stripe is a lenticule: lighter in its middle column, darker at its edges.
    shade = [0.7, 1.0, 1.15, 0.85][x % 4]
    # The lens caps along the top edge catch the light.
    if y < 4:
        shade *= 1.25
    return tuple(min(255, int(c * shade)) for c in (red, green, blue)) + (255,)


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png():
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(SIZE))
                    for y in range(SIZE))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    data = png()
    out = sys.stdout
    out.write("    // %d bytes\n" % len(data))
    for i in range(0, len(data), 16):
        out.write("    " + " ".join("0x%02x," % b for b in data[i:i + 16]) + "\n")


if __name__ == "__main__":
    main()
