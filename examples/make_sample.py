#!/usr/bin/env python3
"""Renders the sample sequence of Trelmo: 12 views of a small 3-D scene, taken from left to
right along a horizontal line, as 1.png ... 12.png (400 x 300, RGB) in this folder.

The scene: three spheres and a cube at different depths on a checkered floor in front of a
checkered wall, lit by one distant light with shadows. The cameras converge on the green
sphere, so it stays in place from view to view while nearer and farther objects shift the
other way: clear parallax under a lens sheet.

Only the standard library is used (zlib and struct write the PNG files), so the pictures can
be made again on any machine with python3:  python3 examples/make_sample.py
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 400, 300
VIEWS = 12
BASELINE = 1.2       # distance between the first and the last camera
CAMERA_Y, CAMERA_Z = 1.6, -7.0
LOOK_AT = (0.0, 0.8, 0.0)
FOV_DEG = 38.0
WALL_Z = 7.0

LIGHT = (-0.45, 0.8, -0.4)   # direction towards the light
AMBIENT = 0.28

SPHERES = [  # centre, radius, colour
    ((-1.5, 0.9, 2.0), 0.9, (0.85, 0.18, 0.15)),
    ((0.0, 0.7, 0.0), 0.7, (0.20, 0.70, 0.25)),
    ((1.05, 0.45, -2.4), 0.45, (0.20, 0.35, 0.90)),
]
BOX = ((1.3, 0.0, 2.6), (2.5, 1.2, 3.8), (0.95, 0.80, 0.15))  # min corner, max corner, colour


def norm(v):
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (v[0] / length, v[1] / length, v[2] / length)


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


LIGHT_DIR = norm(LIGHT)


def hit_sphere(o, d, centre, radius):
    oc = sub(o, centre)
    b = dot(oc, d)
    c = dot(oc, oc) - radius * radius
    disc = b * b - c
    if disc < 0.0:
        return None
    s = math.sqrt(disc)
    t = -b - s
    if t > 1e-6:
        return t
    t = -b + s
    return t if t > 1e-6 else None


def hit_box(o, d, lo, hi):
    tmin, tmax = -math.inf, math.inf
    axis, sign = 0, 1.0
    for k in range(3):
        if abs(d[k]) < 1e-12:
            if o[k] < lo[k] or o[k] > hi[k]:
                return None
            continue
        t1 = (lo[k] - o[k]) / d[k]
        t2 = (hi[k] - o[k]) / d[k]
        s = -1.0
        if t1 > t2:
            t1, t2 = t2, t1
            s = 1.0
        if t1 > tmin:
            tmin, axis, sign = t1, k, s
        tmax = min(tmax, t2)
        if tmin > tmax:
            return None
    if tmin <= 1e-6:
        return None
    n = [0.0, 0.0, 0.0]
    n[axis] = sign
    return tmin, tuple(n)


def nearest_hit(o, d):
    """(t, normal, colour) of the nearest surface, or None."""
    best = None
    for centre, radius, colour in SPHERES:
        t = hit_sphere(o, d, centre, radius)
        if t is not None and (best is None or t < best[0]):
            p = (o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2])
            best = (t, norm(sub(p, centre)), colour)
    box = hit_box(o, d, BOX[0], BOX[1])
    if box is not None and (best is None or box[0] < best[0]):
        best = (box[0], box[1], BOX[2])
    if d[1] < 0.0:  # the floor, y = 0
        t = -o[1] / d[1]
        if best is None or t < best[0]:
            x, z = o[0] + t * d[0], o[2] + t * d[2]
            if z < WALL_Z:
                light = (math.floor(x) + math.floor(z)) % 2 == 0
                best = (t, (0.0, 1.0, 0.0), (0.86, 0.86, 0.82) if light else (0.32, 0.32, 0.36))
    if d[2] > 0.0:  # the wall, z = WALL_Z
        t = (WALL_Z - o[2]) / d[2]
        if best is None or t < best[0]:
            x, y = o[0] + t * d[0], o[1] + t * d[1]
            if y >= 0.0:
                light = (math.floor(x * 1.5) + math.floor(y * 1.5)) % 2 == 0
                best = (t, (0.0, 0.0, -1.0), (0.55, 0.72, 0.92) if light else (0.25, 0.38, 0.62))
    return best


def in_shadow(p):
    for centre, radius, _ in SPHERES:
        if hit_sphere(p, LIGHT_DIR, centre, radius) is not None:
            return True
    return hit_box(p, LIGHT_DIR, BOX[0], BOX[1]) is not None


def shade(o, d):
    hit = nearest_hit(o, d)
    if hit is None:
        return (0.9, 0.93, 1.0)
    t, n, colour = hit
    p = (o[0] + t * d[0] + n[0] * 1e-4, o[1] + t * d[1] + n[1] * 1e-4,
         o[2] + t * d[2] + n[2] * 1e-4)
    diffuse = max(0.0, dot(n, LIGHT_DIR))
    if diffuse > 0.0 and in_shadow(p):
        diffuse = 0.0
    k = AMBIENT + (1.0 - AMBIENT) * diffuse
    return (colour[0] * k, colour[1] * k, colour[2] * k)


def render(view):
    cam_x = -BASELINE / 2 + BASELINE * view / (VIEWS - 1)
    eye = (cam_x, CAMERA_Y, CAMERA_Z)
    forward = norm(sub(LOOK_AT, eye))
    right = norm(cross((0.0, 1.0, 0.0), forward))
    up = cross(forward, right)
    half_h = math.tan(math.radians(FOV_DEG) / 2)
    half_w = half_h * WIDTH / HEIGHT
    rows = []
    for j in range(HEIGHT):
        v = (1.0 - 2.0 * (j + 0.5) / HEIGHT) * half_h
        row = bytearray()
        for i in range(WIDTH):
            u = (2.0 * (i + 0.5) / WIDTH - 1.0) * half_w
            d = norm((forward[0] + u * right[0] + v * up[0],
                      forward[1] + u * right[1] + v * up[1],
                      forward[2] + u * right[2] + v * up[2]))
            c = shade(eye, d)
            row += bytes(min(255, max(0, int(round(255.0 * s)))) for s in c)
        rows.append(bytes(row))
    return rows


def png_bytes(rows, width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for view in range(VIEWS):
        name = os.path.join(folder, "%d.png" % (view + 1))
        with open(name, "wb") as f:
            f.write(png_bytes(render(view), WIDTH, HEIGHT))
        print("wrote", name, file=sys.stderr)


if __name__ == "__main__":
    main()
