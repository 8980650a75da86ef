// Turning and mirroring a decoded image by its Orientation tag. Values 2 to 4 move pixels
// within rows and rows within the image, in place; 5 to 8 build the transposed image.
#include "imaging/orientation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace trelmo {

namespace {

void mirror_rows(Image& image) {
    const std::size_t bpp = image.format().bytes_per_pixel();
    const std::size_t w = image.width();
    std::vector<std::uint8_t> px(bpp);
    for (std::size_t y = 0; y < image.height(); ++y) {
        std::uint8_t* r = image.row(y);
        for (std::size_t x = 0; x < w / 2; ++x) {
            std::uint8_t* a = r + x * bpp;
            std::uint8_t* b = r + (w - 1 - x) * bpp;
            std::memcpy(px.data(), a, bpp);
            std::memcpy(a, b, bpp);
            std::memcpy(b, px.data(), bpp);
        }
    }
}

void flip_rows(Image& image) {
    std::vector<std::uint8_t> row(image.row_bytes());
    const std::size_t h = image.height();
    for (std::size_t y = 0; y < h / 2; ++y) {
        std::memcpy(row.data(), image.row(y), row.size());
        std::memcpy(image.row(y), image.row(h - 1 - y), row.size());
        std::memcpy(image.row(h - 1 - y), row.data(), row.size());
    }
}

// Output pixel (x, y) of the H x W result takes the stored pixel (y, x) for 5, (y, H-1-x)
// for 6, (W-1-y, H-1-x) for 7 and (W-1-y, x) for 8, with W x H the stored size.
Image transposed(const Image& in, int orientation) {
    const std::size_t w = in.width();
    const std::size_t h = in.height();
    Image out(h, w, in.format());
    const std::size_t bpp = in.format().bytes_per_pixel();
    for (std::size_t y = 0; y < w; ++y) {
        const std::size_t sx = orientation == 5 || orientation == 6 ? y : w - 1 - y;
        std::uint8_t* d = out.row(y);
        for (std::size_t x = 0; x < h; ++x) {
            const std::size_t sy = orientation == 5 || orientation == 8 ? x : h - 1 - x;
            std::memcpy(d + x * bpp, in.row(sy) + sx * bpp, bpp);
        }
    }
    return out;
}

}  // namespace

bool orientation_transposes(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

Image apply_orientation(Image image, int orientation) {
    switch (orientation) {
        case 2:
            mirror_rows(image);
            return image;
        case 3:
            mirror_rows(image);
            flip_rows(image);
            return image;
        case 4:
            flip_rows(image);
            return image;
        case 5:
        case 6:
        case 7:
        case 8:
            return transposed(image, orientation);
        default:
            return image;
    }
}

}  // namespace trelmo
