// The press run: the sheet planned from the sequence's probe before the run, the aspect rule
// and the slug line checked, then the bleed job streamed with the sheet's borders.
#include "seq2print/press/press_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/error.h"
#include "base/number_text.h"
#include "imaging/codecs/codec.h"
#include "seq2print/press/bleed_job.h"
#include "seq2print/press/slug_line.h"
#include "seq2print/run/print_bands.h"
#include "seq2print/sequence/sequence_probe.h"

namespace trelmo {

namespace {

constexpr double kMmPerInch = 25.4;

// A prompt that answers nothing: a question or a box while planning leaves the run to meet it
// in its place.
class SilentPrompt final : public Prompt {
  public:
    bool ask_yes_no(const std::string&, const std::string&) override {
        asked = true;
        return false;
    }
    void show_error(const std::string&, const std::string&) override { asked = true; }
    // Stays set once a box came up. Both overrides set it, so sheet_of can drop a sheet that rests
    // on the "no" answered here rather than on the user's own answer.
    bool asked = false;
};

// The request is kept beside the sheet because stream_press_job makes the sheet again from it when
// the print's format is not the one planned for.
struct Plan {
    PressRequest request;
    PressSheet sheet;
};

// Makes the sheet without showing a box. The result is nothing when press_sheet asked something,
// even if it went on to return a sheet, and when EndRequest ended it. Other exceptions, such as
// the Error for a slug line that is too long, go on to the caller.
std::optional<PressSheet> sheet_of(const PressRequest& r) {
    SilentPrompt silent;
    try {
        PressSheet s = press_sheet(r, silent);
        if (!silent.asked) {
            return s;
        }
    } catch (const EndRequest&) {
        // The sequence is too long for the density: the run shows why.
    }
    return std::nullopt;
}

// Probes the sequence, makes the sheet once without the slug line, and once more with it when one
// is asked for. The result is nothing when the folder cannot be probed, holds no view or gives no
// sheet.
std::optional<Plan> plan(const EngineJob& job, const PressOptions& options,
                         const std::string& job_name, const std::string& seqpath) {
    const EngineJob bj = bleed_job(job, options.bleed_mm);
    std::optional<SequenceProbe> probe;
    try {
        // Probed with the bleed job's frame, not the trim's, so the picture size that comes back
        // is that of the picture fitted into the bleed box.
        probe = probe_sequence(seqpath, bj.imformat, bj.fw, bj.fh, bj.lpic, bj.vppi);
    } catch (const Error&) {
        // The run reads the folder again and says what is wrong with it.
    }
    if (!probe || probe->count < 1) {
        return std::nullopt;
    }
    Plan p;
    // The request takes `job` and not `bj`: press_sheet applies the bleed itself, and would
    // otherwise add it twice. RGB with 8 bits is an assumption until the print's file is opened.
    p.request = PressRequest{job,
                             options,
                             probe->count,
                             PixelFormat{ColorType::RGB, 8},
                             probe->picture.width,
                             probe->picture.height,
                             ""};
    // The slug line states the realised pitch, which only a finished sheet gives. The first sheet
    // is therefore made without it; the pitch comes from the canvas and its calibration, so adding
    // the slug line does not change it.
    p.request.options.slug = false;
    std::optional<PressSheet> s = sheet_of(p.request);
    if (!s) {
        return std::nullopt;
    }
    if (options.slug) {
        p.request.options.slug = true;
        p.request.slug_text = slug_text(
            SlugFacts{job_name, job, options, s->realised_lpic, probe->count, print_date()});
        s = sheet_of(p.request);
        if (!s) {
            return std::nullopt;
        }
    }
    p.sheet = std::move(*s);
    return p;
}

// `ppi` must be the density of the direction measured: hppi for widths, vppi for heights. For
// example, 150 px at 300 ppi give "12.70".
std::string mm_text(std::int64_t px, double ppi) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(px) / ppi * kMmPerInch);
    return buf;
}

// How far the picture falls short of `box` on each side, in pixels (0 where it covers it).
struct Shortfall {
    std::int64_t top = 0, bottom = 0, left = 0, right = 0;
    bool none() const { return top == 0 && bottom == 0 && left == 0 && right == 0; }
};

