// The strip function, written row by row: for each canvas row it converts the matching row
// of every sequence image once into the canvas's format, interleaves them cell by cell into
// one scratch row (cell i, image j at position i * nim + j), and widens that scratch row by
// repeating each pixel cpw times straight into the canvas row. Bands of rows run on the
// engine's pool; each band allocates its scratch rows once, never per strip.
#include "seq2print/strip_interlace.h"

#include <algorithm>
#include <cstring>

#include "base/parallel.h"
#include "imaging/image_ops.h"

namespace trelmo {

namespace {

__extension__ typedef __int128 wide;

// Repeats pixel k of `inter` (k from k_first to k_last) over the canvas columns of strip k
// that lie inside [x0, x1). Strip k starts at column hor + k * cpw.
template <std::size_t BPP>
void widen_row(std::uint8_t* dst_row, const std::uint8_t* inter, std::size_t bpp_runtime,
               std::int64_t k_first, std::int64_t k_last, std::int64_t k_base, wide hor,
               std::int64_t cpw, std::int64_t x0, std::int64_t x1) {
    const std::size_t bpp = BPP != 0 ? BPP : bpp_runtime;
    for (std::int64_t k = k_first; k <= k_last; ++k) {
        const wide start = hor + static_cast<wide>(k) * cpw;
        const auto from = static_cast<std::int64_t>(std::max<wide>(start, x0));
        const auto to = static_cast<std::int64_t>(std::min<wide>(start + cpw, x1));
        const std::uint8_t* px = inter + static_cast<std::size_t>(k - k_base) * bpp;
        std::uint8_t* out = dst_row + static_cast<std::size_t>(from) * bpp;
        for (std::int64_t x = from; x < to; ++x) {
            std::memcpy(out, px, bpp);
            out += bpp;
        }
    }
}

using WidenFn = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t, std::int64_t,
                         std::int64_t, std::int64_t, wide, std::int64_t, std::int64_t,
                         std::int64_t);

WidenFn widen_for(std::size_t bpp) {
    switch (bpp) {
        case 1:
            return widen_row<1>;
        case 2:
            return widen_row<2>;
        case 3:
            return widen_row<3>;
        case 4:
            return widen_row<4>;
        case 6:
            return widen_row<6>;
        case 8:
            return widen_row<8>;
        default:
            return widen_row<0>;
    }
}

}  // namespace

