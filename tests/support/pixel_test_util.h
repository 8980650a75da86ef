// Small helpers for the image and engine tests: reading pixels, solid images, pattern letters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/pixel_format.h"

namespace trelmo::test {

inline const PixelFormat kL8{ColorType::L, 8};
inline const PixelFormat kLA8{ColorType::LA, 8};
inline const PixelFormat kRGB8{ColorType::RGB, 8};
inline const PixelFormat kRGBA8{ColorType::RGBA, 8};
inline const PixelFormat kL16{ColorType::L, 16};
inline const PixelFormat kRGB16{ColorType::RGB, 16};

// One pixel's samples as integers, whatever the depth.
inline std::vector<int> pixel_at(const Image& im, std::size_t x, std::size_t y) {
    std::vector<int> v;
    const auto c = static_cast<std::size_t>(im.format().channels());
    for (std::size_t i = 0; i < c; ++i) {
        if (im.format().bits == 16) {
            v.push_back(reinterpret_cast<const std::uint16_t*>(im.row(y))[x * c + i]);
        } else {
            v.push_back(im.row(y)[x * c + i]);
        }
    }
    return v;
}

inline std::vector<int> colour_samples(PixelFormat f, const Color& c) {
    std::vector<int> v;
    for (int i = 0; i < f.channels(); ++i) {
        v.push_back(c[static_cast<std::size_t>(i)]);
    }
    return v;
}

inline bool is_colour(const Image& im, std::size_t x, std::size_t y, const Color& c) {
    return pixel_at(im, x, y) == colour_samples(im.format(), c);
}

// 'B' for black, 'W' for white, '?' for anything else.
inline char letter_at(const Image& im, std::size_t x, std::size_t y) {
    if (is_colour(im, x, y, black(im.format()))) {
        return 'B';
    }
    if (is_colour(im, x, y, white(im.format()))) {
        return 'W';
    }
    return '?';
}

// The letters of one row.
inline std::string row_letters(const Image& im, std::size_t y) {
    std::string s;
    for (std::size_t x = 0; x < im.width(); ++x) {
        s += letter_at(im, x, y);
    }
    return s;
}

// A grey row image (L8) from samples.
inline Image grey_row(const std::vector<int>& samples, std::size_t height = 1) {
    Image im(samples.size(), height, kL8);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            im.row(y)[i] = static_cast<std::uint8_t>(samples[i]);
        }
    }
    return im;
}

}  // namespace trelmo::test
