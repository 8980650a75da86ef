// The plain records that cross the codec boundary: an image file's size, a decoded image with
// its colour profile, and the options a print is written with. Shared by the front door
// (codec.h) and the per-format readers and writers behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "imaging/codecs/pdf_options.h"
#include "imaging/image.h"

namespace trelmo {

struct ImageSize {
    std::size_t width = 0;
    std::size_t height = 0;
    int orientation = 1;  // the file's Orientation tag; the front door returns the upright size
};

struct DecodedImage {
    Image image;
    std::vector<std::uint8_t> icc_profile;  // empty when the file has none
    // True while the image's colour channels hold CIE L*a*b* in LittleCMS's encoding (see
    // colour_management.h); the front door converts such an image before it returns it.
    bool lab = false;
    // The file's Orientation tag (see orientation.h); the front door turns the image upright
    // and sets it to 1.
    int orientation = 1;
    // What the reader left out of the file (a damaged colour profile), for the user.
    std::vector<std::string> warnings;
};

struct WriteOptions {
    // The densities and the profile, the options of every format; the PDF/X options default.
    WriteOptions(double xres = 72.0, double yres = 72.0, std::vector<std::uint8_t> icc = {})
        : xres_ppi(xres), yres_ppi(yres), icc_profile(std::move(icc)) {}

    double xres_ppi = 72.0;                 // horizontal resolution, pixels per inch
    double yres_ppi = 72.0;                 // vertical resolution, pixels per inch
    std::vector<std::uint8_t> icc_profile;  // written when not empty
    PdfOptions pdf;                         // for a PDF/X print (.pdf) alone
};

}  // namespace trelmo
