// Numbering, counting, fitting and reading of a sequence folder.
#include "seq2print/readim.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "base/units.h"
#include "imaging/image_ops.h"

namespace trelmo {

namespace {

// Turns a folder of numbered image files into images of one size, matched in colour to the first
// one read. readim drives the steps in a fixed order: numbering_width finds how the file names are
// padded, count_sequence builds its paths from that result, fit_picture derives the common size
// from file 1, and sequence_order sets the order of reading. A path that cannot be examined counts
// as no file, so a filesystem error ends the count instead of throwing.
bool is_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void check_direction(const std::string& dir) {
    if (dir != "LR" && dir != "RL") {
        throw Error("Unknown sequence direction " + quoted_for_message(dir) +
                    ": use \"LR\" (left to right) or \"RL\" (right to left).");
    }
}

// Leaves by EndRequest once the box is closed, so readim can use *nod after its test.
[[noreturn]] void no_images(Prompt& prompt) {
    prompt.show_error("Error", kNoSequenceImagesMessage);
    throw EndRequest(kNoSequenceImagesMessage);
}

}  // namespace

// Returns the number of digits less one: a folder with 001 gives 2. The shortest form wins, so a
// folder with both 1 and 01 gives 0.
std::optional<int> numbering_width(const std::string& seqpath, const std::string& imformat) {
    const char* const stems[] = {"1", "01", "001"};
    for (int nod = 0; nod < 3; ++nod) {
        if (is_file(seqpath + "/" + stems[nod] + "." + imformat)) {
            return nod;
        }
    }
    return std::nullopt;
}

// Pads but never cuts: lex(7, 2) is "007" and lex(12, 0) is "12".
std::string lex(std::int64_t i, int nod) {
    std::string s = std::to_string(i);
    const auto digits = static_cast<std::size_t>(nod) + 1;
    if (s.size() < digits) {
        s.insert(0, digits - s.size(), '0');
    }
    return s;
}

std::string sequence_file_path(const std::string& seqpath, std::int64_t i, int nod,
                               const std::string& imformat) {
    return seqpath + "/" + lex(i, nod) + "." + imformat;
}

// Stops at the first gap: files 1, 2 and 4 count as 2, and file 4 is not read.
std::int64_t count_sequence(const std::string& seqpath, const std::string& imformat, int nod) {
    std::int64_t i = 1;
    while (is_file(sequence_file_path(seqpath, i, nod, imformat))) {
        ++i;
    }
    return i - 1;
}

FittedSize fit_picture(double fw, double fh, double lpic, double vppi, ImageSize first,
                       const std::string& first_name) {
    const std::string shape = std::to_string(first.width) + " x " + std::to_string(first.height);
    const std::string frame = "the " + format_number(fw) + " x " + format_number(fh) +
                              " mm frame at " + format_number(lpic) + " lenses per inch and " +
                              format_number(vppi) + " pixels per inch";
    if (first.width == 0 || first.height == 0) {
        throw Error("The first image " + first_name + " (" + shape + " pixels) has no pixels.");
    }
    const double aspect = fw / fh;
    const double aspect_raw = static_cast<double>(first.width) / static_cast<double>(first.height);
    double pict_width = 0.0;
    double pict_height = 0.0;
    // A shape wider than the frame is limited by the frame's width, a narrower one by its height,
    // so the whole picture fits without cropping.
    if (aspect_raw >= aspect) {
        pict_width = fw;
        pict_height = fw / aspect_raw;
    } else {
        pict_height = fh;
        pict_width = fh * aspect_raw;
    }
    // Width is counted at one pixel per lens and height at vppi, so the pixels are usually not
    // square. A 2000 x 1000 image in a 254 x 254 mm frame covers 254 x 127 mm, which at 60 lenses
    // and 600 pixels per inch is about 600 x 3000.
    const FittedSize size{mm2pix(pict_width, lpic), mm2pix(pict_height, vppi)};
    const std::string fitted =
        std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
    if (size.width < 1 || size.height < 1) {
        throw Error("The shape of the first image " + first_name + " (" + shape +
                    " pixels) does not fit " + frame + ": the picture would be " + fitted + ".");
    }
    constexpr std::int64_t max32 = std::numeric_limits<std::int32_t>::max();
    if (size.width > max32 || size.height > max32) {
        throw Error("The picture fitted from the first image " + first_name + " (" + shape +
                    " pixels) into " + frame + " would be " + fitted + ": too large.");
    }
    return size;
}

// RL keeps the file order and LR reverses it: n = 3 then gives 3, 2, 1.
std::vector<std::int64_t> sequence_order(std::int64_t n, const std::string& dir) {
    check_direction(dir);
    std::vector<std::int64_t> order;
    order.reserve(static_cast<std::size_t>(n));
    for (std::int64_t k = 1; k <= n; ++k) {
        order.push_back(dir == "RL" ? k : n + 1 - k);
    }
    return order;
}

SequenceImages readim(double fw, double fh, double lpic, double vppi, const std::string& imformat,
                      const std::string& dir, const std::string& seqpath, Prompt& prompt,
                      const ColourReport& report) {
    check_direction(dir);
    const std::optional<int> nod = numbering_width(seqpath, imformat);
    if (!nod) {
        no_images(prompt);
    }
    const std::int64_t n = count_sequence(seqpath, imformat, *nod);
    // File 1 was there for numbering_width, so a count of 0 means that it can no longer be found.
    if (n == 0) {
        no_images(prompt);
    }
    // The size comes from file 1 in both directions, while the colour target comes from the first
    // element read, which for LR is file n.
    const std::string first_path = sequence_file_path(seqpath, 1, *nod, imformat);
    const FittedSize size = fit_picture(fw, fh, lpic, vppi, probe_image_size(first_path),
                                        quoted_path_for_message(first_path));

    SequenceImages result;
    result.images.reserve(static_cast<std::size_t>(n));
    ColourTarget target;
    for (const std::int64_t number : sequence_order(n, dir)) {
        const std::string path = sequence_file_path(seqpath, number, *nod, imformat);
        ColourMessages messages;
        // Element 0 sets the print's colour space and profile; the others are brought into it.
        const bool first = result.images.empty();
        // The decoded full-size image lives only until its resized copy exists.
        DecodedImage decoded = read_image(path, first ? nullptr : &target, messages);
        if (first) {
            target = print_colour_target(decoded, path, messages);
            result.icc_profile = target.icc_profile;
        }
        // Reported only after print_colour_target, which is given the same messages object, and
        // before the next file is read.
        for (const std::string& text : messages.notes) {
            if (report.note) {
                report.note(text);
            }
        }
        for (const std::string& text : messages.warnings) {
            if (report.warning) {
                report.warning(text);
            }
        }
        // Every image gets the size fitted for file 1, so one of another shape is stretched to it.
        result.images.push_back(resize_bicubic(decoded.image, static_cast<std::size_t>(size.width),
                                               static_cast<std::size_t>(size.height)));
    }
    return result;
}

}  // namespace trelmo
