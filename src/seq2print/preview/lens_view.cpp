// Simulated views through the lens sheet: the column under each lens, the view made of them,
// its display size, and the reduced copy of a print that quick views are taken from.
#include "seq2print/preview/lens_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "base/units.h"
#include "imaging/image_ops.h"
#include "imaging/orientation.h"

namespace trelmo {

namespace {

// The largest u below 1, so that the column stays inside its lens.
double clamp_u(double u) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // becomes 0.
    if (!(u >= 0.0)) {
        return 0.0;
    }
    // u = 1 would be the left edge of the next lens, so the nearest double below 1 stands in for
    // it.
    return std::min(u, std::nextafter(1.0, 0.0));
}

// The print column that holds a position: its floor, kept within the print. NaN and negative
// positions give column 0. The limit of 9e18 comes before the cast because converting a double
// that does not fit std::int64_t is undefined.
std::int64_t clamp_column(const PrintGeometry& g, double position) {
    const double col = std::floor(position);
    if (!(col >= 0.0)) {
        return 0;
    }
    return std::min(static_cast<std::int64_t>(std::min(col, 9e18)), g.print_width - 1);
}

// The left edge of cell i in print columns. Since each cell starts where the one before it ends, i
// = picture_cells gives the right edge of the picture.
double cell_edge(const PrintGeometry& g, std::int64_t i) {
    return print_position(g, static_cast<double>(g.picture_left + i * g.cs));
}

// One column per picture cell. Each position is worked out afresh from i, so rounding does not add
// up across the print. With picture_left 100, cs 20 and u 0.5, cell 3 is looked at in 100 + 3.5 *
// 20 = 170, which print_position then turns into a print column.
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

// One column per lens of a sheet whose pitch need not match the print's. The lenses are counted
// from an anchor edge, k = 0 being the lens just right of it and negative k those to its left. u
// must already be in [0, 1), as lens_columns makes it.
std::vector<std::int64_t> sheet_columns(const PrintGeometry& g, double u, double lens_lpic) {
    if (!std::isfinite(lens_lpic) || lens_lpic <= 0.0) {
        throw Error("The lens pitch " + format_number(lens_lpic) +
                    " is not a positive number of lenses per inch.");
    }
    // Lenses finer than the print's pixels (or than twice the print's own pitch, for prints
    // of very few pixels per cell) see no more of it, only more columns to compute.
    const double finest = std::max(g.hppi, 2.0 * g.print_lpic);
    if (lens_lpic > finest) {
        throw Error("A lens pitch of " + format_number(lens_lpic) +
                    " lenses per inch is finer than this print can show (at most " +
                    format_number(finest) + ").");
    }
    // At 720 ppi a sheet of 60 lenses per inch has lenses 12 columns wide. The width is usually
    // not whole, so it stays a double.
    const double lens = g.hppi / lens_lpic;  // print columns per lens
    const double from_left =
        static_cast<double>(g.centre - g.picture_left) / static_cast<double>(g.cs);
    // The cell edge nearest the centre line: with picture_left 100, cs 20 and centre 205,
    // from_left is 5.25 and the anchor is edge 5. The inner clamp bounds the value before it is
    // rounded to an integer; the outer one puts a centre line beside the picture on the picture's
    // outer edge.
    const std::int64_t i0 = std::clamp<std::int64_t>(
        round_to_int(std::clamp(from_left, -1.0, 1e15)), 0, g.picture_cells);
    const double anchor = cell_edge(g, i0);
    const double left = cell_edge(g, 0);
    const double right = cell_edge(g, g.picture_cells);
    // The lenses whose centres lie over the picture.
    auto k_lo = static_cast<std::int64_t>(std::ceil((left - anchor) / lens - 0.5));
    // Lens k has its centre at anchor + (k + 0.5) * lens, and both bounds solve this for k. With
    // left 0, right 100, anchor 50 and lens 12, k runs from ceil(-4.67) = -4 to floor(3.67) = 3:
    // eight lenses with centres from 8 to 92.
    auto k_hi = static_cast<std::int64_t>(std::floor((right - anchor) / lens - 0.5));
    // Lenses wide against the picture may have no centre over it. The one lens that covers the
    // picture's middle is taken then, so the view has at least one column.
    if (k_hi < k_lo) {
        k_lo = k_hi = static_cast<std::int64_t>(std::floor(((left + right) / 2.0 - anchor) / lens));
    }
    std::vector<std::int64_t> columns(static_cast<std::size_t>(k_hi - k_lo + 1));
    for (std::size_t n = 0; n < columns.size(); ++n) {
        const double k = static_cast<double>(k_lo + static_cast<std::int64_t>(n));
        // An outer lens can reach past the picture's edge by up to half its width, so it may show
        // the border beside the picture; clamp_column stops it at the print's edge.
        columns[n] = clamp_column(g, anchor + (k + u) * lens);
    }
    return columns;
}

// The views and the reduction address rows and columns by the geometry alone, so a print of
// another size must be refused before pixels are read.
void check_print(const Image& print, const PrintGeometry& g) {
    if (static_cast<std::int64_t>(print.width()) != g.print_width ||
        static_cast<std::int64_t>(print.height()) != g.print_height) {
        throw Error("The print is " + std::to_string(print.width()) + " x " +
                    std::to_string(print.height()) + " pixels; a print of this job with " +
                    std::to_string(g.nim) + " views is " + std::to_string(g.print_width) + " x " +
                    std::to_string(g.print_height) + ".");
    }
    // The picture may be lower than the print, with borders above and below, but its rows have to
    // lie within it.
    if (g.picture_top < 0 || g.picture_rows < 0 ||
        g.picture_top + g.picture_rows > g.print_height) {
        throw Error("The picture's rows lie outside the print.");
    }
}

}  // namespace