Image& interlace(Image& canvas, const std::vector<Image>& seq, std::int64_t cpw,
                 std::int64_t hor_offset, std::int64_t ver_offset) {
    if (seq.empty() || cpw < 1 || canvas.empty() || seq[0].empty()) {
        return canvas;
    }
    const auto nim = static_cast<std::int64_t>(seq.size());
    const auto n_cells = static_cast<std::int64_t>(seq[0].width());
    const auto height = static_cast<std::int64_t>(seq[0].height());
    const auto width_px = static_cast<std::int64_t>(canvas.width());
    const auto height_px = static_cast<std::int64_t>(canvas.height());

    // Canvas rows and columns that the laid area covers.
    const wide hor = hor_offset;
    const wide ver = ver_offset;
    const auto y0 = static_cast<std::int64_t>(std::max<wide>(ver, 0));
    const auto y1 = static_cast<std::int64_t>(std::min<wide>(ver + height, height_px));
    const wide strips = static_cast<wide>(n_cells) * nim;
    const auto x0 = static_cast<std::int64_t>(std::max<wide>(hor, 0));
    const auto x1 = static_cast<std::int64_t>(std::min<wide>(hor + strips * cpw, width_px));
    if (y0 >= y1 || x0 >= x1) {
        return canvas;
    }

    // Strips and cells that are at least partly visible.
    const auto k_first = static_cast<std::int64_t>((x0 - hor) / cpw);
    const auto k_last = static_cast<std::int64_t>((x1 - 1 - hor) / cpw);
    const std::int64_t i_first = k_first / nim;
    const std::int64_t i_last = k_last / nim;
    const auto cells = static_cast<std::size_t>(i_last - i_first + 1);
    const std::int64_t k_base = i_first * nim;

    const PixelFormat dst_format = canvas.format();
    const std::size_t bpp = dst_format.bytes_per_pixel();

    // An image smaller than seq[0] yields zero samples of its own format where it has no
    // pixels; precompute that pixel in the canvas's format for each image.
    std::vector<std::uint8_t> zero_px(static_cast<std::size_t>(nim) * bpp);
    {
        const std::uint8_t zeros[8] = {};
        for (std::int64_t j = 0; j < nim; ++j) {
            convert_row(zeros, seq[static_cast<std::size_t>(j)].format(),
                        zero_px.data() + static_cast<std::size_t>(j) * bpp, dst_format, 1);
        }
    }

    const WidenFn widen = widen_for(bpp);
    const std::size_t stride = static_cast<std::size_t>(nim) * bpp;

    // Lays the canvas rows [first, end); each band has its own scratch rows.
    const auto lay_rows = [&](std::int64_t first, std::int64_t end) {
        std::vector<std::uint8_t> converted(cells * bpp);
        std::vector<std::uint8_t> inter(cells * stride);
        for (std::int64_t y = first; y < end; ++y) {
            const std::int64_t sy = y - ver_offset;
            for (std::int64_t j = 0; j < nim; ++j) {
                const Image& src = seq[static_cast<std::size_t>(j)];
                const std::uint8_t* zero = zero_px.data() + static_cast<std::size_t>(j) * bpp;
                // Cells i_first .. i_first + have - 1 exist in this image row.
                std::size_t have = 0;
                const std::uint8_t* in = converted.data();
                if (sy < static_cast<std::int64_t>(src.height()) &&
                    i_first < static_cast<std::int64_t>(src.width())) {
                    have = std::min<std::size_t>(cells,
                                                 src.width() - static_cast<std::size_t>(i_first));
                    const std::size_t src_bpp = src.format().bytes_per_pixel();
                    const std::uint8_t* src_px = src.row(static_cast<std::size_t>(sy)) +
                                                 static_cast<std::size_t>(i_first) * src_bpp;
                    if (src.format() == dst_format && have == cells) {
                        in = src_px;  // already in the canvas's format
                    } else {
                        convert_row(src_px, src.format(), converted.data(), dst_format, have);
                    }
                }
                for (std::size_t c = have; c < cells; ++c) {
                    std::memcpy(converted.data() + c * bpp, zero, bpp);
                }
                // Interleave: cell c of image j goes to position c * nim + j.
                std::uint8_t* out = inter.data() + static_cast<std::size_t>(j) * bpp;
                for (std::size_t c = 0; c < cells; ++c) {
                    std::memcpy(out, in, bpp);
                    out += stride;
                    in += bpp;
                }
            }
            std::uint8_t* dst_row = canvas.row(static_cast<std::size_t>(y));
            if (cpw == 1) {
                // Each strip is one column: the visible part of the scratch row is the row.
                std::memcpy(dst_row + static_cast<std::size_t>(x0) * bpp,
                            inter.data() + static_cast<std::size_t>(k_first - k_base) * bpp,
                            static_cast<std::size_t>(x1 - x0) * bpp);
            } else {
                widen(dst_row, inter.data(), bpp, k_first, k_last, k_base, hor, cpw, x0, x1);
            }
        }
    };

    // Bands of a few megabytes of canvas rows, laid on the engine's pool.
    const std::size_t row_bytes = static_cast<std::size_t>(x1 - x0) * bpp;
    const std::size_t band_rows = std::clamp<std::size_t>(
        (std::size_t{2} << 20) / std::max<std::size_t>(1, row_bytes), 1, 64);
    const auto rows = static_cast<std::size_t>(y1 - y0);
    if (rows <= band_rows) {
        lay_rows(y0, y1);
    } else {
        parallel_rows(rows, band_rows, [&](std::size_t first, std::size_t end) {
            lay_rows(y0 + static_cast<std::int64_t>(first), y0 + static_cast<std::int64_t>(end));
        });
    }
    return canvas;
}

}  // namespace trelmo
