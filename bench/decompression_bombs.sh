#!/usr/bin/env bash
# The time and peak memory of trelmo-batch and trelmo-views on small files that claim huge
# images. trelmo-batch takes each as the only view of the example job: a 7.6 KB CCITT G4 TIFF of
# 30000 x 60000 pixels stored with Orientation 6 (turned by 90 degrees), a 109 KB
# Adam7-interlaced 1-bit palette PNG of 30000 x 30000, a TIFF with an unsupported compression
# claiming 100000000 x 8, CMYK and CIE L*a*b* TIFFs of 30000 x 30000 stored turned, an RGB TIFF
# of 30000 x 30000 in separate planes of one strip each, and a CMYK JPEG of 30000 x 30000 stored
# turned (EXIF Orientation 6). trelmo-views takes them as its picture or depth map, and depth
# maps of another size than the picture (40000 x 40000 for 24 x 8; 16-bit RGB 2000 x 1000 for
# 12000 x 8000). Each must stay within 512 MB. The files are made here: the PNG from zlib, the
# G4 TIFF by libtiff's tiffcp from an uncompressed 1-bit file (225 MB, removed at once), the
# other TIFFs by bench/bomb_files.py, the JPEG by vips (streamed).
#
#   bench/decompression_bombs.sh BUILD_DIR [WORK_DIR]
set -euo pipefail

build=${1:?usage: decompression_bombs.sh BUILD_DIR [WORK_DIR]}
work=${2:-${TMPDIR:-/tmp}/trelmo-bombs}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work/g4" "$work/png" "$work/unsupported" "$work/cmyk" "$work/lab" "$work/planar" \
    "$work/cmykjpeg" "$work/cmykmix" "$work/jpegmix"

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

python3 "$here/bench/bomb_files.py" "$work"
if [ ! -s "$work/cmykjpeg/1.jpg" ]; then
    vips black "$work/black.v" 30000 30000 --bands 4
    vips copy "$work/black.v" "$work/cmykjpeg/1.jpg[Q=75]" --interpretation cmyk
    rm -f "$work/black.v"
    # vips writes EXIF Orientation 1: turned by 90 degrees instead.
    python3 - "$work/cmykjpeg/1.jpg" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read(4096))
at = data.find(b"\x12\x01\x03\x00\x01\x00\x00\x00")
assert at > 0, "no Orientation entry"
with open(path, "r+b") as f:
    f.seek(at + 8)
    f.write(b"\x06\x00")
PY
fi
# The same CMYK JPEG beside a small RGB one, element 0 (the last file, left to right).
[ -s "$work/jpegmix/2.jpg" ] && [ ! -L "$work/jpegmix/2.jpg" ] ||
    { rm -f "$work/jpegmix/2.jpg"; vips black "$work/jpegmix/2.jpg" 300 300 --bands 3; }
ln -sf ../cmykjpeg/1.jpg "$work/jpegmix/1.jpg"
sed 's/^Images format:.*/Images format:jpg/' "$here/examples/job.txt" >"$work/job-jpg.txt"

status=0
# measure NAME LIMIT_MB COMMAND...: runs COMMAND under time -v; says its peak and whether it
# stayed within LIMIT_MB. A refusal (exit status 1) is an outcome too: it is said.
measure() {
    local name=$1 limit=$2
    shift 2
    local code=0
    /usr/bin/time -v -o "$work/$name.time" "$@" >/dev/null 2>"$work/$name.err" || code=$?
    local peak elapsed verdict=ok
    peak=$(awk -F': ' '/Maximum resident set size/ { print int($2 / 1024) }' "$work/$name.time")
    elapsed=$(awk -F': ' '/Elapsed/ { print $2 }' "$work/$name.time")
    if [ "$peak" -gt "$limit" ]; then
        verdict="OVER $limit MB"
        status=1
    fi
    local outcome="exit $code"
    if [ "$code" -ne 0 ]; then
        outcome="exit $code: $(grep -v '^warning' "$work/$name.err" | head -c 160 | tr '\n' ' ')"
    fi
    printf '%-22s %s elapsed, peak %5s MB  %s  (%s)\n' "$name" "$elapsed" "$peak" "$verdict" \
        "$outcome"
}

batch() {  # batch FOLDER FORMAT
    rm -f "$work/$1-print.tif"
    measure "batch-$1" 512 "$build/trelmo-batch" --quiet "$work/job-$2.txt" "$work/$1" \
        "$work/$1-print.tif"
}

views() {  # views NAME DEPTHMAP PICTURE [FORMAT]
    rm -rf "$work/views-$1"
    measure "views-$1" 512 "$build/trelmo-views" --quiet --views 2 --format "${4:-jpg}" \
        --depth "$2" "$3" "$work/views-$1"
    rm -rf "$work/views-$1"
}

for bomb in g4:tif png:png unsupported:tif cmyk:tif cmykmix:tif lab:tif planar:tif cmykjpeg:jpg \
    jpegmix:jpg; do
    batch "${bomb%%:*}" "${bomb##*:}"
done
views unsupported-picture "$work/unsupported.tif" "$work/unsupported.tif"
views unsupported-map "$work/unsupported.tif" "$work/small.tif"
views big-map "$work/bigmap.tif" "$work/small.tif"
views rgb16-map "$work/rgb16map.tif" "$work/wide.tif"
views cmyk "$work/small.tif" "$work/cmyk/1.tif" tif
views lab "$work/small.tif" "$work/lab/1.tif"
views planar "$work/small.tif" "$work/planar/1.tif"
views cmykjpeg "$work/small.tif" "$work/cmykjpeg/1.jpg" tif

# trelmo-preview on a print of 20284 x 20315 RGB (1.2 GB) stored upright and stored turned
# (rotated by vips, Orientation 6): the reduced copy is made as the rows are read either way.
mkdir -p "$work/preview/views"
if [ ! -s "$work/preview/turned.tif" ]; then
    for i in 1 2; do
        vips black "$work/preview/views/$i.tif" 3000 3000 --bands 3
    done
    sed -e 's/^fw:.*/fw:850.0/' -e 's/^fh:.*/fh:850.0/' -e 's/^vppi:.*/vppi:600.0/' \
        -e 's/^Images format:.*/Images format:tif/' "$here/examples/job.txt" >"$work/preview/job.txt"
    "$build/trelmo-batch" --quiet "$work/preview/job.txt" "$work/preview/views" \
        "$work/preview/print.tif" >/dev/null
    vips rot "$work/preview/print.tif" "$work/preview/turned.tif" d270
    tiffset -s 274 6 "$work/preview/turned.tif"
fi
export QT_QPA_PLATFORM=offscreen
for print in print turned; do
    # The window stays open: timeout ends it (exit 124) after the print has long been read.
    measure "preview-$print" 512 timeout -s TERM 40 \
        "$build/trelmo-preview" "$work/preview/job.txt" "$work/preview/$print.tif"
done
exit $status
