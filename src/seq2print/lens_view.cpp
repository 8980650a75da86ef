// Simulated views through the lens sheet: the column under each lens, the view made of them,
// its display size, and the reduced copy of a print that quick views are taken from.
#include "seq2print/lens_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "base/units.h"
#include "imaging/image_ops.h"

namespace trelmo {

namespace {

// The largest u below 1, so that the column stays inside its lens.
double clamp_u(double u) {
    // Written as a negated comparison so that NaN also ends up at 0.
    if (!(u >= 0.0)) {
        return 0.0;
    }
    return std::min(u, std::nextafter(1.0, 0.0));
}

std::int64_t clamp_column(const PrintGeometry& g, double position) {
    const double col = std::floor(position);
    // Negative positions and NaN both go to the first column.
    if (!(col >= 0.0)) {
        return 0;
    }
    // The cap at 9e18 comes before the cast because converting a double beyond the 64-bit range is
    // undefined. The second limit then holds the result to the last print column.
    return std::min(static_cast<std::int64_t>(std::min(col, 9e18)), g.print_width - 1);
}

// The left edge of cell `i` as an unrounded print position. Passing picture_cells gives the right
// edge of the picture, which the callers use to measure its width.
double cell_edge(const PrintGeometry& g, std::int64_t i) {
    return print_position(g, static_cast<double>(g.picture_left + i * g.cs));
}

// Takes one column per picture cell, at the fraction `u` of the cell, and so follows the pitch the
// print really has. With picture_left 20, cs 10 and u 0.25, cell 3 is sampled at 52.5 before
// print_position maps it to the print. A negative cell count gives an empty list.
std::vector<std::int64_t> cell_columns(const PrintGeometry& g, double u) {
    std::vector<std::int64_t> columns(
        static_cast<std::size_t>(std::max<std::int64_t>(0, g.picture_cells)));
    const auto cs = static_cast<double>(g.cs);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double x = static_cast<double>(g.picture_left) + (static_cast<double>(i) + u) * cs;
        columns[i] = clamp_column(g, print_position(g, x));
    }
    return columns;
}

// Lays a sheet of the given pitch over the print, with a lens edge on the cell edge nearest the
// centre, and takes one column per lens. A pitch that differs from the print's therefore drifts
// away from the cells towards both sides.
std::vector<std::int64_t> sheet_columns(const PrintGeometry& g, double u, double lens_lpic) {
    if (!std::isfinite(lens_lpic) || lens_lpic <= 0.0) {
        throw Error("The lens pitch " + format_number(lens_lpic) +
                    " is not a positive number of lenses per inch.");
    }
    // Past this test a lens is at least one print column wide.
    if (lens_lpic > g.hppi) {
        throw Error("A lens pitch of " + format_number(lens_lpic) +
                    " lenses per inch is finer than the print's " + format_number(g.hppi) +
                    " pixels per inch.");
    }
    const double lens = g.hppi / lens_lpic;  // print columns per lens
    const double from_left =
        static_cast<double>(g.centre - g.picture_left) / static_cast<double>(g.cs);
    // The inner clamp keeps the value within what can be rounded to an integer; the outer one
    // keeps the anchor on an edge of the picture. With centre 104, picture_left 20 and cs 10, 8.4
    // gives edge 8.
    const std::int64_t i0 = std::clamp<std::int64_t>(
        round_to_int(std::clamp(from_left, -1.0, 1e15)), 0, g.picture_cells);
    const double anchor = cell_edge(g, i0);
    const double left = cell_edge(g, 0);
    const double right = cell_edge(g, g.picture_cells);
    // The lenses whose centres lie over the picture.
    auto k_lo = static_cast<std::int64_t>(std::ceil((left - anchor) / lens - 0.5));
    // Lens k starts at anchor + k * lens, so its centre lies half a lens further, hence the 0.5.
    // With edges 0 and 100, anchor 50 and lens 12, k runs from -4 to 3, with centres from 8 to 92.
    auto k_hi = static_cast<std::int64_t>(std::floor((right - anchor) / lens - 0.5));
    // A picture narrower than a lens may contain no lens centre. The lens over its middle is used
    // then, so the list has at least one column.
    if (k_hi < k_lo) {
        k_lo = k_hi = static_cast<std::int64_t>(std::floor(((left + right) / 2.0 - anchor) / lens));
    }
    std::vector<std::int64_t> columns(static_cast<std::size_t>(k_hi - k_lo + 1));
    for (std::size_t n = 0; n < columns.size(); ++n) {
        const double k = static_cast<double>(k_lo + static_cast<std::int64_t>(n));
        // An outer lens can overhang the picture by up to half its width. The clamp holds the
        // column inside the print, not inside the picture, so such a lens may show what lies
        // beside it.
        columns[n] = clamp_column(g, anchor + (k + u) * lens);
    }
    return columns;
}

// Both users of this check read rows through raw pointers, so the size and the row range must
// match the geometry before they start.
void check_print(const Image& print, const PrintGeometry& g) {
    if (static_cast<std::int64_t>(print.width()) != g.print_width ||
        static_cast<std::int64_t>(print.height()) != g.print_height) {
        throw Error("The print is " + std::to_string(print.width()) + " x " +
                    std::to_string(print.height()) + " pixels; a print of this job with " +
                    std::to_string(g.nim) + " views is " + std::to_string(g.print_width) + " x " +
                    std::to_string(g.print_height) + ".");
    }
    if (g.picture_top < 0 || g.picture_rows < 0 ||
        g.picture_top + g.picture_rows > g.print_height) {
        throw Error("The picture's rows lie outside the print.");
    }
}

}  // namespace

