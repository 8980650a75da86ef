#!/usr/bin/env python3
"""Draws the sample for making views from one picture: a photo-like picture and its depth map
(white = near), as picture.png (600 x 400, RGB) and depth.png (16-bit grey) in the folder given
(out/depth-sample by default), and layers.txt with the same scene cut into layers (back.png,
ball.png, post.png: RGBA).

The scene: a textured wall far behind (depth 0.1), a floor rising towards the viewer, a ball
whose depth follows its curved surface, and a post at the front. The focus (0.5) lies between
the wall and the ball, so the wall moves one way and the ball and post the other.

Only the standard library is used (zlib and struct write the PNG files):
    python3 examples/make_depth_sample.py [FOLDER]
"""

import math
import os
import random
import struct
import sys
import zlib

WIDTH, HEIGHT = 600, 400
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "out", "depth-sample")

WALL_DEPTH = 0.1
BALL = (250.0, 210.0, 95.0)  # centre x, y, radius in pixels
BALL_DEPTH = (0.55, 0.85)    # at its rim and at its front
POST = (430, 470, 60, 400)   # left, right, top, bottom
POST_DEPTH = 0.95
HORIZON = 300


def png(path, width, height, rows, colour, bits):
    """Writes rows (lists of samples) as a PNG: RGB when colour, else grey; 8 or 16 bits."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        if bits == 16:
            raw += struct.pack(">%dH" % len(row), *row)
        else:
            raw += bytes(row)
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", width, height, bits, 2 if colour else 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def wall(x, y, rnd):
    """Bricks with mortar and grain."""
    row = y // 20
    shift = 20 if row % 2 else 0
    in_mortar = y % 20 < 2 or (x + shift) % 40 < 2
    base = (150, 150, 145) if in_mortar else (170 + 20 * ((x + shift) // 40 % 3), 80, 60)
    g = rnd.randint(-14, 14)
    return tuple(max(0, min(255, c + g)) for c in base)


def floor(x, y, rnd):
    t = (y - HORIZON) / (HEIGHT - HORIZON)
    checker = (int(x / (30 + 60 * t)) + int((y - HORIZON) / (6 + 20 * t))) % 2
    base = (90, 120, 70) if checker else (120, 150, 90)
    g = rnd.randint(-10, 10)
    return tuple(max(0, min(255, c + g)) for c in base), WALL_DEPTH + (0.75 - WALL_DEPTH) * t


def ball(x, y):
    cx, cy, r = BALL
    dx, dy = (x + 0.5 - cx) / r, (y + 0.5 - cy) / r
    q = dx * dx + dy * dy
    if q >= 1.0:
        return None
    nz = math.sqrt(1.0 - q)
    light = max(0.0, -0.4 * dx - 0.5 * dy + 0.77 * nz)
    stripe = 1.0 if int((dx + 1.0) * 6) % 2 else 0.8
    c = (int(60 + 180 * light * stripe), int(40 + 60 * light), int(150 + 100 * light * stripe))
    return tuple(min(255, v) for v in c), BALL_DEPTH[0] + (BALL_DEPTH[1] - BALL_DEPTH[0]) * nz


def post(x, y):
    l, r, t, b = POST
    if l <= x < r and t <= y < b:
        shade = 0.6 + 0.4 * (x - l) / (r - l)
        return (int(220 * shade), int(200 * shade), int(90 * shade)), POST_DEPTH
    return None


def main():
    os.makedirs(OUT, exist_ok=True)
    rnd = random.Random(20)
    pic, dep = [], []
    planes = {name: [] for name in ("back", "ball", "post")}
    for y in range(HEIGHT):
        prow, drow = [], []
        rows = {name: [] for name in planes}
        for x in range(WIDTH):
            if y < HORIZON:
                c, d = wall(x, y, rnd), WALL_DEPTH
            else:
                c, d = floor(x, y, rnd)
            back = c
            rows["ball"] += [0, 0, 0, 0]
            rows["post"] += [0, 0, 0, 0]
            hit = ball(x, y)
            if hit:
                c, d = hit
                rows["ball"][-4:] = list(c) + [255]
            hit = post(x, y)
            if hit:
                c, d = hit
                rows["post"][-4:] = list(c) + [255]
            rows["back"] += list(back) + [255]
            prow += c
            drow.append(int(round(d * 65535)))
        pic.append(prow)
        dep.append(drow)
        for name in planes:
            planes[name].append(rows[name])
    png(os.path.join(OUT, "picture.png"), WIDTH, HEIGHT, pic, True, 8)
    png(os.path.join(OUT, "depth.png"), WIDTH, HEIGHT, dep, False, 16)
    for name, rows in planes.items():
        rgba_png(os.path.join(OUT, name + ".png"), rows)
    with open(os.path.join(OUT, "layers.txt"), "w") as f:
        f.write("# DEPTH FILE, far to near; the back plane is flat here\n")
        f.write("%g back.png\n%g ball.png\n%g post.png\n" %
                (WALL_DEPTH, sum(BALL_DEPTH) / 2, POST_DEPTH))


def rgba_png(path, rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw += bytes(row)
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
