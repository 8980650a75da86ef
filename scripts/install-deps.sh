#!/usr/bin/env bash
# Installs the Debian packages Trelmo needs to build, test and run.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libjpeg-dev libpng-dev libtiff-dev
    qt6-base-dev
    libgmp-dev libtbb-dev liblcms2-dev
    libfreetype-dev libfontconfig-dev libwebp-dev
    libgtest-dev
    fonts-dejavu-core libtiff-tools
    xvfb libx11-dev libxtst-dev
    # The window's tests of a filling disk: a small ext4 file system mounted from a loop file.
    e2fsprogs mount
    # The aligner and the disparity of a pair (OpenCV's features, geometry and stereo matching).
    libopencv-core-dev libopencv-imgproc-dev libopencv-features2d-dev libopencv-calib3d-dev
    # The PDF/X writer's Flate (zlib), and the readers its tests check the files with.
    zlib1g-dev qpdf poppler-utils ghostscript
    # The bash completions' loader (the package recommends it; its test loads them).
    bash-completion
)
# Extra packages can be asked for by the caller (for instance the benchmark's vips).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
