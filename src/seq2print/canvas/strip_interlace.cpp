// The strip function, written row by row: for each canvas row it takes the matching row of
// every sequence image (converted once into the canvas's format when the formats differ) and
// writes each of its pixels cpw times straight into the canvas row, at the columns of its
// strip. Bands of rows run on the engine's pool; scratch rows are allocated once per band,
// never per strip.
#include "seq2print/canvas/strip_interlace.h"
#include "base/progress_count.h"

#include <algorithm>
#include <cstring>

#include "base/parallel.h"
#include "imaging/image_ops.h"

namespace trelmo {

namespace {

__extension__ typedef __int128 wide;

// One pixel of BPP bytes (BPP known at compile time, or bpp when BPP is 0) at out.
template <std::size_t BPP>
inline void put_pixel(std::uint8_t* out, const std::uint8_t* px, std::size_t bpp) {
    if constexpr (BPP != 0) {
        std::memcpy(out, px, BPP);
    } else {
        std::memcpy(out, px, bpp);
    }
}

// Lays cells [c_from, c_to) of a row, every one wholly inside the laid columns: cell c holds
// the strips of images 0 .. nim - 1 side by side, each pixel cpw times, so the row is written
// from left to right in one pass. in[j] is image j's row from cell i_first on. WIDE (3-byte
// pixels only) stores each pixel as 4 bytes, the fourth overwritten by the pixel after it.
template <std::size_t BPP, int CPW, bool WIDE>
void lay_whole_cells(std::uint8_t* out, const std::uint8_t* const* in, std::size_t nim,
                     std::size_t c_from, std::size_t c_to, std::size_t bpp_runtime,
                     std::int64_t cpw_runtime) {
    const std::size_t bpp = BPP != 0 ? BPP : bpp_runtime;
    const std::int64_t cpw = CPW != 0 ? CPW : cpw_runtime;
    for (std::size_t c = c_from; c < c_to; ++c) {
        const std::size_t at = c * bpp;
        for (std::size_t j = 0; j < nim; ++j) {
            const std::uint8_t* px = in[j] + at;
            if constexpr (BPP == 3 && WIDE) {
                std::uint16_t low = 0;
                std::memcpy(&low, px, 2);
                const std::uint32_t v = low | (static_cast<std::uint32_t>(px[2]) << 16);
                for (std::int64_t k = 0; k < cpw; ++k, out += 3) {
                    std::memcpy(out, &v, 4);
                }
            } else {
                for (std::int64_t k = 0; k < cpw; ++k, out += bpp) {
                    put_pixel<BPP>(out, px, bpp);
                }
            }
        }
    }
}

// Writes the cells of one row: pixel c of image j over the columns of its strip that lie in
// [x0, x1); the strip of cell c of image j starts at column start + c * step + j * cpw and is
// cpw wide. Cells wholly inside [x0, x1) are laid in one left-to-right pass, the cells at the
// edges strip by strip. BPP and CPW, when not 0, are the pixel size and the strip width known
// at compile time, so that a strip is a fixed run of stores.
template <std::size_t BPP, int CPW>
void lay_cells(std::uint8_t* dst_row, const std::uint8_t* const* in, std::size_t nim,
               std::size_t bpp_runtime, std::size_t cells, std::int64_t start, std::int64_t step,
               std::int64_t cpw_runtime, std::int64_t x0, std::int64_t x1) {
    const std::size_t bpp = BPP != 0 ? BPP : bpp_runtime;
    const std::int64_t cpw = CPW != 0 ? CPW : cpw_runtime;
    // Cells [c_lo, c_hi) lie wholly inside [x0, x1).
    std::size_t c_lo = 0;
    while (c_lo < cells && start + static_cast<std::int64_t>(c_lo) * step < x0) {
        ++c_lo;
    }
    std::size_t c_hi = cells;
    while (c_hi > c_lo && start + static_cast<std::int64_t>(c_hi) * step > x1) {
        --c_hi;
    }
    const auto strips_of = [&](std::size_t c) {
        for (std::size_t j = 0; j < nim; ++j) {
            const std::int64_t s0 =
                start + static_cast<std::int64_t>(c) * step + static_cast<std::int64_t>(j) * cpw;
            const std::int64_t from = std::max(s0, x0);
            const std::int64_t to = std::min(s0 + cpw, x1);
            std::uint8_t* out =
                dst_row + static_cast<std::size_t>(std::max<std::int64_t>(from, 0)) * bpp;
            for (std::int64_t x = from; x < to; ++x, out += bpp) {
                put_pixel<BPP>(out, in[j] + c * bpp, bpp);
            }
        }
    };
    for (std::size_t c = 0; c < c_lo; ++c) {
        strips_of(c);
    }
    if (c_lo < c_hi) {
        std::uint8_t* out =
            dst_row +
            static_cast<std::size_t>(start + static_cast<std::int64_t>(c_lo) * step) * bpp;
        // The last whole cell exactly, so that nothing is written beyond it.
        lay_whole_cells<BPP, CPW, BPP == 3>(out, in, nim, c_lo, c_hi - 1, bpp, cpw);
        out += (c_hi - 1 - c_lo) * nim * static_cast<std::size_t>(cpw) * bpp;
        lay_whole_cells<BPP, CPW, false>(out, in, nim, c_hi - 1, c_hi, bpp, cpw);
    }
    for (std::size_t c = std::max(c_hi, c_lo); c < cells; ++c) {
        strips_of(c);
    }
}

using LayFn = void (*)(std::uint8_t*, const std::uint8_t* const*, std::size_t, std::size_t,
                       std::size_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                       std::int64_t);

template <std::size_t BPP>
LayFn lay_for_width(std::int64_t cpw) {
    switch (cpw) {
        case 1:
            return lay_cells<BPP, 1>;
        case 2:
            return lay_cells<BPP, 2>;
        case 3:
            return lay_cells<BPP, 3>;
        case 4:
            return lay_cells<BPP, 4>;
        default:
            return lay_cells<BPP, 0>;
    }
}

LayFn lay_for(std::size_t bpp, std::int64_t cpw) {
    switch (bpp) {
        case 1:
            return lay_for_width<1>(cpw);
        case 2:
            return lay_for_width<2>(cpw);
        case 3:
            return lay_for_width<3>(cpw);
        case 4:
            return lay_for_width<4>(cpw);
        case 6:
            return lay_for_width<6>(cpw);
        case 8:
            return lay_for_width<8>(cpw);
        default:
            return lay_for_width<0>(cpw);
    }
}

// The part of the canvas that a laid sequence covers, and the cells that reach into it.
struct LaidArea {
    std::int64_t x0 = 0, x1 = 0;  // canvas columns [x0, x1)
    std::int64_t y0 = 0, y1 = 0;  // canvas rows [y0, y1)
    std::int64_t i_first = 0;     // first cell at least partly visible
    std::size_t cells = 0;        // cells at least partly visible
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

LaidArea laid_area(std::size_t canvas_width, std::size_t canvas_height,
                   const std::vector<Image>& seq, std::int64_t cpw, std::int64_t hor_offset,
                   std::int64_t ver_offset) {
    LaidArea a;
    if (seq.empty() || cpw < 1 || canvas_width == 0 || canvas_height == 0 || seq[0].empty()) {
        return a;
    }
    const auto nim = static_cast<std::int64_t>(seq.size());
    const wide hor = hor_offset;
    const wide ver = ver_offset;
    const wide strips = static_cast<wide>(seq[0].width()) * nim;
    a.y0 = static_cast<std::int64_t>(std::max<wide>(ver, 0));
    a.y1 = static_cast<std::int64_t>(
        std::min<wide>(ver + static_cast<wide>(seq[0].height()), static_cast<wide>(canvas_height)));
    a.x0 = static_cast<std::int64_t>(std::max<wide>(hor, 0));
    a.x1 = static_cast<std::int64_t>(
        std::min<wide>(hor + strips * cpw, static_cast<wide>(canvas_width)));
    if (a.empty()) {
        return a;
    }
    const auto k_first = static_cast<std::int64_t>((a.x0 - hor) / cpw);
    const auto k_last = static_cast<std::int64_t>((a.x1 - 1 - hor) / cpw);
    a.i_first = k_first / nim;
    a.cells = static_cast<std::size_t>(k_last / nim - a.i_first + 1);
    return a;
}

}  // namespace

void interlace_rows(std::uint8_t* rows, std::size_t stride, std::int64_t first_row,
                    std::int64_t end_row, std::size_t canvas_width, std::size_t canvas_height,
                    PixelFormat format, const std::vector<Image>& seq, std::int64_t cpw,
                    std::int64_t hor_offset, std::int64_t ver_offset) {
    const LaidArea a = laid_area(canvas_width, canvas_height, seq, cpw, hor_offset, ver_offset);
    const std::int64_t y_from = std::max(a.y0, first_row);
    const std::int64_t y_to = std::min(a.y1, end_row);
    if (a.empty() || y_from >= y_to) {
        return;
    }
    const auto nim = static_cast<std::int64_t>(seq.size());
    const std::size_t bpp = format.bytes_per_pixel();
    const std::size_t cells = a.cells;

    // An image smaller than seq[0] yields zero samples of its own format where it has no
    // pixels; that pixel in the canvas's format, for each image.
    std::vector<std::uint8_t> zero_px(static_cast<std::size_t>(nim) * bpp);
    const std::uint8_t zeros[8] = {};
    for (std::int64_t j = 0; j < nim; ++j) {
        convert_row(zeros, seq[static_cast<std::size_t>(j)].format(),
                    zero_px.data() + static_cast<std::size_t>(j) * bpp, format, 1);
    }

    const LayFn lay = lay_for(bpp, cpw);
    const std::int64_t step = nim * cpw;
    // The strip of cell i_first of image 0 starts at hor + i_first * nim * cpw; it lies within
    // one cell of x0, so these columns fit 64 bits.
    const auto first_start = static_cast<std::int64_t>(static_cast<wide>(hor_offset) +
                                                       static_cast<wide>(a.i_first) * step);
    // Each image's row from cell i_first on: the image's own pixels when they are in the
    // canvas's format and cover every cell, else converted (and padded) here.
    std::vector<std::uint8_t> converted;
    std::vector<const std::uint8_t*> in(static_cast<std::size_t>(nim));
    for (std::int64_t y = y_from; y < y_to; ++y) {
        std::uint8_t* dst_row = rows + static_cast<std::size_t>(y - first_row) * stride;
        const std::int64_t sy = y - ver_offset;
        for (std::int64_t j = 0; j < nim; ++j) {
            const auto ju = static_cast<std::size_t>(j);
            const Image& src = seq[ju];
            const std::uint8_t* zero = zero_px.data() + ju * bpp;
            // Cells i_first .. i_first + have - 1 exist in this image row.
            std::size_t have = 0;
            const std::uint8_t* src_px = nullptr;
            if (sy < static_cast<std::int64_t>(src.height()) &&
                a.i_first < static_cast<std::int64_t>(src.width())) {
                have =
                    std::min<std::size_t>(cells, src.width() - static_cast<std::size_t>(a.i_first));
                src_px = src.row(static_cast<std::size_t>(sy)) +
                         static_cast<std::size_t>(a.i_first) * src.format().bytes_per_pixel();
            }
            if (src.format() == format && have == cells) {
                in[ju] = src_px;  // already in the canvas's format
                continue;
            }
            if (converted.empty()) {
                converted.resize(static_cast<std::size_t>(nim) * cells * bpp);
            }
            std::uint8_t* part = converted.data() + ju * cells * bpp;
            if (have > 0) {
                convert_row(src_px, src.format(), part, format, have);
            }
            for (std::size_t c = have; c < cells; ++c) {
                std::memcpy(part + c * bpp, zero, bpp);
            }
            in[ju] = part;
        }
        lay(dst_row, in.data(), static_cast<std::size_t>(nim), bpp, cells, first_start, step, cpw,
            a.x0, a.x1);
    }
}

std::pair<std::int64_t, std::int64_t> laid_columns(std::size_t canvas_width,
                                                   std::size_t canvas_height,
                                                   const std::vector<Image>& seq, std::int64_t cpw,
                                                   std::int64_t hor_offset,
                                                   std::int64_t ver_offset) {
    const LaidArea a = laid_area(canvas_width, canvas_height, seq, cpw, hor_offset, ver_offset);
    if (a.empty()) {
        return {0, 0};
    }
    return {a.x0, a.x1};
}

std::pair<std::int64_t, std::int64_t> laid_rows(std::size_t canvas_width, std::size_t canvas_height,
                                                const std::vector<Image>& seq, std::int64_t cpw,
                                                std::int64_t hor_offset, std::int64_t ver_offset) {
    const LaidArea a = laid_area(canvas_width, canvas_height, seq, cpw, hor_offset, ver_offset);
    if (a.empty()) {
        return {0, 0};
    }
    return {a.y0, a.y1};
}

Image& interlace(Image& canvas, const std::vector<Image>& seq, std::int64_t cpw,
                 std::int64_t hor_offset, std::int64_t ver_offset, Progress& progress) {
    const LaidArea a = laid_area(canvas.width(), canvas.height(), seq, cpw, hor_offset, ver_offset);
    if (a.empty()) {
        return canvas;
    }
    const auto lay = [&](std::int64_t first, std::int64_t end) {
        interlace_rows(canvas.row(static_cast<std::size_t>(first)), canvas.row_bytes(), first, end,
                       canvas.width(), canvas.height(), canvas.format(), seq, cpw, hor_offset,
                       ver_offset);
    };
    // Bands of a few megabytes of canvas rows, laid on the engine's pool.
    const std::size_t row_bytes =
        static_cast<std::size_t>(a.x1 - a.x0) * canvas.format().bytes_per_pixel();
    const std::size_t band_rows = std::clamp<std::size_t>(
        (std::size_t{2} << 20) / std::max<std::size_t>(1, row_bytes), 1, 64);
    const auto rows = static_cast<std::size_t>(a.y1 - a.y0);
    ProgressCount laid(progress, rows);
    if (rows <= band_rows) {
        lay(a.y0, a.y1);
        laid.add(rows);
    } else {
        parallel_rows(rows, band_rows, [&](std::size_t first, std::size_t end) {
            lay(a.y0 + static_cast<std::int64_t>(first), a.y0 + static_cast<std::int64_t>(end));
            laid.add(end - first);
        });
    }
    return canvas;
}

}  // namespace trelmo
