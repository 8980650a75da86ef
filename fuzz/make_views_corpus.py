#!/usr/bin/env python3
"""Writes the seed corpus of the view maker's fuzz targets into CORPUS/depth_map (depth maps:
8- and 16-bit grey, grey with alpha, RGB, of the picture's size and of others, with edges and
slopes) and CORPUS/layer_file (layer files: numbers, maps, comments, spaces, bad lines).

    python3 fuzz/make_views_corpus.py fuzz/corpus
"""

import os
import struct
import sys
import zlib


def png(width, height, bits, colour_type, sample):
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            for c in range(channels):
                v = sample(x, y, c)
                raw += struct.pack(">H", v) if bits == 16 else bytes([v])
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    head = struct.pack(">IIBBBBB", width, height, bits, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(raw))) +
            chunk(b"IEND", b""))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    maps = os.path.join(root, "depth_map")
    layers = os.path.join(root, "layer_file")
    os.makedirs(maps, exist_ok=True)
    os.makedirs(layers, exist_ok=True)
    square = lambda x, y, c: 255 if 8 <= x < 16 and 2 <= y < 5 else 40
    seeds = {
        "square8.png": png(24, 6, 8, 0, square),
        "slope16.png": png(24, 6, 16, 0, lambda x, y, c: x * 2700),
        "edges16.png": png(24, 6, 16, 0, lambda x, y, c: 65535 if (x // 3) % 2 else 0),
        "grey_alpha.png": png(24, 6, 8, 4, lambda x, y, c: 255 if c else x * 10),
        "colour.png": png(24, 6, 8, 2, lambda x, y, c: (x * 10 + c * 60) % 256),
        "small.png": png(5, 2, 8, 0, lambda x, y, c: 255 * (x % 2)),
        "tall.png": png(3, 40, 16, 0, lambda x, y, c: y * 1600),
    }
    for name, data in seeds.items():
        with open(os.path.join(maps, name), "wb") as f:
            f.write(data)
    texts = {
        "plain.txt": "0 sky.png\n0.5 house.png\n1 person.png\n",
        "maps.txt": "# far to near\nmaps/tree.png tree layer.png  # a map\n0.25\tground.tif\r\n",
        "bad.txt": "0.5\n2 a.png\n-1 b.png\n",
        "empty.txt": "# only a comment\n\n",
    }
    for name, text in texts.items():
        with open(os.path.join(layers, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
