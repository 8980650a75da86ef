// The PDF/X writer: the samples that readers decode equal the print's, whole or split into band
// images that tile the page; the boxes at the print's size; the file passes qpdf's check and
// Ghostscript renders it at the print's own pixel grid; the levels' requirements walked
// against what is written; and the prints or printing conditions that must be refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/pdf_colour_plan.h"
#include "imaging/colour_management.h"
#include "support/colour_profiles.h"
#include "support/pdf_reading.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

const PixelFormat kCMYK8{ColorType::CMYK, 8};
const PixelFormat kCMYK16{ColorType::CMYK, 16};

using test::PdfReading;

// The image's samples as PDF stores them: rows one after another, 16-bit big-endian.
std::string big_endian_samples(const Image& im) {
    std::string s;
    for (std::size_t y = 0; y < im.height(); ++y) {
        const auto* row = reinterpret_cast<const char*>(im.row(y));
        if (im.format().bits == 8) {
            s.append(row, im.row_bytes());
            continue;
        }
        for (std::size_t i = 0; i + 1 < im.row_bytes(); i += 2) {
            const auto v = *reinterpret_cast<const std::uint16_t*>(row + i);
            s.push_back(static_cast<char>(v >> 8));
            s.push_back(static_cast<char>(v & 0xFF));
        }
    }
    return s;
}

// Writes `im` row band by row band (`band` rows at a time) as a PDF.
void write_pdf(const std::string& path, const Image& im, const WriteOptions& options,
               std::size_t band = 5) {
    auto writer = open_image_writer(path, im.width(), im.height(), im.format(), options);
    for (std::size_t y = 0; y < im.height(); y += band) {
        writer->write_rows(im.row(y), std::min(band, im.height() - y), im.row_bytes());
    }
    writer->finish();
}

WriteOptions pdf_options(double hppi, double vppi, PdfLevel level) {
    WriteOptions o{hppi, vppi, {}};
    o.pdf.level = level;
    o.pdf.time = 1798000000;
    return o;
}

struct SampleCase {
    PixelFormat format;
    PdfLevel level;
    bool split;  // a lowered image limit: band images
};

std::string describe(const SampleCase& c) {
    return std::to_string(c.format.bits) + "-bit " + std::to_string(c.format.channels()) +
           " channels, " + pdf_level_name(c.level) + (c.split ? ", split" : "");
}

TEST(PdfWriter, DecodedSamplesEqualThePrintsWholeOrInBandImagesThatTileThePage) {
    const std::vector<SampleCase> cases = {
        {test::kL8, PdfLevel::x1a, false},  {test::kL8, PdfLevel::x1a, true},
        {kCMYK8, PdfLevel::x1a, false},     {kCMYK8, PdfLevel::x1a, true},
        {test::kRGB8, PdfLevel::x4, false}, {test::kRGB8, PdfLevel::x4, true},
        {test::kL16, PdfLevel::x4, true},   {test::kRGB16, PdfLevel::x4, false},
        {test::kRGB16, PdfLevel::x4, true}, {kCMYK16, PdfLevel::x4, true},
        {kCMYK8, PdfLevel::x4, false},
    };
    test::TempDir dir;
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(describe(c));
        const Image im = test::random_image(37, 23, c.format, 31);
        WriteOptions o = pdf_options(600, 100, c.level);
        o.pdf.output_intent = test::cmyk_profile();
        o.pdf.output_intent_file = "press.icc";
        if (c.split) {
            // Seven rows with their predictor bytes: 23 rows in four images of 6, 6, 6, 5.
            o.pdf.image_bytes_limit = (im.row_bytes() + 1) * 7;
        }
        const std::string path = dir.file("print.pdf");
        write_pdf(path, im, o);
        EXPECT_EQ(test::run_command("qpdf --check '" + path + "' >/dev/null 2>&1"), 0);

        const PdfReading pdf(path);
        const std::vector<int> images = pdf.images();
        ASSERT_EQ(images.size(), c.split ? 4u : 1u);
        std::string decoded;
        std::size_t rows = 0;
        std::string placements;
        for (std::size_t k = 0; k < images.size(); ++k) {
            const std::string dict = pdf.object(images[k]);
            EXPECT_EQ(PdfReading::value(dict, "/Width"), "37");
            EXPECT_EQ(PdfReading::value(dict, "/BitsPerComponent"), std::to_string(c.format.bits));
            const int h = std::stoi(PdfReading::value(dict, "/Height"));
            // Each image is drawn at its rows' place from the page's foot, one unit a pixel.
            placements += "q 37 0 0 " + std::to_string(h) + " 0 " +
                          std::to_string(23 - rows - static_cast<std::size_t>(h)) + " cm /Im" +
                          std::to_string(k) + " Do Q\n";
            rows += static_cast<std::size_t>(h);
            const auto samples = test::qpdf_decoded_stream(path, images[k]);
            ASSERT_TRUE(samples);
            decoded += *samples;
        }
        EXPECT_EQ(rows, 23u);
        EXPECT_TRUE(decoded == big_endian_samples(im)) << "the decoded samples differ";
        const std::string content = pdf.stream(
            PdfReading::reference(PdfReading::value(pdf.object(pdf.page()), "/Contents")));
        EXPECT_EQ(content, "q 0.12 0 0 0.72 0 0 cm\n" + placements + "Q\n");
    }
}