Shortfall shortfall(const PixelBox& picture, const PixelBox& box) {
    return Shortfall{std::max<std::int64_t>(0, picture.top - box.top),
                     std::max<std::int64_t>(0, box.bottom - picture.bottom),
                     std::max<std::int64_t>(0, picture.left - box.left),
                     std::max<std::int64_t>(0, box.right - picture.right)};
}

// Lists only the sides with a gap, as in "1.02 mm at its top, 1.02 mm at its bottom" for 12 px
// each at 300 ppi. The text is empty when there is none.
std::string sides_text(const Shortfall& s, const PressLayout& l) {
    std::string t;
    const auto add = [&](std::int64_t px, double ppi, const char* side) {
        if (px > 0) {
            t += (t.empty() ? "" : ", ") + mm_text(px, ppi) + " mm at its " + side;
        }
    };
    add(s.top, l.vppi, "top");
    add(s.bottom, l.vppi, "bottom");
    add(s.left, l.hppi, "left");
    add(s.right, l.hppi, "right");
    return t;
}

// The least bleed whose fit covers the trim, from the picture's aspect in mm.
double least_bleed_mm(const PressLayout& l, const Shortfall& s) {
    // Both sides are turned into mm before the division, because the two densities may differ and
    // the ratio of pixels would then not be the picture's aspect.
    const double w = static_cast<double>(l.picture.width()) / l.hppi * kMmPerInch;
    const double h = static_cast<double>(l.picture.height()) / l.vppi * kMmPerInch;
    const double aspect = w / h;
    const double fw = l.trim_width_mm;
    const double fh = l.trim_height_mm;
    // A gap at the top or bottom means the picture fills the width, so with a bleed b its height
    // is (fw + 2b) / aspect, which must reach fh; the other case is the same with the sides
    // exchanged. A trim of 100 x 70.5 mm and an aspect of 1.5 give (105.75 - 100) / 2 = 2.875,
    // which the return below turns into 2.9 + 0.1 = 3.0 mm.
    const double b = s.top + s.bottom > 0 ? (aspect * fh - fw) / 2.0 : (fw / aspect - fh) / 2.0;
    // Up to the next tenth, and one more for the rounding to pixels.
    return std::ceil(b * 10.0) / 10.0 + 0.1;
}

// The box stays in the print's pixels with rows counted downwards; nothing is converted to points
// or flipped here.
PdfBox pdf_box(const PixelBox& b) {
    return PdfBox{static_cast<double>(b.left), static_cast<double>(b.top),
                  static_cast<double>(b.right), static_cast<double>(b.bottom)};
}

// The right and bottom figures are the first column and row beyond the box, so "x 0..300" is 300
// pixels wide.
std::string box_text(const PixelBox& b, const PressLayout& l) {
    return "x " + std::to_string(b.left) + ".." + std::to_string(b.right) + ", y " +
           std::to_string(b.top) + ".." + std::to_string(b.bottom) + " px (" +
           mm_text(b.width(), l.hppi) + " x " + mm_text(b.height(), l.vppi) + " mm)";
}

}  // namespace

std::vector<std::string> press_lines(const PressLayout& l, const std::string& note) {
    std::vector<std::string> lines;
    lines.push_back("print: " + std::to_string(l.width) + " x " + std::to_string(l.height) +
                    " px, " + mm_text(l.width, l.hppi) + " x " + mm_text(l.height, l.vppi) +
                    " mm at " + format_number(l.hppi) + " x " + format_number(l.vppi) + " ppi");
    lines.push_back("trim: " + format_number(l.trim_width_mm) + " x " +
                    format_number(l.trim_height_mm) + " mm asked, " + box_text(l.trim, l) +
                    " realised");
    lines.push_back("bleed box: " + format_number(l.bleed_mm) + " mm asked, " +
                    box_text(l.bleed, l));
    if (!l.ungrown()) {
        lines.push_back("marks-free print: at x " + std::to_string(l.canvas.left) + ", y " +
                        std::to_string(l.canvas.top) + " (" + std::to_string(l.canvas.width()) +
                        " x " + std::to_string(l.canvas.height()) + " px)");
    }
    lines.push_back("picture: " + note);
    return lines;
}

