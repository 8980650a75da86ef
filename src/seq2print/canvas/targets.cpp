// The hairline sequence and the alignment target.
#include "seq2print/canvas/targets.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/checked_math.h"
#include "base/error.h"
#include "base/fraction.h"
#include "base/number_text.h"
#include "base/units.h"
#include "imaging/image_ops.h"
#include "seq2print/calibration/calibrate.h"
#include "seq2print/canvas/strip_interlace.h"

namespace trelmo {

namespace {

// Builds the alignment target in two stages. One stage draws a black bar on a widened white image
// for each step, at whole columns, and shrinks it so that the bar can land between pixels. The
// other interlaces those images into a single row, calibrates that row to the canvas's cell size,
// repeats it over the full height and pastes the centre marks last, since they are what makes rows
// differ.
std::size_t target_columns(double v) {
    const std::int64_t n = trunc_to_int(v);
    if (n < 0) {
        throw Error("An alignment target cannot be " + format_number(v) + " columns wide.");
    }
    return static_cast<std::size_t>(n);
}

}  // namespace

std::vector<Image> target_seq(std::int64_t nsteps, double a, double d, std::int64_t height,
                              PixelFormat mode) {
    if (nsteps < 0 || height < 0) {
        throw Error("An alignment target needs a non-negative number of steps and rows.");
    }
    // Scaling by the denominator turns each step of d into a whole number of columns. With a = 1,
    // d = 1.5 and nsteps = 3, the fraction is 3/2: the bar is 2 columns wide, the drawn width 8
    // and the final width 4.
    const Fraction f = closest_fraction(d, 10);
    const std::int64_t fac = f.denominator;
    const std::int64_t scaled_d = f.numerator;
    const double width = a + static_cast<double>(nsteps - 1) * d;
    const auto h = static_cast<std::size_t>(height);

    const Image bar(target_columns(static_cast<double>(fac) * a), h, mode, black(mode));
    const std::size_t drawn_width = target_columns(static_cast<double>(fac) * width);
    const std::size_t final_width = target_columns(width);

    std::vector<Image> seq;
    seq.reserve(static_cast<std::size_t>(nsteps));
    for (std::int64_t i = 0; i < nsteps; ++i) {
        Image step(drawn_width, h, mode, white(mode));
        // In that example the bars start at columns 0, 3 and 6, and the last one ends flush with
        // the drawn width.
        paste(step, bar, checked_mul(i, scaled_d, "hairline position"), 0);
        seq.push_back(resize_bicubic(step, final_width, h));
    }
    return seq;
}

Image target(const TargetCanvas& inter, std::int64_t nsteps, double a, double d) {
    const std::size_t height = inter.height;
    // Every row of the hairline images, of the pattern and of its calibration is the same
    // (the filter works on rows alone): build one row and copy it down.
    const std::vector<Image> seq = target_seq(nsteps, a, d, height > 0 ? 1 : 0, inter.mode);
    if (seq.empty()) {
        return Image(0, height, inter.mode);
    }
    const std::int64_t pat_cs =
        checked_mul(inter.cpw, static_cast<std::int64_t>(seq.size()), "target cell size");
    // Each column of the hairline images becomes one cell holding one strip per step.
    const auto pat_ncells = static_cast<std::int64_t>(seq[0].width());
    Image interpat(static_cast<std::size_t>(checked_mul(pat_cs, pat_ncells, "target width")),
                   seq[0].height(), inter.mode, white(inter.mode));
    interlace(interpat, seq, inter.cpw, 0, 0);
    const Calibrated row = calim_centered(interpat, static_cast<double>(pat_cs), inter.cs);

    const std::size_t tw_px = row.image.width();
    Image t(tw_px, height, inter.mode);
    // A height of 0 skips the loop, so the absent row 0 is never read.
    for (std::size_t y = 0; y < height; ++y) {
        std::memcpy(t.row(y), row.image.row(0), t.row_bytes());
    }

    const auto tw = static_cast<std::int64_t>(tw_px);
    std::int64_t cmw = trunc_to_int(inter.cs);
    // An even remainder lets the mark centre exactly: tw = 25 and cmw = 6 leave 19, so cmw becomes
    // 7 and x is 9. Comparing with 0 also catches the remainder of -1 when the mark is wider than
    // the target.
    if ((tw - cmw) % 2 != 0) {
        cmw += 1;
    }
    const std::int64_t cmh = trunc_to_int(static_cast<double>(inter.marginvp) / 3.0);
    // A margin under 3 rows truncates to a mark height of 0, and no marks are drawn.
    if (cmw > 0 && cmh > 0) {
        const Image mark(static_cast<std::size_t>(cmw), static_cast<std::size_t>(cmh), inter.mode,
                         black(inter.mode));
        const std::int64_t x = (tw - cmw) / 2;
        paste(t, mark, x, 0);
        paste(t, mark, x, static_cast<std::int64_t>(height) - cmh);
    }
    return t;
}

}  // namespace trelmo