TEST(PdfWriter, RowsHandedOverInAnyBandsGiveTheSameFile) {
    const Image im = test::random_image(41, 30, test::kRGB16, 4);
    WriteOptions o = pdf_options(300, 300, PdfLevel::x4);
    o.pdf.image_bytes_limit = (im.row_bytes() + 1) * 8;
    o.pdf.title = "bands";
    test::TempDir dir;
    write_pdf(dir.file("whole.pdf"), im, o, 30);
    for (const std::size_t band : {std::size_t{1}, std::size_t{7}, std::size_t{11}}) {
        write_pdf(dir.file("bands.pdf"), im, o, band);
        EXPECT_TRUE(test::read_file(dir.file("bands.pdf")) ==
                    test::read_file(dir.file("whole.pdf")))
            << "bands of " << band;
    }
}

TEST(PdfWriter, TheBoxesArePopplersToAHundredthOfAMillimetre) {
    // 1181 x 709 pixels at 600 x 300 ppi: 49.99 x 60.03 mm; trim 30 px in, bleed 12 px in.
    const Image im = test::random_image(1181, 709, kCMYK8, 2);
    WriteOptions o = pdf_options(600, 300, PdfLevel::x1a);
    o.pdf.output_condition = "FOGRA39";
    o.pdf.trim = PixelBox{30, 30, 1151, 679};
    o.pdf.bleed = PixelBox{12, 12, 1169, 697};
    test::TempDir dir;
    const std::string path = dir.file("boxes.pdf");
    write_pdf(path, im, o, 64);
    std::string info;
    ASSERT_EQ(test::run_command("pdfinfo -box '" + path + "'", &info), 0);
    auto box_of = [&](const std::string& name) {
        const std::size_t at = info.find(name + ":");
        EXPECT_NE(at, std::string::npos) << name;
        return PdfReading::numbers(info.substr(at + name.size() + 1, info.find('\n', at) - at));
    };
    const double mm = 25.4 / 72.0;  // per point
    auto expect_box = [&](const std::string& name, double l, double t, double r, double b) {
        const std::vector<double> v = box_of(name);
        ASSERT_EQ(v.size(), 4u) << name;
        EXPECT_NEAR(v[0] * mm, l / 600 * 25.4, 0.01) << name;
        EXPECT_NEAR(v[1] * mm, (709 - b) / 300 * 25.4, 0.01) << name;
        EXPECT_NEAR(v[2] * mm, r / 600 * 25.4, 0.01) << name;
        EXPECT_NEAR(v[3] * mm, (709 - t) / 300 * 25.4, 0.01) << name;
    };
    expect_box("MediaBox", 0, 0, 1181, 709);
    expect_box("CropBox", 0, 0, 1181, 709);
    expect_box("TrimBox", 30, 30, 1151, 679);
    expect_box("BleedBox", 12, 12, 1169, 697);
}

TEST(PdfWriter, GhostscriptRendersThePageAtThePrintsOwnPixelGrid) {
    // Rendered at the print's densities, the page is the print pixel for pixel: grey through
    // DeviceGray (X-1a) and RGB through its sRGB ICC colour, within rounding of the
    // renderer's colour management: a pixel out of place would be off by far more.
    test::TempDir dir;
    for (const PixelFormat format : {test::kL8, test::kRGB8}) {
        const Image im = test::random_image(64, 20, format, 8);
        const bool grey = format.channels() == 1;
        WriteOptions o = pdf_options(400, 100, grey ? PdfLevel::x1a : PdfLevel::x4);
        o.pdf.output_condition = "FOGRA39";
        const std::string path = dir.file("render.pdf");
        write_pdf(path, im, o);
        const std::string out = dir.file("render.pnm");
        ASSERT_EQ(test::run_command(std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -r400x100 ") +
                                    "-sDEVICE=" + (grey ? "pgmraw" : "ppmraw") +
                                    " -dInterpolateControl=0 -o '" + out + "' '" + path + "' 2>&1"),
                  0);
        std::istringstream pnm(test::read_file(out));
        std::string magic;
        std::size_t w = 0;
        std::size_t h = 0;
        int max = 0;
        pnm >> magic;
        while (pnm >> std::ws && pnm.peek() == '#') {
            std::string comment;
            std::getline(pnm, comment);
        }
        pnm >> w >> h >> max;
        pnm.get();
        ASSERT_EQ(w, 64u);
        ASSERT_EQ(h, 20u);
        std::string pixels(w * h * format.channels(), '\0');
        pnm.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        const std::string want = big_endian_samples(im);
        int worst = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            worst = std::max(worst, std::abs(static_cast<unsigned char>(pixels[i]) -
                                             static_cast<unsigned char>(want[i])));
        }
        EXPECT_LE(worst, grey ? 1 : 2) << (grey ? "grey" : "RGB");
    }
}

}  // namespace
}  // namespace trelmo
