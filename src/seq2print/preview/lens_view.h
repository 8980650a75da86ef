// What the eye sees through the lens sheet: the simulated view at a position u in [0, 1)
// across the cell takes, under every lens, the print column at offset u of that lens and
// makes one output column per lens, as tall as the picture. With the print's own pitch the
// lenses are the picture's cells as the geometry places them. A sheet of another pitch is
// laid with one lens edge on the picture's cell edge nearest the calibration's centre line;
// from there u drifts from lens to lens and the view shows the bands of the mismatch.
//
// The eye moving from left to right meets the cell's strips from right to left: eye
// position t in [0, 1] sees u = 1 - t.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/image.h"
#include "seq2print/preview/print_geometry.h"

namespace trelmo {

// The print column under each lens at offset u (clamped to [0, 1)). Without `lens_lpic`
// the sheet has the print's own pitch; with it, lenses are hppi / lens_lpic columns wide.
// Throws Error for a lens pitch that is not positive and finite, or finer than both the
// print's pixels and half the print's own pitch.
std::vector<std::int64_t> lens_columns(const PrintGeometry& g, double u,
                                       std::optional<double> lens_lpic = std::nullopt);

// The offset u at the centre of the strip that the eye meets as the k-th (from 0) when
// moving left to right: the strip of sequence element nim - 1 - k.
double strip_centre_u(std::int64_t k, std::int64_t nim);

// u for an eye position t in [0, 1] from the left.
double u_at_eye(double t);

// The simulated view: one column per entry of `columns`, the picture's rows of `print`.
// Throws Error when `print` is not as large as `g` says.
Image simulated_view(const Image& print, const PrintGeometry& g,
                     const std::vector<std::int64_t>& columns);

struct DisplaySize {
    std::size_t width = 0;
    std::size_t height = 0;
};

// The size at which a view of the picture shows its true aspect (the picture's width and
// height in inches) with the picture's rows, reduced so that it is at most `max_width`
// columns wide and `max_height` rows high.
DisplaySize display_size(const PrintGeometry& g, std::size_t max_width, std::size_t max_height);

// A copy of the print reduced for quick views: every column kept (the cells need them), the
// picture's rows averaged down to at most `max_rows`, as 8-bit RGB. Its geometry has the
// picture from row 0 and the vertical density scaled with the rows.
struct ReducedPrint {
    Image image;
    PrintGeometry geometry;
};

inline const PixelFormat kReducedFormat{ColorType::RGB, 8};

// The geometry of such a copy of a print of geometry `g`: the picture's rows, at most
// `max_rows` (at least 1 when the picture has rows), from row 0, the vertical density scaled
// with them.
PrintGeometry reduced_geometry(const PrintGeometry& g, std::size_t max_rows);

ReducedPrint reduce_print(const Image& print, const PrintGeometry& g, std::size_t max_rows);

// The reduced copy turned on its side (row x holds print column x, top to bottom): the views'
// gathers then read contiguous runs instead of one pixel per cache line.
Image columns_of(ReducedPrint reduced);

// The simulated view from such a copy; the same image as simulated_view on the reduced copy.
Image simulated_view_from_columns(const Image& by_column, const PrintGeometry& g,
                                  const std::vector<std::int64_t>& columns);

// The mean of rows added one after another, as kReducedFormat (converted by the rules of
// paste).
class RowAverager {
  public:
    RowAverager(std::size_t width, PixelFormat format);
    void add(const std::uint8_t* row);
    // Writes the mean of the rows added since the last take_mean, and starts again.
    void take_mean(std::uint8_t* dst);

  private:
    std::size_t width_;
    PixelFormat format_;
    std::vector<std::uint32_t> sums_;
    std::vector<std::uint8_t> converted_;
    std::uint32_t count_ = 0;
};

// The same reduced copy made from the print's rows as they are read, top to bottom, so that a
// print never has to be held whole: rows outside the picture are passed over.
class PrintReducer {
  public:
    PrintReducer(const PrintGeometry& g, PixelFormat format, std::size_t max_rows);
    void add_row(std::size_t y, const std::uint8_t* row);
    // The reduced copy; Error when the picture's last row has not come.
    ReducedPrint finish();

  private:
    PrintGeometry geometry_;
    ReducedPrint reduced_;
    RowAverager average_;
    std::size_t next_out_ = 0;
};

// The same reduced copy made from the stored rows of a print stored turned (an Orientation
// tag of 2 to 8), as they are read: each stored pixel is added into the sums of the upright
// pixel it shows, so that neither the stored nor the upright print is held, only sums of the
// reduced copy's size. The copy is the bytes of reduce_print on the upright print.
class TurnedPrintReducer {
  public:
    // For a file stored as stored_width x stored_height pixels of `format`, turned by
    // `orientation`, that holds the print of geometry `g` from (left, top) once upright.
    TurnedPrintReducer(const PrintGeometry& g, PixelFormat format, std::size_t max_rows,
                       std::size_t stored_width, std::size_t stored_height, int orientation,
                       std::size_t left = 0, std::size_t top = 0);
    void add_row(std::size_t stored_y, const std::uint8_t* row);
    // The reduced copy; Error when the last stored row has not come.
    ReducedPrint finish();

  private:
    ReducedPrint reduced_;
    PixelFormat format_;
    std::size_t stored_width_;
    std::size_t stored_height_;
    int orientation_;
    std::size_t left_;
    std::size_t top_;
    std::vector<std::int64_t> out_of_row_;  // the copy's row of each upright row, or -1
    std::vector<std::uint32_t> rows_in_;    // the upright rows averaged into each copy row
    std::vector<std::uint32_t> sums_;       // the copy's samples summed
    std::vector<std::uint8_t> converted_;   // one stored row as kReducedFormat
    std::size_t rows_added_ = 0;
};

}  // namespace trelmo
