// What a PDF/X print is written with beyond the pixels and their densities: the PDF/X level,
// the printing condition (an output-class ICC profile or a registered condition's name), the
// page's trim and bleed boxes, and the document's date. A plain record, filled by the front
// ends; WriteOptions carries it to the PDF writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelmo {

// PDF/X-1a:2003 (PDF 1.4, 8-bit CMYK or grey, no ICC colour) or PDF/X-4 (PDF 1.6, ICC-based
// colour, 16 bits); automatic chooses X-1a for 8-bit CMYK and grey prints, X-4 for the others.
enum class PdfLevel { automatic, x1a, x4 };

// A box on the print in pixels from its top-left corner: columns [left, right), rows
// [top, bottom).
struct PdfBox {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// The largest decoded image a PDF written here holds in one image: readers keep an image's
// stream and its decoded samples in 32-bit sizes, so a print beyond it is written as
// abutting band images. The margin keeps the compressed stream below 2 GiB too.
inline constexpr std::uint64_t kPdfImageBytesLimit =
    (std::uint64_t{1} << 31) - (std::uint64_t{1} << 24);

// How the writer's messages name the controls that set the PDF/X options: trelmo-batch's
// options unless a front end gives its own controls' names.
struct PdfControlNames {
    std::string level_x4 = "--pdf-x 4";  // what asks for PDF/X-4
    std::string output_intent = "--output-intent PROFILE.icc";
    std::string output_condition = "--output-condition NAME";
};

struct PdfOptions {
    PdfLevel level = PdfLevel::automatic;
    // The printing condition's output-class profile (--output-intent), and the name of its file
    // for messages; empty: the print's own output-class profile, or the registered condition.
    std::vector<std::uint8_t> output_intent;
    std::string output_intent_file;
    // A registered printing condition's name (such as FOGRA39), when not empty.
    std::string output_condition;
    // The document's title; empty: the file's name without its extension.
    std::string title;
    // The document's creation time in seconds since 1970 (UTC); unset: the time it is written,
    // or SOURCE_DATE_EPOCH when that is set (pdf_document_time).
    std::optional<std::int64_t> time;
    // The trim and bleed boxes; unset: the whole print. The bleed box holds the trim box.
    std::optional<PdfBox> trim;
    std::optional<PdfBox> bleed;
    // The decoded bytes (with the predictor's byte per row) of one image of the page; tests
    // lower it to see a print split into band images.
    std::uint64_t image_bytes_limit = kPdfImageBytesLimit;
    // The largest offset written in a classic cross-reference table (ten digits); past it a
    // PDF/X-4 file gets a cross-reference stream and a PDF/X-1a file (PDF 1.4 has none) is
    // refused. Tests lower it.
    std::uint64_t xref_table_limit = 9999999999;
    // zlib's compression level of the image's samples.
    int compression_level = 1;
    // The controls the messages name.
    PdfControlNames names;
};

// The time a document written now is dated: SOURCE_DATE_EPOCH when it is set (a whole number of
// seconds; Error otherwise), so that the same job writes the same file again; else the clock's.
std::int64_t pdf_document_time();

}  // namespace trelmo
