#!/usr/bin/env bash
# The time and peak memory of trelmo-batch on the two decompression bombs, each the only view
# of the example job: a 7.6 KB CCITT G4 TIFF of 30000 x 60000 pixels stored with Orientation 6
# (turned by 90 degrees), and a 109 KB Adam7-interlaced 1-bit palette PNG of 30000 x 30000.
# Both must stay within 512 MB. The files are made here: the PNG from zlib, the TIFF by
# libtiff's tiffcp from an uncompressed 1-bit file (225 MB, removed at once).
#
#   bench/decompression_bombs.sh BUILD_DIR [WORK_DIR]
set -euo pipefail

build=${1:?usage: decompression_bombs.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/trelmo-bombs}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work/g4" "$work/png"

python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]

# An uncompressed 1-bit white-is-zero TIFF of 30000 x 60000, all white, for tiffcp to pack.
w, h = 30000, 60000
row = (w + 7) // 8
entries = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 0),
           (277, 3, 1), (278, 4, h), (279, 4, row * h)]
data_at = 8 + 2 + len(entries) * 12 + 4
head = bytearray(b"II*\0" + struct.pack("<IH", 8, len(entries)))
for tag, kind, value in entries:
    value = data_at if tag == 273 else value
    head += struct.pack("<HHIHH", tag, kind, 1, value, 0) if kind == 3 else \
        struct.pack("<HHII", tag, kind, 1, value)
head += struct.pack("<I", 0)
with open(work + "/raw.tif", "wb") as f:
    f.write(head)
    block = bytes(row * 1000)
    for _ in range(h // 1000):
        f.write(block)

# An Adam7-interlaced 1-bit palette PNG of 30000 x 30000, all index 0.
W = H = 30000
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + \
        struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
          (0, 1, 1, 2)]
packer = zlib.compressobj(9)
idat = bytearray()
for x0, y0, dx, dy in passes:
    pw, ph = (W - x0 + dx - 1) // dx, (H - y0 + dy - 1) // dy
    if pw and ph:
        line = bytes(1 + (pw + 7) // 8)
        for _ in range(ph // 256):
            idat += packer.compress(line * 256)
        idat += packer.compress(line * (ph % 256))
idat += packer.flush()
with open(work + "/png/1.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 1, 3, 0, 0, 1)) +
            chunk(b"PLTE", bytes([255, 255, 255, 0, 0, 0])) + chunk(b"IDAT", bytes(idat)) +
            chunk(b"IEND", b""))
PY
tiffcp -c g4 -r 60000 "$work/raw.tif" "$work/g4/1.tif"
rm -f "$work/raw.tif"
tiffset -s 274 6 "$work/g4/1.tif"
sed 's/^Images format:.*/Images format:tif/' "$here/examples/job.txt" >"$work/job-tif.txt"
sed 's/^Images format:.*/Images format:png/' "$here/examples/job.txt" >"$work/job-png.txt"

status=0
for bomb in g4:tif png:png; do
    folder=${bomb%%:*}
    format=${bomb##*:}
    size=$(stat -c %s "$work/$folder/1.$format")
    /usr/bin/time -v -o "$work/$folder.time" "$build/trelmo-batch" --quiet "$work/job-$format.txt" \
        "$work/$folder" "$work/$folder-print.tif" >/dev/null
    peak=$(awk -F': ' '/Maximum resident set size/ { print int($2 / 1024) }' "$work/$folder.time")
    elapsed=$(awk -F': ' '/Elapsed/ { print $2 }' "$work/$folder.time")
    verdict=ok
    if [ "$peak" -gt 512 ]; then
        verdict="OVER 512 MB"
        status=1
    fi
    echo "$folder ($size bytes): $elapsed elapsed, peak $peak MB  $verdict"
done
exit $status
