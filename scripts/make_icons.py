#!/usr/bin/env python3
"""Draws Trelmo's desktop icons in the hicolor theme's layout: PNG images of 16, 32, 48, 64,
128 and 256 pixels and a scalable SVG, all of the design of the window icon
(scripts/make_icon_32.py): a lens sheet of eight vertical coloured stripes, each a lenticule
lighter in its middle and darker at its edges, under a lit top edge, with rounded corners on
a transparent ground.

The design is laid out on a grid of 32 units. The PNG images sample it 8 x 8 times per pixel,
so the rounded corners are smooth at every size.

    make_icons.py OUTPUT_DIR ICON_NAME [workshop]

With "workshop", the workshop window's icon: the same sheet under a white loupe (a ring with
a dark handle), the design src/workshop/workshop_icon.cpp draws for the window.

writes OUTPUT_DIR/hicolor/NxN/apps/ICON_NAME.png and
OUTPUT_DIR/hicolor/scalable/apps/ICON_NAME.svg. The output depends on nothing but the design,
so every build writes the same bytes."""
import os
import struct
import sys
import zlib

GRID = 32
CORNER = 6.5
STRIPE = 4
LIT_EDGE = 4
STRIPES = [(230, 57, 70), (244, 162, 97), (233, 196, 106), (42, 157, 143), (38, 70, 83),
           (69, 123, 157), (168, 218, 220), (131, 56, 236)]
# The lenticule's shading across its four columns, and the brightening of the lens caps.
SHADES = [0.7, 1.0, 1.15, 0.85]
LIT = 1.25
SIZES = [16, 32, 48, 64, 128, 256]
# The workshop's loupe on the same grid: a ring about its centre and a handle to the corner.
LOUPE_CENTRE = 14.0
LOUPE_RADII = (6.0, 8.5)
LOUPE_RING = (250, 250, 250)
HANDLE = ((20.5, 20.5), (27.0, 27.0), 2.0)
HANDLE_COLOUR = (40, 40, 48)
WORKSHOP = False
SAMPLES = 8


