#!/usr/bin/env python3
"""Small files that claim huge images, for bench/decompression_bombs.sh: TIFFs written here
byte by byte (classic TIFF, little-endian, deflate from zlib), each in a folder of its own as the
only view of a sequence.

    bomb_files.py WORK_DIR
"""
import os
import struct
import sys
import zlib

work = sys.argv[1]

SHORT, LONG = 3, 4


def tiff(path, width, height, spp, bits, photometric, compression, strips, rows_per_strip,
         planar=1, orientation=1, extra=()):
    """Writes a TIFF of `strips` (the stored bytes of each strip, all planes one after another)."""
    tags = [(256, LONG, [width]), (257, LONG, [height]), (258, SHORT, [bits] * spp),
            (259, SHORT, [compression]), (262, SHORT, [photometric]), (273, LONG, None),
            (274, SHORT, [orientation]), (277, SHORT, [spp]), (278, LONG, [rows_per_strip]),
            (279, LONG, [len(s) for s in strips]), (284, SHORT, [planar])] + list(extra)
    tags.sort()
    head = 8
    ifd_size = 2 + 12 * len(tags) + 4
    # Values longer than 4 bytes follow the directory; the strips follow them.
    blobs = bytearray()
    at = head + ifd_size
    offsets_entry = None
    entries = []
    for tag, kind, values in tags:
        if values is None:
            values = [0] * len(strips)
            offsets_entry = len(entries)
        size = (2 if kind == SHORT else 4) * len(values)
        packed = struct.pack("<" + ("H" if kind == SHORT else "I") * len(values), *values)
        if size <= 4:
            entries.append([tag, kind, len(values), packed.ljust(4, b"\0"), None])
        else:
            entries.append([tag, kind, len(values), struct.pack("<I", at + len(blobs)),
                            len(blobs)])
            blobs += packed
            if len(blobs) % 2:
                blobs += b"\0"
    data_at = at + len(blobs)
    strip_offsets = []
    for s in strips:
        strip_offsets.append(data_at)
        data_at += len(s)
    tag, kind, count, value, blob_at = entries[offsets_entry]
    packed = struct.pack("<" + "I" * len(strip_offsets), *strip_offsets)
    if blob_at is None:
        entries[offsets_entry][3] = packed.ljust(4, b"\0")
    else:
        blobs[blob_at:blob_at + len(packed)] = packed
    if os.path.lexists(path):
        os.remove(path)  # never through a link left by an earlier layout
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", head))
        f.write(struct.pack("<H", len(entries)))
        for tag, kind, count, value, _ in entries:
            f.write(struct.pack("<HHI", tag, kind, count) + value)
        f.write(struct.pack("<I", 0))
        f.write(blobs)
        for s in strips:
            f.write(s)


def deflated(row, rows):
    """`rows` copies of `row`, deflated as one strip."""
    packer = zlib.compressobj(9)
    out = bytearray()
    block = row * max(1, (1 << 22) // len(row))
    left = rows
    per_block = len(block) // len(row)
    while left > 0:
        n = min(left, per_block)
        out += packer.compress(block[:n * len(row)])
        left -= n
    return bytes(out + packer.flush())


# An unsupported compression (34712, JPEG 2000) in one strip of a few bytes claiming
# 100000000 x 8 grey pixels (for the view maker), and 40000 x 30000 (the example job's shape).
tiff(work + "/unsupported.tif", 100000000, 8, 1, 8, 1, 34712, [b"\0" * 64], 8)
tiff(work + "/unsupported/1.tif", 40000, 30000, 1, 8, 1, 34712, [b"\0" * 64], 30000)
# A depth map of 40000 x 40000 for a 24 x 8 picture, and the picture.
side = 40000
tiff(work + "/bigmap.tif", side, side, 1, 8, 1, 8, [deflated(bytes(side), side)], side)
tiff(work + "/small.tif", 24, 8, 3, 8, 2, 1, [bytes(24 * 8 * 3)], 8)
# A 16-bit RGB depth map of 2000 x 1000 for a grey picture of 12000 x 8000.
tiff(work + "/rgb16map.tif", 2000, 1000, 3, 16, 2, 8, [deflated(bytes(2000 * 6), 1000)], 1000)
tiff(work + "/wide.tif", 12000, 8000, 1, 8, 1, 8, [deflated(bytes(12000), 8000)], 8000)
# CMYK and CIE L*a*b* of 30000 x 30000 stored turned (Orientation 6), in strips of 64 rows.
side = 30000
strip = deflated(bytes(side * 4), 64)
tiff(work + "/cmyk/1.tif", side, side, 4, 8, 5, 8, [strip] * ((side + 63) // 64), 64,
     orientation=6, extra=[(332, SHORT, [1])])
strip = deflated(bytes([255, 0, 0]) * side, 64)
tiff(work + "/lab/1.tif", side, side, 3, 8, 8, 8, [strip] * ((side + 63) // 64), 64,
     orientation=6)
# The same CMYK view beside a small RGB one that is element 0 of the example job (left to
# right: the last file): the CMYK view is converted into the print's RGB.
tiff(work + "/cmykmix/2.tif", 300, 300, 3, 8, 2, 8, [deflated(bytes(900), 300)], 300)
if not os.path.lexists(work + "/cmykmix/1.tif"):
    os.symlink("../cmyk/1.tif", work + "/cmykmix/1.tif")
# RGB of 30000 x 30000 in separate planes, each plane one strip.
plane = deflated(bytes(side), side)
tiff(work + "/planar/1.tif", side, side, 3, 8, 2, 8, [plane] * 3, side, planar=2)