// The trim is tested first: it lies within the bleed box, so a gap inside the trim is also one in
// the bleed, and the graver case has to be the one named.
std::string picture_note(const PressLayout& l) {
    const Shortfall in_trim = shortfall(l.picture, l.trim);
    if (!in_trim.none()) {
        return "the picture leaves background inside the trim: " + sides_text(in_trim, l);
    }
    const Shortfall in_bleed = shortfall(l.picture, l.bleed);
    if (in_bleed.none()) {
        return "the picture fills the bleed box";
    }
    return "the picture covers the trim; background stays in the bleed: " + sides_text(in_bleed, l);
}

void check_picture_covers_trim(const PressLayout& l) {
    const Shortfall s = shortfall(l.picture, l.trim);
    // Without a bleed, background inside the trim is accepted, and picture_note is what tells of
    // it.
    if (l.bleed_mm == 0.0 || s.none()) {
        return;
    }
    const double least = least_bleed_mm(l, s);
    char figures[160];
    std::snprintf(figures, sizeof figures, " (the picture is %.2f x %.2f mm, the trim %s x %s mm)",
                  static_cast<double>(l.picture.width()) / l.hppi * kMmPerInch,
                  static_cast<double>(l.picture.height()) / l.vppi * kMmPerInch,
                  format_number(l.trim_width_mm).c_str(), format_number(l.trim_height_mm).c_str());
    std::string message =
        "With a bleed of " + format_number(l.bleed_mm) +
        " mm the views' aspect leaves background inside the trim: " + sides_text(s, l) + figures +
        ". ";
    // `least` is a sum of tenths in binary, so it is printed with one decimal to keep stray digits
    // out of the message.
    char least_text[32];
    std::snprintf(least_text, sizeof least_text, "%.1f", least);
    // A bleed above the limit would itself be refused, so it is not given as advice.
    if (least <= kMaxBleedMm) {
        message += "A bleed of at least " + std::string(least_text) +
                   " mm, or views of the trim's aspect, keep it outside the trim.";
    } else {
        message += "Views of the trim's aspect keep it outside the trim (a bleed would need " +
                   std::string(least_text) + " mm, more than the 20 mm allowed).";
    }
    throw Error(message);
}

// Does not test whether the picture covers the trim; a caller that needs this calls
// check_picture_covers_trim on the layout.
std::optional<PressSheet> plan_press_sheet(const EngineJob& job, const PressOptions& options,
                                           const std::string& job_name,
                                           const std::string& seqpath) {
    std::optional<Plan> p = plan(job, options, job_name, seqpath);
    if (!p) {
        return std::nullopt;
    }
    return std::move(p->sheet);
}

double press_memory_estimate_bytes(const EngineJob& job, const PressOptions& options,
                                   const std::string& job_name, const std::string& seqpath,
                                   bool with_canvas) {
    const EngineJob bj = bleed_job(job, options.bleed_mm);
    double bytes = streamed_memory_estimate_bytes(bj, seqpath, with_canvas);
    // A bleed alone adds no borders and no sprites, so the streamed estimate of the bleed job is
    // already the whole figure.
    if (!options.marks && !options.slug) {
        return bytes;
    }
    std::optional<PressSheet> s;
    try {
        s = plan_press_sheet(job, options, job_name, seqpath);
    } catch (const Error&) {
        // The run says why it cannot be made.
    }
    if (!s) {
        return bytes;
    }
    const PressLayout& l = s->layout;
    // The bands in flight grow by the borders beside the canvas (bands of about 4 MiB).
    const double wider =
        static_cast<double>(l.width - l.canvas.width()) / static_cast<double>(l.canvas.width());
    // Borders of 100 px on each side of a canvas 2000 px wide make `wider` 0.1, which adds about
    // 0.4 MiB for each band in flight.
    bytes +=
        wider * static_cast<double>(std::size_t{4} << 20) * static_cast<double>(bands_in_flight());
    bytes += 2.0 * 3.0 * static_cast<double>(l.width);  // the border rows
    // A sprite that is full everywhere has empty `ink` and adds nothing.
    for (const MarkSprite& m : s->sprites) {
        bytes += static_cast<double>(m.ink.size());
    }
    return bytes;
}

