// Crop, paste with format conversion, nearest-neighbour and bicubic resize, mirror.
#include "imaging/image_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/parallel.h"
#include "imaging/bicubic.h"

namespace trelmo {

namespace {

// Sample depth conversion by the paste rules.
template <typename S, typename D>
inline D convert_depth(S v) {
    // Each branch is settled at compile time from the two sample sizes, so an equal depth costs
    // nothing more than a copy.
    if constexpr (sizeof(S) == sizeof(D)) {
        return static_cast<D>(v);
    } else if constexpr (sizeof(S) == 2) {
        // Adding half the divisor makes the division round to nearest: 128 gives 65407 / 65535 =
        // 0, 129 gives 65662 / 65535 = 1. The largest numerator, 65535 * 255 + 32767, still fits
        // 32 bits.
        return static_cast<D>((static_cast<std::uint32_t>(v) * 255u + 32767u) / 65535u);
    } else {
        // 255 * 257 = 65535, so full scale maps to full scale, and narrowing the result again
        // gives back the same 8-bit value.
        return static_cast<D>(static_cast<std::uint32_t>(v) * 257u);
    }
}

template <typename S>
inline S luma(S r, S g, S b) {
    // The weights add up to 1000, so three equal samples come back unchanged, and the 500 rounds
    // to nearest: pure red 255 gives 76745 / 1000 = 76. At 16 bits the sum stays below 65.6
    // million, well within 32 bits.
    return static_cast<S>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// Colour layouts of the conversion kernels: L, LA, RGB, RGBA and CMYK.
enum Kind : int { kL, kLA, kRGB, kRGBA, kCMYK };

// Samples per pixel, which convert_pixels uses as its stride. The fourth sample is alpha for RGBA
// but black ink for CMYK, so a count of 4 alone doesn't tell them apart.
constexpr int channels_of(int kind) {
    return kind == kL ? 1 : kind == kLA ? 2 : kind == kRGB ? 3 : 4;
}
constexpr bool grey_kind(int kind) {
    return kind == kL || kind == kLA;
}
// Where this holds, alpha is the last sample of the pixel; convert_pixels relies on that position.
constexpr bool alpha_kind(int kind) {
    return kind == kLA || kind == kRGBA;
}

int kind_of(PixelFormat f) {
    switch (f.color) {
        case ColorType::L:
            return kL;
        case ColorType::LA:
            return kLA;
        case ColorType::RGB:
            return kRGB;
        case ColorType::RGBA:
            return kRGBA;
        case ColorType::CMYK:
            return kCMYK;
    }
    // Reached for a colour that no case names, which is then handled as RGB.
    return kRGB;
}

// Device CMYK to RGB at one depth: each colour is what its ink and the black leave of white.
template <typename S>
inline void cmyk_to_rgb(const S* s, S* rgb) {
    constexpr std::uint32_t max = sizeof(S) == 1 ? 255u : 65535u;
    const std::uint32_t k = max - s[3];
    for (int c = 0; c < 3; ++c) {
        // Rounded to nearest. At 8 bits, ink 55 under black 55 leaves (200 * 200 + 127) / 255 =
        // 157. Full black makes k zero, and with it all three colours.
        rgb[c] = static_cast<S>(((max - s[c]) * static_cast<std::uint64_t>(k) + max / 2) / max);
    }
}

// Device RGB to CMYK at one depth: black takes what all three colours lack in common.
template <typename S>
inline void rgb_to_cmyk(const S* s, S* cmyk) {
    constexpr std::uint32_t max = sizeof(S) == 1 ? 255u : 65535u;
    // The brightest colour fixes the black: whatever it lacks of full scale, the other two lack as
    // well.
    const std::uint32_t top =
        std::max({std::uint32_t{s[0]}, std::uint32_t{s[1]}, std::uint32_t{s[2]}});
    cmyk[3] = static_cast<S>(max - top);
    for (int c = 0; c < 3; ++c) {
        // The inks are relative to what black leaves, so the divisor is top; pure black would
        // divide by zero and gets no ink besides K. At 8 bits (200, 100, 0) gives K 55, C 0, M
        // 25600 / 200 = 128 and Y 255; cmyk_to_rgb turns M back into 100.
        cmyk[c] =
            top == 0
                ? S{0}
                : static_cast<S>(((top - s[c]) * static_cast<std::uint64_t>(max) + top / 2) / top);
    }
}

// Converts pixels between layouts SK and DK (see Kind). Grey and RGB follow the paste rules;
// CMYK meets the others through the device formulas above (grey is black ink alone), which
// keep black and white; colour-managed conversions are colour_management's.
template <typename S, typename D, int SK, int DK>
void convert_pixels(const S* src, D* dst, std::size_t count) {
    // Everything that depends on the layouts is a compile-time constant, so the loop below holds a
    // single conversion path and doesn't test the layout for each pixel.
    constexpr int SC = channels_of(SK);
    constexpr int DC = channels_of(DK);
    constexpr bool src_grey = grey_kind(SK);
    constexpr bool dst_grey = grey_kind(DK);
    constexpr bool src_alpha = alpha_kind(SK);
    constexpr bool dst_alpha = alpha_kind(DK);
    constexpr D opaque = sizeof(D) == 1 ? 255 : 65535;
    constexpr S smax = sizeof(S) == 1 ? 255 : 65535;
    for (std::size_t i = 0; i < count; ++i) {
        // Source and destination advance by their own channel counts, in samples and not bytes.
        const S* s = src + i * SC;
        D* d = dst + i * DC;
        if constexpr (SK == kCMYK && DK == kCMYK) {
            for (int c = 0; c < 4; ++c) {
                d[c] = convert_depth<S, D>(s[c]);
            }
        } else if constexpr (SK == kCMYK) {
            // The device formula runs at the source depth and the depth changes last, so a 16-bit
            // source isn't narrowed before the arithmetic.
            S rgb[3];
            cmyk_to_rgb(s, rgb);
            if constexpr (dst_grey) {
                d[0] = convert_depth<S, D>(luma<S>(rgb[0], rgb[1], rgb[2]));
            } else {
                for (int c = 0; c < 3; ++c) {
                    d[c] = convert_depth<S, D>(rgb[c]);
                }
            }
        } else if constexpr (DK == kCMYK) {
            S cmyk[4] = {0, 0, 0, 0};
            if constexpr (src_grey) {
                // Grey 200 at 8 bits becomes K 55 with no coloured ink; cmyk_to_rgb gives 200 back
                // in all three colours.
                cmyk[3] = static_cast<S>(smax - s[0]);
            } else {
                // Reads three samples, so the alpha of an RGBA source is dropped here.
                rgb_to_cmyk(s, cmyk);
            }
            for (int c = 0; c < 4; ++c) {
                d[c] = convert_depth<S, D>(cmyk[c]);
            }
        } else if constexpr (src_grey && dst_grey) {
            d[0] = convert_depth<S, D>(s[0]);
        } else if constexpr (src_grey && !dst_grey) {
            const D g = convert_depth<S, D>(s[0]);
            d[0] = g;
            d[1] = g;
            d[2] = g;
        } else if constexpr (!src_grey && dst_grey) {
            // Luma is taken at the source depth and then converted; narrowing the three colours
            // first would round them before they are weighted.
            d[0] = convert_depth<S, D>(luma<S>(s[0], s[1], s[2]));
        } else {
            d[0] = convert_depth<S, D>(s[0]);
            d[1] = convert_depth<S, D>(s[1]);
            d[2] = convert_depth<S, D>(s[2]);
        }
        // Alpha is written apart from the colours, so each colour branch above can leave it alone.
        // A CMYK source counts as having no alpha and comes out opaque.
        if constexpr (dst_alpha) {
            if constexpr (src_alpha) {
                d[DC - 1] = convert_depth<S, D>(s[SC - 1]);
            } else {
                d[DC - 1] = opaque;
            }
        }
    }
}

// Second step of the dispatch: the source layout is already a template argument, and dk selects
// the destination layout once per call, outside the pixel loop.
template <typename S, typename D, int SK>
void convert_to(const std::uint8_t* src, std::uint8_t* dst, int dk, std::size_t count) {
    const S* s = reinterpret_cast<const S*>(src);
    D* d = reinterpret_cast<D*>(dst);
    switch (dk) {
        case kL:
            convert_pixels<S, D, SK, kL>(s, d, count);
            break;
        case kLA:
            convert_pixels<S, D, SK, kLA>(s, d, count);
            break;
        case kRGB:
            convert_pixels<S, D, SK, kRGB>(s, d, count);
            break;
        case kRGBA:
            convert_pixels<S, D, SK, kRGBA>(s, d, count);
            break;
        // kind_of returns one of five values, so what remains here is kCMYK; the same holds for
        // the default in convert_from.
        default:
            convert_pixels<S, D, SK, kCMYK>(s, d, count);
            break;
    }
}

// First step of the dispatch, which turns the run-time source layout into a template argument and
// leaves the destination to convert_to.
template <typename S, typename D>
void convert_from(const std::uint8_t* src, int sk, std::uint8_t* dst, int dk, std::size_t count) {
    switch (sk) {
        case kL:
            convert_to<S, D, kL>(src, dst, dk, count);
            break;
        case kLA:
            convert_to<S, D, kLA>(src, dst, dk, count);
            break;
        case kRGB:
            convert_to<S, D, kRGB>(src, dst, dk, count);
            break;
        case kRGBA:
            convert_to<S, D, kRGBA>(src, dst, dk, count);
            break;
        default:
            convert_to<S, D, kCMYK>(src, dst, dk, count);
            break;
    }
}

// The part of [pos, pos + len) that lies inside [0, size): start offsets into source and
// destination and the length; length 0 when nothing overlaps.
struct Span {
    // Offset into the placed strip of the first element that is kept.
    std::size_t src = 0;
    // Position in [0, size) where that element lands.
    std::size_t dst = 0;
    std::size_t len = 0;
};

// Clips one axis; crop and paste call it once for x and once for y. overlap(-3, 10, 5) covers [0,
// 5) and gives src 3, dst 0, len 5.
Span overlap(std::int64_t pos, std::size_t len, std::size_t size) {
    const std::int64_t begin = std::max<std::int64_t>(pos, 0);
    const std::int64_t end = std::min<std::int64_t>(pos + static_cast<std::int64_t>(len),
                                                    static_cast<std::int64_t>(size));
    // Must come before the conversion to size_t, where a negative length would become a huge one.
    if (end <= begin) {
        return {};
    }
    return Span{static_cast<std::size_t>(begin - pos), static_cast<std::size_t>(begin),
                static_cast<std::size_t>(end - begin)};
}

// Rows per band when a resize runs on the pool.
constexpr std::size_t kBandRows = 64;

// Nearest source index of every destination index.
std::vector<std::size_t> nearest_table(std::size_t in, std::size_t out) {
    std::vector<std::size_t> t(out);
    for (std::size_t x = 0; x < out; ++x) {
        // Samples at the centre of the output pixel: 2 inputs to 4 outputs give 0.25, 0.75, 1.25,
        // 1.75 and so 0, 0, 1, 1; 4 to 2 give 1 and 3.
        const double c =
            (static_cast<double>(x) + 0.5) * static_cast<double>(in) / static_cast<double>(out);
        // The clamp keeps a quotient that rounds up to `in` inside the source. It needs in > 0,
        // which resize_nearest ensures by returning early for empty images.
        t[x] = std::min(static_cast<std::size_t>(c), in - 1);
    }
    return t;
}

// Changes the width alone. One weight table serves all rows; each band makes its own pass over it
// and writes only its own output rows.
Image resize_rows_bicubic(const Image& image, std::size_t width) {
    const ResampleWeights w = bicubic_weights(image.width(), width);
    Image out(width, image.height(), image.format());
    parallel_rows(image.height(), kBandRows, [&](std::size_t first, std::size_t end) {
        BicubicRowPass pass(w, image.format());
        for (std::size_t y = first; y < end; ++y) {
            pass.run(image.row(y), out.row(y));
        }
    });
    return out;
}

// Changes the height alone: each output row is a weighted sum of w.taps whole input rows, starting
// at w.first[y].
Image resize_columns_bicubic(const Image& image, std::size_t height) {
    const ResampleWeights w = bicubic_weights(image.height(), height);
    Image out(image.width(), height, image.format());
    // The vertical pass treats every sample the same way whatever its channel, so a row is counted
    // in samples and not pixels.
    const std::size_t samples = image.width() * static_cast<std::size_t>(image.format().channels());
    parallel_rows(height, kBandRows, [&](std::size_t first, std::size_t end) {
        // Allocated once per band and refilled for each row, which keeps allocation out of the row
        // loop.
        std::vector<const std::uint8_t*> rows(w.taps);
        for (std::size_t y = first; y < end; ++y) {
            for (std::size_t k = 0; k < w.taps; ++k) {
                rows[k] = image.row(w.first[y] + k);
            }
            // The weights lie in one flat table, w.taps for each output row, so those of row y
            // start at y * w.taps.
            resample_column_row(rows.data(), out.row(y), samples, &w.weights[y * w.taps], w.taps,
                                image.format());
        }
    });
    return out;
}

}  // namespace

void convert_row(const std::uint8_t* src, PixelFormat src_format, std::uint8_t* dst,
                 PixelFormat dst_format, std::size_t count) {
    // Equal formats are copied byte for byte, with no arithmetic on the samples.
    if (src_format == dst_format) {
        std::memcpy(dst, src, count * src_format.bytes_per_pixel());
        return;
    }
    const int sc = kind_of(src_format);
    const int dc = kind_of(dst_format);
    // Depth picks the sample types: 16 means 16-bit samples, and any other value is read as 8-bit.
    if (src_format.bits == 16) {
        if (dst_format.bits == 16) {
            convert_from<std::uint16_t, std::uint16_t>(src, sc, dst, dc, count);
        } else {
            convert_from<std::uint16_t, std::uint8_t>(src, sc, dst, dc, count);
        }
    } else {
        if (dst_format.bits == 16) {
            convert_from<std::uint8_t, std::uint16_t>(src, sc, dst, dc, count);
        } else {
            convert_from<std::uint8_t, std::uint8_t>(src, sc, dst, dc, count);
        }
    }
}

Image crop(const Image& image, const Box& box) {
    // A box whose edges meet or cross gives size 0 here instead of a negative width.
    const std::size_t w = box.right > box.left ? static_cast<std::size_t>(box.right - box.left) : 0;
    const std::size_t h = box.bottom > box.top ? static_cast<std::size_t>(box.bottom - box.top) : 0;
    // Seen from the box, the image is a strip placed at -box.left. A box from -2 to 3 over an
    // image 10 wide gives src 0, dst 2, len 3, so the first two columns stay zero.
    const Span xs = overlap(-box.left, image.width(), w);
    const Span ys = overlap(-box.top, image.height(), h);
    const bool inside = xs.len == w && ys.len == h;
    // The new buffer starts uninitialised, so it is cleared unless the copy below covers all of
    // it.
    Image out =
        inside ? Image(w, h, image.format()) : Image(w, h, image.format(), Color{0, 0, 0, 0});
    const std::size_t bpp = image.format().bytes_per_pixel();
    for (std::size_t r = 0; r < ys.len; ++r) {
        std::memcpy(out.row(ys.dst + r) + xs.dst * bpp, image.row(ys.src + r) + xs.src * bpp,
                    xs.len * bpp);
    }
    return out;
}

void paste(Image& dst, const Image& src, std::int64_t x, std::int64_t y) {
    const Span xs = overlap(x, src.width(), dst.width());
    const Span ys = overlap(y, src.height(), dst.height());
    if (xs.len == 0 || ys.len == 0) {
        return;
    }
    const std::size_t sbpp = src.format().bytes_per_pixel();
    const std::size_t dbpp = dst.format().bytes_per_pixel();
    for (std::size_t r = 0; r < ys.len; ++r) {
        // Each pointer is moved by its own format's pixel size, since the two formats may differ.
        convert_row(src.row(ys.src + r) + xs.src * sbpp, src.format(),
                    dst.row(ys.dst + r) + xs.dst * dbpp, dst.format(), xs.len);
    }
}

Image resize_nearest(const Image& image, std::size_t width, std::size_t height) {
    if (width == image.width() && height == image.height()) {
        return image;
    }
    Image out(width, height, image.format());
    // Handled before the tables, because nearest_table can't work from a source of size 0. An
    // output with pixels but no source becomes all zero.
    if (out.empty() || image.empty()) {
        if (!out.empty()) {
            out.fill(Color{0, 0, 0, 0});
        }
        return out;
    }
    const auto xt = nearest_table(image.width(), width);
    const auto yt = nearest_table(image.height(), height);
    const std::size_t bpp = image.format().bytes_per_pixel();
    for (std::size_t y = 0; y < height; ++y) {
        // The table never decreases, so output rows that share a source row are neighbours and the
        // finished row above can be copied. From 2 rows to 4, rows 1 and 3 are made this way.
        if (y > 0 && yt[y] == yt[y - 1]) {
            std::memcpy(out.row(y), out.row(y - 1), out.row_bytes());
            continue;
        }
        const std::uint8_t* s = image.row(yt[y]);
        std::uint8_t* d = out.row(y);
        for (std::size_t x = 0; x < width; ++x) {
            std::memcpy(d + x * bpp, s + xt[x] * bpp, bpp);
        }
    }
    return out;
}

Image resize_bicubic(const Image& image, std::size_t width, std::size_t height) {
    if (width == image.width() && height == image.height()) {
        return image;
    }
    // Without input there is nothing to weight, so the result is zero samples, as in
    // resize_nearest.
    if (image.empty() || width == 0 || height == 0) {
        Image out(width, height, image.format());
        if (!out.empty()) {
            out.fill(Color{0, 0, 0, 0});
        }
        return out;
    }
    // An unchanged dimension skips its pass altogether, so its samples aren't resampled.
    if (height == image.height()) {
        return resize_rows_bicubic(image, width);
    }
    if (width == image.width()) {
        return resize_columns_bicubic(image, height);
    }
    // The intermediate image has the new width and the old height, in the same pixel format, so
    // the first pass is rounded to samples before the second reads it. Swapping the passes could
    // change the rounding.
    return resize_columns_bicubic(resize_rows_bicubic(image, width), height);
}

Image mirror(const Image& image) {
    Image out(image.width(), image.height(), image.format());
    const std::size_t bpp = image.format().bytes_per_pixel();
    const std::size_t w = image.width();
    for (std::size_t y = 0; y < image.height(); ++y) {
        const std::uint8_t* s = image.row(y);
        std::uint8_t* d = out.row(y);
        for (std::size_t x = 0; x < w; ++x) {
            // Whole pixels move, so the order of the channels within each one is kept. As x < w,
            // the index w - 1 - x can't wrap.
            std::memcpy(d + (w - 1 - x) * bpp, s + x * bpp, bpp);
        }
    }
    return out;
}

}  // namespace trelmo