// Without a pitch the lenses match the printed cells exactly; with one they follow the sheet.
// Either way `u` is first brought into [0, 1), so 1.0 does not slip into the next lens.
std::vector<std::int64_t> lens_columns(const PrintGeometry& g, double u,
                                       std::optional<double> lens_lpic) {
    u = clamp_u(u);
    return lens_lpic ? sheet_columns(g, u, *lens_lpic) : cell_columns(g, u);
}

// Strips are counted from the right side of the cell: with nim 4, k = 0 gives 0.875 and k = 3
// gives 0.125. For k from 0 to nim - 1 the result lies strictly between 0 and 1.
double strip_centre_u(std::int64_t k, std::int64_t nim) {
    return (static_cast<double>(nim - k) - 0.5) / static_cast<double>(nim);
}

double u_at_eye(double t) {
    return 1.0 - std::clamp(t, 0.0, 1.0);
}

// Builds a view one pixel wide per entry of `columns` and as high as the picture, without the
// margins. The columns are not checked against the print, so they must come from lens_columns with
// the same geometry.
Image simulated_view(const Image& print, const PrintGeometry& g,
                     const std::vector<std::int64_t>& columns) {
    check_print(print, g);
    const PixelFormat format = print.format();
    Image view(columns.size(), static_cast<std::size_t>(g.picture_rows), format);
    const std::size_t bpp = format.bytes_per_pixel();
    // Byte offsets are worked out once, since every row reads the same columns.
    std::vector<std::size_t> offsets(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        offsets[i] = static_cast<std::size_t>(columns[i]) * bpp;
    }
    parallel_rows(view.height(), 64, [&](std::size_t first, std::size_t end) {
        for (std::size_t y = first; y < end; ++y) {
            const std::uint8_t* src = print.row(static_cast<std::size_t>(g.picture_top) + y);
            std::uint8_t* dst = view.row(y);
            if (bpp == 3) {
                for (const std::size_t off : offsets) {
                    dst[0] = src[off];
                    dst[1] = src[off + 1];
                    dst[2] = src[off + 2];
                    dst += 3;
                }
            } else {
                for (const std::size_t off : offsets) {
                    std::memcpy(dst, src + off, bpp);
                    dst += bpp;
                }
            }
        }
    });
    return view;
}