def colour(column, lit):
    """The colour of one design column (0 to 31), in the lit top edge or below it."""
    red, green, blue = STRIPES[column // STRIPE]
    shade = SHADES[column % STRIPE] * (LIT if lit else 1.0)
    return tuple(min(255, int(c * shade)) for c in (red, green, blue))


def loupe(u, v):
    """The loupe's colour at the design point (u, v), or None off it."""
    if not WORKSHOP:
        return None
    d2 = (u - LOUPE_CENTRE) ** 2 + (v - LOUPE_CENTRE) ** 2
    if LOUPE_RADII[0] ** 2 <= d2 <= LOUPE_RADII[1] ** 2:
        return LOUPE_RING
    (au, av), (bu, bv), half = HANDLE
    t = max(0.0, min(1.0, ((u - au) * (bu - au) + (v - av) * (bv - av)) /
                     ((bu - au) ** 2 + (bv - av) ** 2)))
    if (u - au - t * (bu - au)) ** 2 + (v - av - t * (bv - av)) ** 2 <= half * half:
        return HANDLE_COLOUR
    return None


def near_loupe(x0, y0, size):
    """Whether a pixel's square may touch the loupe (its bounding box)."""
    lo = LOUPE_CENTRE - LOUPE_RADII[1]
    hi = HANDLE[1][0] + HANDLE[2]
    return WORKSHOP and x0 + size >= lo and y0 + size >= lo and x0 <= hi and y0 <= hi


def inside(u, v):
    """Whether the design point (u, v) lies on the sheet, a square with rounded corners."""
    cu = min(max(u, CORNER), GRID - CORNER)
    cv = min(max(v, CORNER), GRID - CORNER)
    return (u - cu) ** 2 + (v - cv) ** 2 <= CORNER * CORNER


def png_rows(size):
    """The rows of the icon at `size` pixels, RGBA with straight alpha."""
    step = GRID / (size * SAMPLES)
    points = [(i + 0.5) * step for i in range(size * SAMPLES)]
    # The sums of one pixel's sample colours along a sample row, lit and not, by pixel column.
    sums = {}
    for lit in (False, True):
        sums[lit] = [[sum(colour(int(u), lit)[k] for u in points[x * SAMPLES:(x + 1) * SAMPLES])
                      for k in range(3)] for x in range(size)]
    pixel = GRID / size
    rows = []
    for y in range(size):
        row = bytearray()
        vs = points[y * SAMPLES:(y + 1) * SAMPLES]
        lit_rows = sum(1 for v in vs if v < LIT_EDGE)
        for x in range(size):
            # The sheet is convex: a pixel whose four corners lie on it lies wholly on it.
            x0, y0 = x * pixel, y * pixel
            if not near_loupe(x0, y0, pixel) and all(
                    inside(u, v) for u in (x0, x0 + pixel) for v in (y0, y0 + pixel)):
                total = [lit_rows * a + (SAMPLES - lit_rows) * b
                         for a, b in zip(sums[True][x], sums[False][x])]
                count = SAMPLES * SAMPLES
            else:
                total = [0, 0, 0]
                count = 0
                for v in vs:
                    for u in points[x * SAMPLES:(x + 1) * SAMPLES]:
                        if inside(u, v):
                            c = loupe(u, v) or colour(int(u), v < LIT_EDGE)
                            total = [t + ci for t, ci in zip(total, c)]
                            count += 1
            if count == 0:
                row += bytes(4)
            else:
                row += bytes(int(t / count + 0.5) for t in total)
                row.append(int(255 * count / (SAMPLES * SAMPLES) + 0.5))
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(size):
    raw = b"".join(b"\x00" + row for row in png_rows(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    """The design as SVG on its own grid, clipped to the rounded sheet: one rectangle per
    column and part, each reaching to the right edge and the bottom and painted over by the
    next, so that no seam shows between neighbours at any scale."""
    rects = []
    for height, lit in ((GRID, False), (LIT_EDGE, True)):
        for column in range(GRID):
            rects.append('    <rect x="%d" width="%d" height="%d" fill="#%02x%02x%02x"/>'
                         % ((column, GRID - column, height) + colour(column, lit)))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '  <title>Trelmo</title>\n'
            '  <clipPath id="sheet">\n'
            '    <rect width="%d" height="%d" rx="%g" ry="%g"/>\n'
            '  </clipPath>\n'
            '  <g clip-path="url(#sheet)">\n'
            '%s\n'
            '%s'
            '  </g>\n'
            '</svg>\n') % (GRID, GRID, GRID, GRID, GRID, GRID, CORNER, CORNER, "\n".join(rects),
                           loupe_svg())


def loupe_svg():
    if not WORKSHOP:
        return ""
    (au, av), (bu, bv), half = HANDLE
    return ('    <circle cx="%g" cy="%g" r="%g" fill="none" stroke="#%02x%02x%02x" '
            'stroke-width="%g"/>\n' % ((LOUPE_CENTRE, LOUPE_CENTRE, sum(LOUPE_RADII) / 2) +
                                       LOUPE_RING + (LOUPE_RADII[1] - LOUPE_RADII[0],)) +
            '    <line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#%02x%02x%02x" '
            'stroke-width="%g" stroke-linecap="round"/>\n'
            % ((au, av, bu, bv) + HANDLE_COLOUR + (2 * half,)))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    global WORKSHOP
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "workshop"):
        sys.exit("usage: make_icons.py OUTPUT_DIR ICON_NAME [workshop]")
    out, name = sys.argv[1], sys.argv[2]
    WORKSHOP = len(sys.argv) == 4
    for size in SIZES:
        write(os.path.join(out, "hicolor", "%dx%d" % (size, size), "apps", name + ".png"),
              png(size))
    write(os.path.join(out, "hicolor", "scalable", "apps", name + ".svg"), svg().encode())


if __name__ == "__main__":
    main()