// Plans the sheet, checks it, then hands stream_job the bleed job with the sheet's borders as its
// frame and a wrapped opener. The wrapper runs when the print's file is about to be opened, the
// point where the real format and size are known and can be held against the plan.
PressJob stream_press_job(const EngineJob& job, const PressOptions& options,
                          const std::string& job_name, const std::string& seqpath, Prompt& prompt,
                          const JobRunHooks& hooks, StreamedOutput files) {
    PressJob result;
    if (!options.any()) {
        result.run = stream_job(job, seqpath, prompt, hooks, files);
        return result;
    }
    const EngineJob bj = bleed_job(job, options.bleed_mm);
    std::optional<Plan> p = plan(job, options, job_name, seqpath);
    if (!p) {
        // No sequence, or no canvas: the run stops and says why; should it get as far as
        // the print's file, it stops there, before anything is written.
        files.open_print = [](std::size_t, std::size_t, PixelFormat,
                              const WriteOptions&) -> std::unique_ptr<ImageWriter> {
            throw Error("The print's press layout could not be made.");
        };
        result.run = stream_job(bj, seqpath, prompt, hooks, files);
        // Reached only if stream_job returned without throwing; the caller must not get a result
        // without a layout when press options were asked for.
        throw Error("The print's press layout could not be made.");
    }
    check_picture_covers_trim(p->sheet.layout);

    // These refer into `p` and are not copies: the opener replaces the sheet through them while
    // the frame's paint function reads it. `p` must therefore live until stream_job has returned.
    PressSheet& sheet = p->sheet;
    PressRequest& request = p->request;
    if (options.marks || options.slug) {
        files.frame = press_frame(sheet);
    }
    // Taken out before `files.open_print` is replaced, so the wrapper calls the caller's opener
    // and not itself. It may be empty.
    PrintWriterOpener inner = files.open_print;
    const std::string path = files.print;
    files.open_print = [&sheet, &request, inner, path](std::size_t width, std::size_t height,
                                                       PixelFormat format,
                                                       const WriteOptions& write) {
        // The sheet was planned for 8-bit RGB; any other format needs its own patches and mark
        // colours. The border sizes in `files.frame` stay those of the first sheet, which holds
        // because they do not depend on the print's colours.
        if (format != sheet.format) {
            request.format = format;
            std::optional<PressSheet> s = sheet_of(request);
            if (!s) {
                throw Error("The print's press layout could not be made.");
            }
            // Assigned into the same object, so the frame's paint function, which holds a
            // reference to it, draws the new sprites.
            sheet = std::move(*s);
        }
        // The width and height include the borders. A mismatch stops the run before the file is
        // opened, since the marks and the PDF boxes would land in the wrong places.
        if (static_cast<std::int64_t>(width) != sheet.layout.width ||
            static_cast<std::int64_t>(height) != sheet.layout.height) {
            throw Error("The print's size differs from its press layout.");
        }
        // A PDF/X print's TrimBox and BleedBox.
        WriteOptions with_boxes = write;
        // Boxes already set in the write options take precedence over the layout's.
        if (!with_boxes.pdf.trim) {
            with_boxes.pdf.trim = pdf_box(sheet.layout.trim);
        }
        if (!with_boxes.pdf.bleed) {
            with_boxes.pdf.bleed = pdf_box(sheet.layout.bleed);
        }
        return inner ? inner(width, height, format, with_boxes)
                     : open_image_writer(path, width, height, format, with_boxes);
    };
    result.run = stream_job(bj, seqpath, prompt, hooks, files);
    // Read after the run, so that it is the sheet made for the print's real format if the opener
    // had to replace the first one.
    result.layout = sheet.layout;
    result.picture_note = picture_note(sheet.layout);
    return result;
}

}  // namespace trelmo