// Keeps one display row per picture row and derives the width from the physical proportions, so
// unequal densities do not distort the view. A picture 3 inches wide with 600 rows at 300 per inch
// becomes 900 x 600, and limits of 450 x 400 scale it by 0.5 to 450 x 300.
DisplaySize display_size(const PrintGeometry& g, std::size_t max_width, std::size_t max_height) {
    const double width_in = (cell_edge(g, g.picture_cells) - cell_edge(g, 0)) / g.hppi;
    const double rows = static_cast<double>(std::max<std::int64_t>(1, g.picture_rows));
    const double height_in = rows / g.vppi;
    double w = std::max(1.0, rows * width_in / height_in);
    double h = rows;
    // The 1.0 in the list prevents enlargement.
    const double s =
        std::min({1.0, static_cast<double>(max_width) / w, static_cast<double>(max_height) / h});
    w = std::max(1.0, std::round(w * s));
    h = std::max(1.0, std::round(h * s));
    return DisplaySize{static_cast<std::size_t>(w), static_cast<std::size_t>(h)};
}

// Only the rows are reduced; the columns keep their full resolution because each lens view picks
// single columns. The returned geometry describes the reduced image, so both can go straight to
// simulated_view.
ReducedPrint reduce_print(const Image& print, const PrintGeometry& g, std::size_t max_rows) {
    check_print(print, g);
    const auto rows = static_cast<std::size_t>(g.picture_rows);
    const std::size_t out_rows = std::max<std::size_t>(1, std::min(max_rows, rows));
    const PixelFormat rgb{ColorType::RGB, 8};
    ReducedPrint r;
    r.geometry = g;
    r.geometry.picture_top = 0;
    r.geometry.picture_rows = rows == 0 ? 0 : static_cast<std::int64_t>(out_rows);
    r.geometry.print_height = r.geometry.picture_rows;
    if (rows > 0) {
        // Scaling the density with the rows keeps the physical height: 2400 rows at 600 per inch
        // and 800 rows at 200 are both 4 inches.
        r.geometry.vppi = g.vppi * static_cast<double>(out_rows) / static_cast<double>(rows);
    }
    r.image = Image(print.width(), static_cast<std::size_t>(r.geometry.print_height), rgb);
    // out_rows is at least 1 even here, so going on would divide by an empty group.
    if (rows == 0) {
        return r;
    }
    const std::size_t width = print.width();
    const std::size_t samples = width * 3;
    const bool direct = print.format() == rgb;
    parallel_rows(out_rows, 4, [&](std::size_t first, std::size_t end) {
        // Both buffers belong to one call of the lambda, so bands running in parallel do not share
        // them.
        std::vector<std::uint32_t> sums(samples);
        std::vector<std::uint8_t> converted(direct ? 0 : samples);
        for (std::size_t out = first; out < end; ++out) {
            // Output row `out` is the mean of input rows [y0, y1): every input row counts once.
            const std::size_t y0 = out * rows / out_rows;
            // Each group ends where the next begins: 10 rows into 4 gives the bounds 0, 2, 5, 7,
            // 10. As out_rows does not exceed rows, no group is empty and `n` below is not zero.
            const std::size_t y1 = (out + 1) * rows / out_rows;
            std::fill(sums.begin(), sums.end(), 0u);
            for (std::size_t y = y0; y < y1; ++y) {
                const std::uint8_t* src = print.row(static_cast<std::size_t>(g.picture_top) + y);
                if (!direct) {
                    convert_row(src, print.format(), converted.data(), rgb, width);
                    src = converted.data();
                }
                for (std::size_t s = 0; s < samples; ++s) {
                    sums[s] += src[s];
                }
            }
            const auto n = static_cast<std::uint32_t>(y1 - y0);
            std::uint8_t* dst = r.image.row(out);
            for (std::size_t s = 0; s < samples; ++s) {
                // Adding n / 2 rounds to nearest: samples 10 and 11 give (21 + 1) / 2 = 11, where
                // plain division would darken them to 10.
                dst[s] = static_cast<std::uint8_t>((sums[s] + n / 2) / n);
            }
        }
    });
    return r;
}

}  // namespace trelmo
