// The colour of a PDF/X print: which level it is written at, the colour space of its image and
// the printing condition of its output intent, chosen from the print's pixel format, its own
// profile and what was asked (PdfOptions). A print that the asked level cannot hold, or a
// printing condition that does not fit, is refused here, before a byte is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/codecs/image_file.h"
#include "imaging/pixel_format.h"

namespace trelmo {

struct PdfColourPlan {
    PdfLevel level = PdfLevel::x1a;  // x1a or x4, never automatic
    // The ICC profile of the image's ICCBased colour space; empty: DeviceGray or DeviceCMYK.
    std::vector<std::uint8_t> image_profile;
    // The output intent's profile (DestOutputProfile); empty: a registered condition alone.
    std::vector<std::uint8_t> intent_profile;
    std::string condition;       // OutputConditionIdentifier
    std::string condition_info;  // Info: what the condition is, in words
    // For the user: what the file holds that a strict reader may question.
    std::vector<std::string> warnings;
};

// "PDF/X-1a" or "PDF/X-4".
std::string pdf_level_name(PdfLevel level);

// The level chosen for a print in `format` when none is asked: PDF/X-1a for 8-bit CMYK and grey,
// PDF/X-4 for RGB and 16-bit prints.
PdfLevel default_pdf_level(PixelFormat format);

// Checks a profile given as the printing condition on its own, before any print exists: an ICC
// profile that LittleCMS opens, of the output class, for grey, RGB or CMYK. Throws Error naming
// `file` and what is wrong.
void check_output_intent_profile(const std::vector<std::uint8_t>& profile, const std::string& file);

// Reads the printing condition's profile from `file` into pdf.output_intent (and the file's name
// into pdf.output_intent_file) and checks it with check_output_intent_profile. Throws Error
// ("Cannot read the output intent <file>: ...") when the file cannot be read.
void read_output_intent(const std::string& file, PdfOptions& pdf);

// The options a PDF/X print is written with: `written` (the print's own profile, densities and
// boxes, as the run opens the writer) with the PDF/X options `asked` beside its boxes.
WriteOptions with_pdf_options(const WriteOptions& written, const PdfOptions& asked);

// The plan for writing a print in `format` with `options` (its own profile in
// options.icc_profile) to `path`. Throws Error ("Cannot write <path>: ...") when the level cannot
// hold the print, the printing condition does not fit it, or PDF/X-1a has no printing condition.
PdfColourPlan plan_pdf_colour(const std::string& path, PixelFormat format,
                              const WriteOptions& options);

}  // namespace trelmo