std::vector<std::int64_t> lens_columns(const PrintGeometry& g, double u,
                                       std::optional<double> lens_lpic) {
    // Clamped here once for both ways of placing the lenses. A pitch that is passed in goes
    // through sheet_columns even when it equals the print's own.
    u = clamp_u(u);
    return lens_lpic ? sheet_columns(g, u, *lens_lpic) : cell_columns(g, u);
}

double strip_centre_u(std::int64_t k, std::int64_t nim) {
    // With nim = 4 the eye meets the strips at u = 0.875, 0.625, 0.375 and 0.125 for k = 0 to 3:
    // from the right end of the cell to the left.
    return (static_cast<double>(nim - k) - 0.5) / static_cast<double>(nim);
}

double u_at_eye(double t) {
    return 1.0 - std::clamp(t, 0.0, 1.0);
}

// Gathers the given columns out of every picture row. The entries of `columns` must be valid
// columns of the print, as lens_columns returns them; the same column may occur more than once.
Image simulated_view(const Image& print, const PrintGeometry& g,
                     const std::vector<std::int64_t>& columns) {
    check_print(print, g);
    const PixelFormat format = print.format();
    Image view(columns.size(), static_cast<std::size_t>(g.picture_rows), format);
    const std::size_t bpp = format.bytes_per_pixel();
    // The byte offsets are the same for every row, so they are worked out once before the rows are
    // shared out.
    std::vector<std::size_t> offsets(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        offsets[i] = static_cast<std::size_t>(columns[i]) * bpp;
    }
    parallel_rows(view.height(), 64, [&](std::size_t first, std::size_t end) {
        for (std::size_t y = first; y < end; ++y) {
            const std::uint8_t* src = print.row(static_cast<std::size_t>(g.picture_top) + y);
            std::uint8_t* dst = view.row(y);
            // Pixels of three bytes, the format of the reduced copies, are copied byte by byte;
            // the other formats go through memcpy with a size known only at run time.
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

DisplaySize display_size(const PrintGeometry& g, std::size_t max_width, std::size_t max_height) {
    const double width_in = (cell_edge(g, g.picture_cells) - cell_edge(g, 0)) / g.hppi;
    // A picture without rows counts as one row, which keeps height_in above zero for the division
    // below.
    const double rows = static_cast<double>(std::max<std::int64_t>(1, g.picture_rows));
    const double height_in = rows / g.vppi;
    // The width that gives square pixels at full row count. A picture 4 inches wide with 3000 rows
    // at 600 ppi is 5 inches high, so w = 3000 * 4 / 5 = 2400.
    double w = std::max(1.0, rows * width_in / height_in);
    double h = rows;
    // One factor for both sides keeps the aspect, and the 1.0 keeps the view from being enlarged.
    // For 2400 x 3000 within 1200 x 1200, s is min(1, 0.5, 0.4) = 0.4, which gives 960 x 1200.
    const double s =
        std::min({1.0, static_cast<double>(max_width) / w, static_cast<double>(max_height) / h});
    w = std::max(1.0, std::round(w * s));
    h = std::max(1.0, std::round(h * s));
    return DisplaySize{static_cast<std::size_t>(w), static_cast<std::size_t>(h)};
}

namespace {

// The reduced copy's geometry and its empty image.
ReducedPrint reduced_frame(const PrintGeometry& g, std::size_t max_rows) {
    ReducedPrint r;
    r.geometry = reduced_geometry(g, max_rows);
    r.image = Image(static_cast<std::size_t>(g.print_width),
                    static_cast<std::size_t>(r.geometry.picture_rows), kReducedFormat);
    return r;
}

// Output row `out` of `out_rows` is the mean of input rows [first_row(out), first_row(out + 1)):
// every input row counts once.
std::size_t first_row(std::size_t out, std::size_t rows, std::size_t out_rows) {
    // Ten rows reduced to four start at 0, 2, 5 and 7 and end at 10, so the groups hold 2, 3, 2
    // and 3 rows. No group is empty as long as out_rows is not above rows, which reduced_geometry
    // sees to.
    return out * rows / out_rows;
}

}  // namespace

PrintGeometry reduced_geometry(const PrintGeometry& g, std::size_t max_rows) {
    const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(0, g.picture_rows));
    // Rows are only ever reduced, not added. A max_rows of 0 still leaves one row, while a picture
    // without rows stays empty.
    const std::size_t out_rows = rows == 0 ? 0 : std::max<std::size_t>(1, std::min(max_rows, rows));
    PrintGeometry r = g;
    r.picture_top = 0;
    r.picture_rows = static_cast<std::int64_t>(out_rows);
    // The borders above and below the picture are gone from the copy. The horizontal fields stay
    // as they were, because the copy keeps every print column.
    r.print_height = r.picture_rows;
    if (rows > 0) {
        // The density falls with the rows so that the height in inches stays the same: 3000 rows
        // at 600 ppi reduced to 1000 rows have 200 ppi, still 5 inches.
        r.vppi = g.vppi * static_cast<double>(out_rows) / static_cast<double>(rows);
    }
    return r;
}

RowAverager::RowAverager(std::size_t width, PixelFormat format)
    : width_(width),
      format_(format),
      sums_(width * 3),
      converted_(format == kReducedFormat ? 0 : width * 3) {}

// Rows already in kReducedFormat are summed straight from the caller's memory, which is why
// converted_ is empty for them. A 32-bit sum has room for 16,843,009 rows of samples of 255
// between two calls of take_mean.
void RowAverager::add(const std::uint8_t* row) {
    if (format_ != kReducedFormat) {
        convert_row(row, format_, converted_.data(), kReducedFormat, width_);
        row = converted_.data();
    }
    for (std::size_t s = 0; s < sums_.size(); ++s) {
        sums_[s] += row[s];
    }
    ++count_;
}

void RowAverager::take_mean(std::uint8_t* dst) {
    const std::uint32_t n = std::max<std::uint32_t>(1, count_);
    for (std::size_t s = 0; s < sums_.size(); ++s) {
        // Adding n / 2 rounds to the nearest value, halves up: a sum of 10 over 4 rows gives 12 /
        // 4 = 3. When no row was added, n is 1 and the output is all zeros.
        dst[s] = static_cast<std::uint8_t>((sums_[s] + n / 2) / n);
    }
    std::fill(sums_.begin(), sums_.end(), 0u);
    count_ = 0;
}

ReducedPrint reduce_print(const Image& print, const PrintGeometry& g, std::size_t max_rows) {
    check_print(print, g);
    ReducedPrint r = reduced_frame(g, max_rows);
    const auto rows = static_cast<std::size_t>(g.picture_rows);
    const std::size_t out_rows = r.image.height();
    parallel_rows(out_rows, 4, [&](std::size_t first, std::size_t end) {
        // The averager carries running sums, so each range of rows has its own; take_mean clears
        // it between output rows.
        RowAverager average(print.width(), print.format());
        for (std::size_t out = first; out < end; ++out) {
            const std::size_t y1 = first_row(out + 1, rows, out_rows);
            for (std::size_t y = first_row(out, rows, out_rows); y < y1; ++y) {
                average.add(print.row(static_cast<std::size_t>(g.picture_top) + y));
            }
            average.take_mean(r.image.row(out));
        }
    });
    return r;
}

// Only the image comes back; the geometry in `reduced` is dropped, so a caller that wants
// simulated_view_from_columns has to keep a copy of it.
Image columns_of(ReducedPrint reduced) {
    // Orientation 5 mirrors about the main diagonal: rows become columns.
    return apply_orientation(std::move(reduced.image), 5);
}

Image simulated_view_from_columns(const Image& by_column, const PrintGeometry& g,
                                  const std::vector<std::int64_t>& columns) {
    // The sides are compared crosswise because the copy lies on its side. The picture must also
    // fill the height from row 0, as in the geometry made by reduced_geometry.
    if (static_cast<std::int64_t>(by_column.height()) != g.print_width ||
        static_cast<std::int64_t>(by_column.width()) != g.print_height || g.picture_top != 0 ||
        g.picture_rows != g.print_height) {
        throw Error("The reduced copy of the print does not match its geometry.");
    }
    const PixelFormat format = by_column.format();
    const std::size_t bpp = format.bytes_per_pixel();
    Image view(columns.size(), by_column.width(), format);
    // Blocks of rows by blocks of lenses: each lens's run of rows is read contiguously and the
    // block's rows stay in the cache while they are written.
    constexpr std::size_t kRowBlock = 64;
    constexpr std::size_t kLensBlock = 32;
    parallel_rows(view.height(), kRowBlock, [&](std::size_t first, std::size_t end) {
        for (std::size_t k0 = 0; k0 < columns.size(); k0 += kLensBlock) {
            const std::size_t k1 = std::min(columns.size(), k0 + kLensBlock);
            for (std::size_t k = k0; k < k1; ++k) {
                // Row columns[k] of the copy is one print column from top to bottom, so moving one
                // pixel along it is moving one row down in the view. The start is moved on by
                // `first` to match the range's first output row.
                const std::uint8_t* src =
                    by_column.row(static_cast<std::size_t>(columns[k])) + first * bpp;
                for (std::size_t y = first; y < end; ++y, src += bpp) {
                    std::memcpy(view.row(y) + k * bpp, src, bpp);
                }
            }
        }
    });
    return view;
}

PrintReducer::PrintReducer(const PrintGeometry& g, PixelFormat format, std::size_t max_rows)
    : geometry_(g),
      reduced_(reduced_frame(g, max_rows)),
      average_(static_cast<std::size_t>(g.print_width), format) {}

// Rows must come once each and from top to bottom, since one averager serves all groups in turn.
void PrintReducer::add_row(std::size_t y, const std::uint8_t* row) {
    const auto top = static_cast<std::size_t>(geometry_.picture_top);
    const auto rows = static_cast<std::size_t>(geometry_.picture_rows);
    const std::size_t out_rows = reduced_.image.height();
    if (y < top || y >= top + rows || next_out_ >= out_rows) {
        return;
    }
    average_.add(row);
    // The row just added closes a group when the next group starts right after it. With ten rows
    // reduced to four, the means are written after picture rows 1, 4, 6 and 9.
    if (y - top + 1 == first_row(next_out_ + 1, rows, out_rows)) {
        average_.take_mean(reduced_.image.row(next_out_));
        ++next_out_;
    }
}

ReducedPrint PrintReducer::finish() {
    // next_out_ counts finished output rows. A picture without rows has none to wait for and
    // passes with an empty image.
    if (next_out_ != reduced_.image.height()) {
        throw Error("The print ended before the last row of its picture.");
    }
    // The copy is moved out, so the reducer is spent after this call.
    return std::move(reduced_);
}

TurnedPrintReducer::TurnedPrintReducer(const PrintGeometry& g, PixelFormat format,
                                       std::size_t max_rows, std::size_t stored_width,
                                       std::size_t stored_height, int orientation, std::size_t left,
                                       std::size_t top)
    : reduced_(reduced_frame(g, max_rows)),
      format_(format),
      stored_width_(stored_width),
      stored_height_(stored_height),
      orientation_(orientation),
      left_(left),
      top_(top),
      out_of_row_(static_cast<std::size_t>(g.print_height), -1),
      rows_in_(reduced_.image.height(), 0),
      sums_(reduced_.image.width() * reduced_.image.height() * 3, 0),
      converted_(stored_width * 3) {
    const auto picture_top = static_cast<std::size_t>(g.picture_top);
    const auto rows = static_cast<std::size_t>(g.picture_rows);
    const std::size_t out_rows = reduced_.image.height();
    // Tabulates the same grouping as reduce_print, for rows that do not arrive in print order.
    // With picture_top 5 and ten rows reduced to four, print rows 5 and 6 go to copy row 0, 7 to 9
    // to row 1, and so on; border rows keep -1.
    for (std::size_t out = 0; out < out_rows; ++out) {
        const std::size_t y1 = first_row(out + 1, rows, out_rows);
        for (std::size_t y = first_row(out, rows, out_rows); y < y1; ++y) {
            out_of_row_[picture_top + y] = static_cast<std::int64_t>(out);
            ++rows_in_[out];
        }
    }
}

// Spreads one stored row over the sums. Because the pixels are only added up, the order of the
// stored rows does not matter, but each must come exactly once. Samples are converted before they
// are summed, as in RowAverager.
void TurnedPrintReducer::add_row(std::size_t stored_y, const std::uint8_t* row) {
    convert_row(row, format_, converted_.data(), kReducedFormat, stored_width_);
    const std::size_t w = stored_width_;
    const std::size_t h = stored_height_;
    const std::size_t width = reduced_.image.width();
    // The upright pixel (x, y) that the stored pixel (sx, stored_y) shows moves by (dx, dy)
    // from (x0, y0) along the stored row.
    const auto sy = static_cast<std::int64_t>(stored_y);
    const auto wl = static_cast<std::int64_t>(w);
    const auto hl = static_cast<std::int64_t>(h);
    std::int64_t x0 = 0, dx = 1, y0 = sy, dy = 0;
    // In cases 2 to 4 a stored row stays a row; in 5 to 8 it becomes an upright column, so dx is 0
    // and y moves. With 6 x 4 stored pixels and orientation 6, stored row 0 has x0 = 3 and runs
    // from y = 0 to 5: the right column of the 4 x 6 upright image, top to bottom.
    switch (orientation_) {
        case 2:
            x0 = wl - 1, dx = -1;
            break;
        case 3:
            x0 = wl - 1, dx = -1, y0 = hl - 1 - sy;
            break;
        case 4:
            y0 = hl - 1 - sy;
            break;
        case 5:
            x0 = sy, dx = 0, y0 = 0, dy = 1;
            break;
        case 6:
            x0 = hl - 1 - sy, dx = 0, y0 = 0, dy = 1;
            break;
        case 7:
            x0 = hl - 1 - sy, dx = 0, y0 = wl - 1, dy = -1;
            break;
        case 8:
            x0 = sy, dx = 0, y0 = wl - 1, dy = -1;
            break;
        default:
            break;
    }
    const auto print_width = static_cast<std::int64_t>(width);
    const auto print_height = static_cast<std::int64_t>(out_of_row_.size());
    for (std::size_t sx = 0; sx < w; ++sx) {
        // In the print: the file's borders around it (press marks) are passed over.
        const auto i = static_cast<std::int64_t>(sx);
        // left_ and top_ are measured in the upright file, so they are taken off after the turn,
        // which gives coordinates in the print.
        const std::int64_t xp = x0 + dx * i - static_cast<std::int64_t>(left_);
        const std::int64_t yp = y0 + dy * i - static_cast<std::int64_t>(top_);
        if (xp < 0 || xp >= print_width || yp < 0 || yp >= print_height) {
            continue;
        }
        const auto x = static_cast<std::size_t>(xp);
        const std::int64_t out = out_of_row_[static_cast<std::size_t>(yp)];
        if (out < 0) {
            continue;
        }
        std::uint32_t* sum = sums_.data() + (static_cast<std::size_t>(out) * width + x) * 3;
        const std::uint8_t* px = converted_.data() + sx * 3;
        sum[0] += px[0];
        sum[1] += px[1];
        sum[2] += px[2];
    }
    ++rows_added_;
}

ReducedPrint TurnedPrintReducer::finish() {
    // Every stored row is counted, also one that shows only borders, so the caller must not leave
    // any out.
    if (rows_added_ != stored_height_) {
        throw Error("The print ended before the last row of its picture.");
    }
    const std::size_t width = reduced_.image.width();
    for (std::size_t out = 0; out < reduced_.image.height(); ++out) {
        const std::uint32_t n = std::max<std::uint32_t>(1, rows_in_[out]);
        std::uint8_t* dst = reduced_.image.row(out);
        const std::uint32_t* sum = sums_.data() + out * width * 3;
        for (std::size_t s = 0; s < width * 3; ++s) {
            // The same rounding as in RowAverager::take_mean, which the promise of equal bytes
            // rests on.
            dst[s] = static_cast<std::uint8_t>((sum[s] + n / 2) / n);
        }
    }
    return std::move(reduced_);
}

}  // namespace trelmo
