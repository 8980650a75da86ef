// The PDF/X writer: the samples that readers decode equal the print's, whole or split into band
// images that tile the page; the boxes at the print's size; the file passes qpdf's check and
// Ghostscript renders it at the print's own pixel grid; the levels' requirements walked
// against what is written; and the prints or printing conditions that must be refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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
    // Gives the expected value for every comparison of samples in these tests, built from the
    // image alone without the writer.
    std::string s;
    for (std::size_t y = 0; y < im.height(); ++y) {
        const auto* row = reinterpret_cast<const char*>(im.row(y));
        // Single bytes have no byte order, so the row is copied as it stands.
        if (im.format().bits == 8) {
            s.append(row, im.row_bytes());
            continue;
        }
        // Each sample is read as a number in the machine's own order and written high byte first:
        // 0x1234 gives 12 34 on any machine.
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
    // Takes the same way as the other formats: no format is passed, only the path with its ending.
    // Errors may come from opening, from a band or from finish, so callers wrap the whole call in
    // error_of.
    auto writer = open_image_writer(path, im.width(), im.height(), im.format(), options);
    for (std::size_t y = 0; y < im.height(); y += band) {
        // The last band may be shorter: 23 rows in bands of 5 are handed over as 5, 5, 5, 5 and 3.
        writer->write_rows(im.row(y), std::min(band, im.height() - y), im.row_bytes());
    }
    writer->finish();
}

// The fixed time keeps the clock out of the files, so two runs can be compared byte for byte. It
// is 2026-12-23 04:26:40 UTC, the date that walk_requirements looks for; change both together.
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
    // X-1a appears only with 8-bit grey and CMYK, the only prints it holds; RGB and 16-bit samples
    // are paired with X-4.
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
        // The two densities differ widely, so that swapped axes would show in the scale of the
        // page's content: 72 / 600 = 0.12 across and 72 / 100 = 0.72 down.
        o.pdf.output_intent = test::cmyk_profile();
        o.pdf.output_intent_file = "press.icc";
        if (c.split) {
            // Seven rows with their predictor bytes: 23 rows in four images of 6, 6, 6, 5.
            o.pdf.image_bytes_limit = (im.row_bytes() + 1) * 7;
        }
        const std::string path = dir.file("print.pdf");
        write_pdf(path, im, o);
        // qpdf ends with 0 only when it finds neither errors nor warnings, so the status is enough
        // and its text is dropped.
        EXPECT_EQ(test::run_command("qpdf --check '" + path + "' >/dev/null 2>&1"), 0);

        const PdfReading pdf(path);
        const std::vector<int> images = pdf.images();
        // At most seven rows fit in an image, so 23 rows need four; they are shared out evenly
        // instead of as 7, 7, 7 and 2.
        ASSERT_EQ(images.size(), c.split ? 4u : 1u);
        std::string decoded;
        std::size_t rows = 0;
        // Collects the drawing operators the page should hold, from the heights found in the file,
        // to be compared with the real content below.
        std::string placements;
        for (std::size_t k = 0; k < images.size(); ++k) {
            const std::string dict = pdf.object(images[k]);
            // Every band keeps the full width: a print is cut between rows only.
            EXPECT_EQ(PdfReading::value(dict, "/Width"), "37");
            EXPECT_EQ(PdfReading::value(dict, "/BitsPerComponent"), std::to_string(c.format.bits));
            // Read from the file and not assumed; the sum of the heights is checked after the
            // loop. PDF counts upwards from the foot, so bands of 6, 6, 6 and 5 rows stand at 17,
            // 11, 5 and 0.
            const int h = std::stoi(PdfReading::value(dict, "/Height"));
            // Each image is drawn at its rows' place from the page's foot, one unit a pixel.
            placements += "q 37 0 0 " + std::to_string(h) + " 0 " +
                          std::to_string(23 - rows - static_cast<std::size_t>(h)) + " cm /Im" +
                          std::to_string(k) + " Do Q\n";
            rows += static_cast<std::size_t>(h);
            // qpdf undoes the compression and the row predictor, so the writer's own code is not
            // used to judge its output.
            const auto samples = test::qpdf_decoded_stream(path, images[k]);
            ASSERT_TRUE(samples);
            // Joining the bands works only if images() lists them from the top of the page down,
            // the order in which they are numbered Im0, Im1 and so on.
            decoded += *samples;
        }
        EXPECT_EQ(rows, 23u);
        // Compared inside EXPECT_TRUE so that a failure prints a short message instead of the
        // binary samples.
        EXPECT_TRUE(decoded == big_endian_samples(im)) << "the decoded samples differ";
        const std::string content = pdf.stream(
            PdfReading::reference(PdfReading::value(pdf.object(pdf.page()), "/Contents")));
        // The whole content is compared, so an extra operator fails as well. The outer matrix
        // turns pixels into points, and the inner ones can then count in pixels.
        EXPECT_EQ(content, "q 0.12 0 0 0.72 0 0 cm\n" + placements + "Q\n");
    }
}

TEST(PdfWriter, RowsHandedOverInAnyBandsGiveTheSameFile) {
    // The compressor cuts its pieces at the same rows whatever the bands: narrow rows make one
    // piece per image, rows of 96 kB pieces of two rows that the bands of 1, 3, 7 and 11 rows
    // complete across their calls.
    struct Case {
        std::size_t width;
        std::size_t limit_rows;  // rows per image
    };
    // Rows of 41 pixels take 246 bytes and rows of 16000 pixels 96000 bytes, at three samples of
    // two bytes each.
    for (const Case& c : {Case{41, 8}, Case{16000, 9}}) {
        SCOPED_TRACE(c.width);
        const Image im = test::random_image(c.width, 30, test::kRGB16, 4);
        // Title and time are both given, so the two files start from the same metadata although
        // their names differ.
        WriteOptions o = pdf_options(300, 300, PdfLevel::x4);
        o.pdf.image_bytes_limit = (im.row_bytes() + 1) * c.limit_rows;
        o.pdf.title = "bands";
        test::TempDir dir;
        // A band of 30 rows hands over the whole image in one call, the reference for the other
        // bands.
        write_pdf(dir.file("whole.pdf"), im, o, 30);
        for (const std::size_t band :
             {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{11}}) {
            write_pdf(dir.file("bands.pdf"), im, o, band);
            EXPECT_TRUE(test::read_file(dir.file("bands.pdf")) ==
                        test::read_file(dir.file("whole.pdf")))
                << "bands of " << band;
        }
        // Equal files could still be equally wrong, so the samples are decoded too. Doing it for
        // the one file is enough, as the others were just found equal to it.
        const PdfReading pdf(dir.file("whole.pdf"));
        std::string decoded;
        for (const int n : pdf.images()) {
            const auto samples = test::qpdf_decoded_stream(dir.file("whole.pdf"), n);
            ASSERT_TRUE(samples);
            decoded += *samples;
        }
        EXPECT_TRUE(decoded == big_endian_samples(im)) << "the decoded samples differ";
    }
}

TEST(PdfWriter, TheBoxesArePopplersToAHundredthOfAMillimetre) {
    // 1181 x 709 pixels at 600 x 300 ppi: 49.99 x 60.03 mm; trim 30 px in, bleed 12 px in.
    const Image im = test::random_image(1181, 709, kCMYK8, 2);
    WriteOptions o = pdf_options(600, 300, PdfLevel::x1a);
    // X-1a is refused without a printing condition; the registered name spares the test a profile.
    o.pdf.output_condition = "FOGRA39";
    // Boxes are given in pixels from the top left corner as left, top, right, bottom: 1181 - 30 =
    // 1151 and 709 - 30 = 679.
    o.pdf.trim = PdfBox{30, 30, 1151, 679};
    o.pdf.bleed = PdfBox{12, 12, 1169, 697};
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
    // Takes a box in pixels from the top and compares it with the file's, which counts from the
    // foot; hence 709 - b for the lower edge and 709 - t for the upper. The trim's lower edge is
    // (709 - 679) / 300 inch, 2.54 mm, while its left one, at 600 ppi, is 30 / 600 inch, 1.27 mm.
    auto expect_box = [&](const std::string& name, double l, double t, double r, double b) {
        const std::vector<double> v = box_of(name);
        // A failed ASSERT leaves only this lambda, so the other boxes are still checked.
        ASSERT_EQ(v.size(), 4u) << name;
        EXPECT_NEAR(v[0] * mm, l / 600 * 25.4, 0.01) << name;
        EXPECT_NEAR(v[1] * mm, (709 - b) / 300 * 25.4, 0.01) << name;
        EXPECT_NEAR(v[2] * mm, r / 600 * 25.4, 0.01) << name;
        EXPECT_NEAR(v[3] * mm, (709 - t) / 300 * 25.4, 0.01) << name;
    };
    // The media and crop boxes were not set in the options: both are the full page.
    expect_box("MediaBox", 0, 0, 1181, 709);
    expect_box("CropBox", 0, 0, 1181, 709);
    expect_box("TrimBox", 30, 30, 1151, 679);
    expect_box("BleedBox", 12, 12, 1169, 697);
}

TEST(PdfWriter, GhostscriptRendersThePageAtThePrintsOwnPixelGrid) {
    // Rendered at the print's densities, the page is the print pixel for pixel: grey through
    // DeviceGray (X-1a) and RGB through its sRGB ICC colour, within rounding of the
    // renderer's colour management: a pixel out of place would be off by far more. Split into
    // band images of 3 rows, the page is rendered the same: the images tile it exactly.
    test::TempDir dir;
    for (const PixelFormat format : {test::kL8, test::kRGB8}) {
        for (const bool split : {false, true}) {
            SCOPED_TRACE(split ? "split" : "whole");
            const Image im = test::random_image(64, 20, format, 8);
            const bool grey = format.channels() == 1;
            // Grey goes to X-1a with a named condition, RGB to X-4 without one, so both ways of
            // describing colour are rendered.
            WriteOptions o = pdf_options(400, 100, grey ? PdfLevel::x1a : PdfLevel::x4);
            o.pdf.output_condition = grey ? "FOGRA39" : "";
            if (split) {
                o.pdf.image_bytes_limit = (im.row_bytes() + 1) * 3;
            }
            const std::string path = dir.file("render.pdf");
            write_pdf(path, im, o);
            const std::string out = dir.file("render.pnm");
            // The resolution is the print's own, 400 x 100, which makes one device pixel of each
            // image pixel. Interpolation is switched off, as it would blend neighbours and hide a
            // shift.
            ASSERT_EQ(
                test::run_command(std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -r400x100 ") +
                                  "-sDEVICE=" + (grey ? "pgmraw" : "ppmraw") +
                                  " -dInterpolateControl=0 -o '" + out + "' '" + path + "' 2>&1"),
                0);
            std::istringstream pnm(test::read_file(out));
            std::string magic;
            std::size_t w = 0;
            std::size_t h = 0;
            int max = 0;
            pnm >> magic;
            // The raw PNM header may hold comment lines between the magic and the size, and they
            // would break the reading of the numbers.
            while (pnm >> std::ws && pnm.peek() == '#') {
                std::string comment;
                std::getline(pnm, comment);
            }
            pnm >> w >> h >> max;
            // Exactly one whitespace byte ends the header. The samples follow at once and may
            // themselves look like whitespace, so they are read raw and not with >>.
            pnm.get();
            ASSERT_EQ(w, 64u);
            ASSERT_EQ(h, 20u);
            // If the file is too short, the rest stays zero and shows up as a difference below.
            std::string pixels(w * h * format.channels(), '\0');
            pnm.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
            // Both formats have 8 bits, so this is simply the rows packed one after another, the
            // same layout as in the PNM.
            const std::string want = big_endian_samples(im);
            int worst = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                // Cast to unsigned first: as signed chars, 200 would be -56 and its distance from
                // 100 would come out as 156 instead of 100.
                worst = std::max(worst, std::abs(static_cast<unsigned char>(pixels[i]) -
                                                 static_cast<unsigned char>(want[i])));
            }
            // The limit applies to the worst pixel and not to an average, so a single misplaced
            // row is enough to fail.
            EXPECT_LE(worst, grey ? 1 : 2) << (grey ? "grey" : "RGB");
        }
    }
}

}  // namespace
}  // namespace trelmo

namespace trelmo {
namespace {

// An sRGB profile that says it is of the output class: a printer profile for RGB.
std::vector<std::uint8_t> rgb_output_profile() {
    // Bytes 12 to 15 of an ICC header name the profile's class. Only these change, so the profile
    // still opens and still describes RGB.
    std::vector<std::uint8_t> p = srgb_profile();
    const char prtr[4] = {'p', 'r', 't', 'r'};
    std::copy(prtr, prtr + 4, p.begin() + 12);
    return p;
}

// One print with its options and the level it should end up at. An empty profile, intent or
// condition means that the option is not given.
struct LevelCase {
    const char* what;
    PixelFormat format;
    PdfLevel level;  // asked
    std::vector<std::uint8_t> print_profile;
    std::vector<std::uint8_t> intent;
    std::string condition;
    // The level expected in the file; it differs from the level asked where that is automatic.
    PdfLevel written;
};

// What PDF/X asks of the file at each level, checked on what we write.
void walk_requirements(const std::string& path, const LevelCase& c) {
    // Expectations follow the level expected and not what the file claims, so a file written at
    // the wrong level fails here. The walk starts at the trailer and follows references as a
    // reader would.
    const bool x4 = c.written == PdfLevel::x4;
    const PdfReading pdf(path);
    EXPECT_EQ(pdf.version(), x4 ? "1.6" : "1.4");
    // The line \"%PDF-1.4\" with its newline takes bytes 0 to 8 and byte 9 is the comment's
    // percent sign, so byte 10 is the first that must be above 127.
    EXPECT_GT(static_cast<unsigned char>(pdf.bytes()[10]), 127) << "the binary comment";

    // The trailer: the catalog, the Info, an ID of two 16-byte strings, no encryption.
    const std::string trailer = pdf.trailer();
    // A key that is not in the dictionary reads as an empty string, here and in the checks below.
    EXPECT_EQ(PdfReading::value(trailer, "/Encrypt"), "");
    const std::string id = PdfReading::value(trailer, "/ID");
    // Two strings of 32 hex digits in angle brackets take 34 characters each; with the array's
    // brackets and one space between them that makes 71.
    EXPECT_EQ(id.size(), 2 + 2 * 34 + 1) << id;
    const std::string catalog =
        pdf.object(PdfReading::reference(PdfReading::value(trailer, "/Root")));
    EXPECT_EQ(PdfReading::value(catalog, "/Type"), "/Catalog");

    // The Info entries, and the same facts in the XMP metadata.
    const std::string info = pdf.object(PdfReading::reference(PdfReading::value(trailer, "/Info")));
    const std::string version = x4 ? "(PDF/X-4)" : "(PDF/X-1a:2003)";
    EXPECT_EQ(PdfReading::value(info, "/GTS_PDFXVersion"), version);
    // The conformance key belongs to X-1a only.
    if (!x4) {
        EXPECT_EQ(PdfReading::value(info, "/GTS_PDFXConformance"), version);
    }
    EXPECT_EQ(PdfReading::value(info, "/Trapped"), "/False");
    EXPECT_NE(PdfReading::value(info, "/Title"), "");
    const std::string date = PdfReading::value(info, "/CreationDate");
    EXPECT_EQ(date, "(D:20261223042640+00'00')");
    EXPECT_EQ(PdfReading::value(info, "/ModDate"), date);
    const int meta = PdfReading::reference(PdfReading::value(catalog, "/Metadata"));
    EXPECT_EQ(PdfReading::value(pdf.object(meta), "/Subtype"), "/XML");
    EXPECT_EQ(PdfReading::value(pdf.object(meta), "/Filter"), "") << "metadata left readable";
    const std::string xmp = pdf.stream(meta);
    // Takes off the parentheses of the PDF string, since the XMP holds the bare text: (PDF/X-4)
    // becomes PDF/X-4.
    const std::string bare = version.substr(1, version.size() - 2);
    // The levels use different XMP namespaces for the same fact: pdfxid at X-4 and pdfx at X-1a.
    EXPECT_NE(xmp.find((x4 ? "<pdfxid:GTS_PDFXVersion>" : "<pdfx:GTS_PDFXVersion>") + bare),
              std::string::npos);
    EXPECT_NE(xmp.find("<xmp:CreateDate>2026-12-23T04:26:40+00:00<"), std::string::npos);
    EXPECT_NE(xmp.find("<pdf:Trapped>False<"), std::string::npos);
    for (const char* key : {"<xmpMM:DocumentID>uuid:", "<xmpMM:VersionID>",
                            "<xmpMM:RenditionClass>", "<dc:title>", "<pdf:Producer>"}) {
        EXPECT_NE(xmp.find(key), std::string::npos) << key;
    }

    // One output intent for PDF/X, with an output-class profile or a registered condition.
    const std::vector<double> none;
    const std::string intents = PdfReading::value(catalog, "/OutputIntents");
    // Skips the array's opening bracket, so that the text begins with the first intent's
    // reference.
    const std::string intent = pdf.object(PdfReading::reference(intents.substr(1)));
    EXPECT_EQ(PdfReading::value(intent, "/S"), "/GTS_PDFX");
    EXPECT_NE(PdfReading::value(intent, "/OutputConditionIdentifier"), "");
    const std::string dest = PdfReading::value(intent, "/DestOutputProfile");
    // Only X-1a may name a registered condition without embedding a profile, and the registry must
    // then be given as well.
    if (dest.empty()) {
        EXPECT_FALSE(x4) << "PDF/X-4 embeds its output profile";
        EXPECT_EQ(PdfReading::value(intent, "/RegistryName"), "(http://www.color.org)");
    } else {
        const auto profile = test::qpdf_decoded_stream(path, PdfReading::reference(dest));
        ASSERT_TRUE(profile);
        const std::vector<std::uint8_t> bytes(profile->begin(), profile->end());
        // The order in which the embedded profile is chosen: the intent given, else the print's
        // own profile, else sRGB.
        EXPECT_EQ(bytes, c.intent.empty()
                             ? (c.print_profile.empty() ? srgb_profile() : c.print_profile)
                             : c.intent);
    }

    // The page: trim within bleed within media.
    const std::string page = pdf.object(pdf.page());
    const std::vector<double> media = PdfReading::numbers(PdfReading::value(page, "/MediaBox"));
    const std::vector<double> bleed = PdfReading::numbers(PdfReading::value(page, "/BleedBox"));
    const std::vector<double> trim = PdfReading::numbers(PdfReading::value(page, "/TrimBox"));
    ASSERT_EQ(media.size(), 4u);
    ASSERT_EQ(bleed.size(), 4u);
    ASSERT_EQ(trim.size(), 4u);
    // Entries 0 and 1 are the lower left corner and 2 and 3 the upper right one, so the comparison
    // turns round for the second pair.
    for (int k = 0; k < 2; ++k) {
        EXPECT_LE(media[k], bleed[k]);
        EXPECT_LE(bleed[k], trim[k]);
        EXPECT_GE(media[k + 2], bleed[k + 2]);
        EXPECT_GE(bleed[k + 2], trim[k + 2]);
    }

    // Nothing PDF/X forbids: transparency, other filters, encryption, actions, interpolation.
    for (const int n : pdf.objects()) {
        const std::string o = pdf.object(n);
        for (const char* key : {"/SMask", "/Group", "/CA", "/ca", "/BM", "/JavaScript", "/AA",
                                "/OpenAction", "/Encrypt"}) {
            EXPECT_EQ(o.find(key), std::string::npos) << key << " in object " << n;
        }
        EXPECT_EQ(o.find("/Interpolate true"), std::string::npos);
        const std::string filter = PdfReading::value(o, "/Filter");
        // Streams may be stored plain, as the metadata is, or use Flate; other filters fail.
        EXPECT_TRUE(filter.empty() || filter == "/FlateDecode") << filter;
    }
    // The image: device colour at X-1a, ICC-based colour at X-4 (DeviceCMYK for a CMYK print
    // without its own profile, under a CMYK output intent).
    for (const int im : pdf.images()) {
        const std::string o = pdf.object(im);
        const std::string space = PdfReading::value(o, "/ColorSpace");
        if (!x4) {
            EXPECT_TRUE(space == "/DeviceCMYK" || space == "/DeviceGray") << space;
            EXPECT_EQ(PdfReading::value(o, "/BitsPerComponent"), "8");
        } else if (c.format.is_cmyk() && c.print_profile.empty()) {
            EXPECT_EQ(space, "/DeviceCMYK");
        } else {
            // The bracket and the name take ten characters and a space follows, so the profile's
            // reference starts at character 11.
            ASSERT_EQ(space.substr(0, 10), "[/ICCBased");
            const auto profile =
                test::qpdf_decoded_stream(path, PdfReading::reference(space.substr(11)));
            ASSERT_TRUE(profile);
            // A print without a profile is tagged by its channels, grey or sRGB. CMYK has no such
            // default and was dealt with in the branch above.
            const std::vector<std::uint8_t> own = !c.print_profile.empty()   ? c.print_profile
                                                  : c.format.channels() == 1 ? grey_profile()
                                                                             : srgb_profile();
            EXPECT_TRUE(std::vector<std::uint8_t>(profile->begin(), profile->end()) == own);
        }
    }
}

TEST(PdfWriter, EachLevelMeetsWhatPdfXAsks) {
    // With the level left automatic, 8-bit CMYK and grey go to X-1a, RGB and 16-bit prints to X-4.
    // Further cases ask for a level outright, among them 8-bit CMYK at X-4, which automatic would
    // not choose.
    const std::vector<LevelCase> cases = {
        {"8-bit CMYK, its own press profile",
         kCMYK8,
         PdfLevel::automatic,
         test::cmyk_profile(),
         {},
         "",
         PdfLevel::x1a},
        {"8-bit CMYK, a registered condition",
         kCMYK8,
         PdfLevel::x1a,
         {},
         {},
         "FOGRA39",
         PdfLevel::x1a},
        {"8-bit grey, a CMYK output intent",
         test::kL8,
         PdfLevel::automatic,
         {},
         test::cmyk_profile(),
         "",
         PdfLevel::x1a},
        {"8-bit RGB, sRGB", test::kRGB8, PdfLevel::automatic, {}, {}, "", PdfLevel::x4},
        {"16-bit RGB, an RGB output intent", test::kRGB16, PdfLevel::x4, srgb_profile(),
         rgb_output_profile(), "", PdfLevel::x4},
        {"16-bit grey", test::kL16, PdfLevel::automatic, {}, {}, "", PdfLevel::x4},
        {"8-bit CMYK without a profile at X-4",
         kCMYK8,
         PdfLevel::x4,
         {},
         test::cmyk_profile(),
         "",
         PdfLevel::x4},
        {"16-bit CMYK, its own press profile",
         kCMYK16,
         PdfLevel::automatic,
         test::cmyk_profile(),
         {},
         "",
         PdfLevel::x4},
    };
    test::TempDir dir;
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteOptions o = pdf_options(720, 360, c.level);
        o.icc_profile = c.print_profile;
        o.pdf.output_intent = c.intent;
        o.pdf.output_intent_file = "intent.icc";
        o.pdf.output_condition = c.condition;
        // On the 30 x 20 page the trim lies inside the bleed and the bleed inside the page, with
        // unlike margins, so that mixed-up boxes would break the order checked in the walk.
        o.pdf.trim = PdfBox{3, 2, 27, 18};
        o.pdf.bleed = PdfBox{1, 1, 29, 19};
        // The plan is asked directly as well: a wrong choice of level is then told apart from a
        // fault in the writing.
        EXPECT_EQ(plan_pdf_colour("x.pdf", c.format, o).level, c.written);
        const std::string path = dir.file("level.pdf");
        write_pdf(path, test::random_image(30, 20, c.format, 3), o);
        EXPECT_EQ(test::run_command("qpdf --check '" + path + "' >/dev/null 2>&1"), 0);
        walk_requirements(path, c);
    }
}

TEST(PdfWriter, WhatAStrictValidatorMayQuestionIsAWarning) {
    // The test's CMYK profile is of ICC version 4.3; the same bytes marked version 2.1.
    std::vector<std::uint8_t> v2 = test::cmyk_profile();
    // Byte 8 of the header is the major version and the upper half of byte 9 the minor one, so 2
    // and 0x10 read as 2.1. Everything else stays the version 4 profile.
    v2[8] = 2;
    v2[9] = 0x10;
    // Checks the patch itself first; otherwise the version 2 cases below would prove nothing.
    ASSERT_DOUBLE_EQ(profile_version(v2), 2.1);
    struct Case {
        const char* what;
        PixelFormat format;
        std::vector<std::uint8_t> intent;
        std::string condition;
        // The full text, compared exactly, since it reaches the user with its advice.
        std::string warning;  // empty: none
    };
    const std::vector<Case> cases = {
        {"RGB without an output profile",
         test::kRGB8,
         {},
         "",
         "the PDF/X-4 output intent is sRGB, a display profile: strict PDF/X validators expect "
         "an output-device profile (give one with --output-intent PROFILE.icc)"},
        {"RGB with one", test::kRGB8, rgb_output_profile(), "", ""},
        {"X-1a under a version 4 profile", kCMYK8, test::cmyk_profile(), "",
         "the PDF/X-1a output intent's ICC profile is of version 4.3, which PDF 1.4 does not "
         "provide for: strict PDF/X-1a validators may refuse it (a version 2 profile of the "
         "printing condition, or PDF/X-4, avoids that)"},
        {"X-1a under a version 2 profile", kCMYK8, v2, "", ""},
        {"X-1a under a registered condition", kCMYK8, {}, "FOGRA39", ""},
        {"X-4 under a version 4 profile", kCMYK16, test::cmyk_profile(), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteOptions o = pdf_options(300, 300, PdfLevel::automatic);
        o.pdf.output_intent = c.intent;
        o.pdf.output_condition = c.condition;
        // Only the colour plan is made and no file is written. The path is passed along, but
        // nothing is created there.
        const PdfColourPlan plan = plan_pdf_colour("x.pdf", c.format, o);
        if (c.warning.empty()) {
            // front() is evaluated only when the expectation fails, that is when there is a
            // warning to show; on an empty list it would be undefined.
            EXPECT_TRUE(plan.warnings.empty()) << plan.warnings.front();
        } else {
            // Comparing the whole list also rules out a second warning.
            EXPECT_EQ(plan.warnings, std::vector<std::string>{c.warning});
        }
    }
}

TEST(PdfWriter, PrintsAndConditionsThatCannotBeWrittenAreRefusedAndLeaveNothing) {
    // Longer than the 128 bytes of an ICC header, so the bytes are refused for what they hold and
    // not just for being too few.
    std::vector<std::uint8_t> garbage(200, 7);
    struct Case {
        const char* what;
        PixelFormat format;
        std::size_t width;
        PdfLevel level;
        std::vector<std::uint8_t> print_profile;
        std::vector<std::uint8_t> intent;
        // A part of the message, long enough to hold the reason and, where there is one, the way
        // out.
        const char* message;
    };
    const std::vector<Case> cases = {
        {"alpha",
         test::kRGBA8,
         10,
         PdfLevel::automatic,
         {},
         {},
         "this 8-bit RGB print has an alpha channel, and PDF/X prints are written without "
         "transparency: save it as TIFF or PNG"},
        {"RGB at X-1a",
         test::kRGB8,
         10,
         PdfLevel::x1a,
         {},
         {},
         "PDF/X-1a holds only 8-bit CMYK and grey prints; this 8-bit RGB print needs PDF/X-4 "
         "(--pdf-x 4)"},
        {"16 bits at X-1a",
         test::kL16,
         10,
         PdfLevel::x1a,
         {},
         {},
         "this 16-bit grey print needs PDF/X-4"},
        {"no printing condition",
         kCMYK8,
         10,
         PdfLevel::automatic,
         {},
         {},
         "PDF/X-1a needs the printing condition: an output-class ICC profile (--output-intent "
         "PROFILE.icc) or a registered condition's name (--output-condition NAME, such as "
         "FOGRA39)"},
        {"a display profile as intent",
         kCMYK8,
         10,
         PdfLevel::automatic,
         {},
         srgb_profile(),
         "the output intent \"intent.icc\" is not an output-class (printer) ICC profile"},
        {"an RGB intent at X-1a",
         kCMYK8,
         10,
         PdfLevel::automatic,
         {},
         rgb_output_profile(),
         "the output intent \"intent.icc\" is a profile for RGB, and a PDF/X-1a CMYK print needs a "
         "CMYK output profile"},
        {"no profile at all",
         kCMYK8,
         10,
         PdfLevel::automatic,
         {},
         garbage,
         "the output intent \"intent.icc\" is not an ICC profile for grey, RGB or CMYK that can be "
         "read"},
        {"CMYK at X-4 without any",
         kCMYK16,
         10,
         PdfLevel::automatic,
         {},
         {},
         "this CMYK print has no colour profile of its own: PDF/X-4 needs its printing condition's "
         "CMYK output profile"},
        {"CMYK at X-4 with an RGB intent",
         kCMYK8,
         10,
         PdfLevel::x4,
         {},
         rgb_output_profile(),
         "is not a CMYK profile that could describe its inks"},
        {"a registered condition alone at X-4",
         test::kRGB8,
         10,
         PdfLevel::x4,
         {},
         {},
         "PDF/X-4 embeds the printing condition's profile: give FOGRA39's output profile "
         "(--output-intent PROFILE.icc)"},
        {"a page past 200 inches at X-1a",
         test::kL8,
         20001,
         PdfLevel::x1a,
         {},
         test::cmyk_profile(),
         "the page is 200.01 x 0.10 inches (5080.3 x 2.5 mm), and PDF/X-1a pages are at most 200 "
         "inches (5080 mm) a side; PDF/X-4 (--pdf-x 4) holds it at its size"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // At 100 ppi the 20001 pixels of the widest case are 200.01 inches, just past the limit,
        // and ten rows are 0.10 inches.
        WriteOptions o = pdf_options(100, 100, c.level);
        o.icc_profile = c.print_profile;
        o.pdf.output_intent = c.intent;
        o.pdf.output_intent_file = "intent.icc";
        // Only the X-4 case without an intent gets the condition's name. Given to all, it would
        // supply the very condition that the case with no printing condition must lack.
        o.pdf.output_condition = c.level == PdfLevel::x4 && c.intent.empty() ? "FOGRA39" : "";
        const std::string path = dir.file("refused.pdf");
        const std::string e = test::error_of(
            [&] { write_pdf(path, test::random_image(c.width, 10, c.format, 1), o); });
        // The message must begin with the file it is about; the reason follows.
        EXPECT_EQ(e.rfind("Cannot write \"" + path + "\": ", 0), 0u) << e;
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
        EXPECT_EQ(e.find('\n'), std::string::npos) << "one line";
        // The directory is shared by all cases, so a file left behind by one would fail this check
        // for the later ones too.
        EXPECT_TRUE(test::names_in(dir.path()).empty());
    }
    // A folder that is not there: the file's own failure, nothing made.
    const std::string nowhere = dir.file("no/such/print.pdf");
    EXPECT_NE(test::error_of([&] {
                  write_pdf(nowhere, test::random_image(4, 4, test::kRGB8, 1),
                            pdf_options(100, 100, PdfLevel::x4));
              }).find("Cannot write"),
              std::string::npos);
    EXPECT_TRUE(test::names_in(dir.path()).empty());
}

TEST(PdfWriter, APagePast200InchesIsWrittenAtItsSizeThroughUserUnitInX4) {
    // 30000 pixels at 100 ppi: 300 inches, 21600 points; UserUnit 2 makes it 10800 units.
    const Image im = test::random_image(30000, 3, test::kL8, 5);
    test::TempDir dir;
    const std::string path = dir.file("long.pdf");
    // X-4 has room for the page because UserUnit enlarges the unit; the same size at X-1a is
    // refused in the test above.
    write_pdf(path, im, pdf_options(100, 100, PdfLevel::x4));
    const PdfReading pdf(path);
    const std::string page = pdf.object(pdf.page());
    EXPECT_EQ(PdfReading::value(page, "/UserUnit"), "2");
    const std::vector<double> media = PdfReading::numbers(PdfReading::value(page, "/MediaBox"));
    ASSERT_EQ(media.size(), 4u);
    // Boxes count in user units, so they are multiplied by 2 to get points: 10800 units are the
    // 21600 points of 300 inches. The three rows are 0.03 inch, 2.16 points or 1.08 units.
    EXPECT_DOUBLE_EQ(media[2] * 2, 300 * 72.0);
    EXPECT_DOUBLE_EQ(media[3] * 2, 0.03 * 72.0);
    const auto samples = test::qpdf_decoded_stream(path, pdf.images().at(0));
    ASSERT_TRUE(samples);
    // The unit changes the page's measure only; the pixels in the file remain those of the print.
    EXPECT_TRUE(*samples == big_endian_samples(im)) << "never scaled";
}

TEST(PdfWriter, SourceDateEpochDatesTheFileSoTheSameJobGivesTheSameBytes) {
    const Image im = test::random_image(20, 10, test::kRGB8, 6);
    // Built without pdf_options, because that sets a time and the environment variable would have
    // nothing to decide.
    WriteOptions o{300, 300, {}};
    o.pdf.title = "again";
    test::TempDir dir;
    const char* before = std::getenv("SOURCE_DATE_EPOCH");
    // Copied before the first setenv, which may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether the variable was set at all.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("SOURCE_DATE_EPOCH", "1798000000", 1);
    write_pdf(dir.file("a.pdf"), im, o);
    write_pdf(dir.file("b.pdf"), im, o);
    ::setenv("SOURCE_DATE_EPOCH", "yesterday", 1);
    // The message is kept and checked later, so that the environment is restored before any
    // expectation. The variable belongs to the whole process and would otherwise date the PDFs of
    // later tests.
    const std::string e = test::error_of([&] { write_pdf(dir.file("c.pdf"), im, o); });
    if (before != nullptr) {
        ::setenv("SOURCE_DATE_EPOCH", kept.c_str(), 1);
    } else {
        ::unsetenv("SOURCE_DATE_EPOCH");
    }
    EXPECT_TRUE(test::read_file(dir.file("a.pdf")) == test::read_file(dir.file("b.pdf")));
    // The same moment as in pdf_options, so both ways of giving the time are held to one rendering
    // of the date.
    EXPECT_NE(test::read_file(dir.file("a.pdf")).find("/CreationDate (D:20261223042640+00'00')"),
              std::string::npos);
    EXPECT_EQ(e,
              "SOURCE_DATE_EPOCH \"yesterday\" is not a number of seconds since 1970 (as the date "
              "of the PDF).");
    // The bad value is refused without leaving a file, not replaced by the current time.
    EXPECT_FALSE(std::filesystem::exists(dir.file("c.pdf")));
}

}  // namespace
}  // namespace trelmo

namespace trelmo {
namespace {

TEST(PdfWriter, AFullDiskKeepsTheEarlierFileAndLeavesNoOther) {
    // 200 x 200 random RGB: some 120 kB compressed, far beyond 16 kB.
    test::TempDir dir;
    const std::string target = dir.file("print.pdf");
    test::write_file(target, "earlier");
    const Image im = test::random_image(200, 200, test::kRGB8, 12);
    // Declared outside the block so that the message outlives the limit, which ends with the
    // block; the files are then read and compared without it.
    std::string e;
    {
        // A limit on file size stands in for a full disk: writing fails part of the way, after the
        // output has begun.
        const test::FileSizeLimit full(16 * 1024);
        e = test::error_of([&] { write_pdf(target, im, pdf_options(300, 300, PdfLevel::x4)); });
    }
    EXPECT_EQ(e, "Cannot write \"" + target + "\": File too large.");
    // The old content proves that the target is not opened for writing before the new file is
    // complete.
    EXPECT_EQ(test::read_file(target), "earlier");
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"print.pdf"});
}

// A PDF being written when the program is asked to end (SIGTERM, SIGINT, SIGHUP): its
// temporary file goes, the program ends by the signal, the earlier file stays.
TEST(PdfWriter, AnEndSignalWhileThePdfIsWrittenRemovesItsTemporaryFile) {
    // Large enough for the child to be still writing when the parent finds its temporary file.
    // Made once, before the forks, so each child has it at once.
    const Image big = test::random_image(3000, 3000, test::kRGB16, 13);  // 54 MB of samples
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        test::TempDir dir;
        const std::string target = dir.file("print.pdf");
        test::write_file(target, "earlier");
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child inherits the parent's signal settings. An ignored signal, such as SIGHUP
            // under nohup, would stay ignored, so all three are reset before the writer starts.
            for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
                std::signal(s, SIG_DFL);
            }
            // No exception may leave the child's branch, or the child would go on as a second copy
            // of the test program. _exit also skips destructors and exit handlers, so the child
            // does not clear away the directory that the parent is watching.
            try {
                write_pdf(target, big, pdf_options(300, 300, PdfLevel::x4), 16);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        bool sent = false;
        // Bounds the search, so that a temporary file under another name fails the test instead of
        // hanging it.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!sent && std::chrono::steady_clock::now() < give_up) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                // The file can vanish or be renamed between the listing and the question for its
                // size; with an error code that counts as not seen and does not throw.
                std::error_code ec;
                const std::string name = entry.path().filename().string();
                // The temporary file is known by its hidden name, built from the target's. A size
                // above zero means that writing has really begun, so the signal arrives in the
                // middle of it.
                if (name.rfind(".print.pdf.", 0) == 0 &&
                    std::filesystem::file_size(entry, ec) > 0 && !ec) {
                    ::kill(pid, signal);
                    sent = true;
                    break;
                }
            }
        }
        int status = 0;
        // Waits before checking whether the signal was sent, so no child is left running or
        // unreaped when the test fails. A child that got no signal ends by itself after its write.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(sent) << "the temporary file was never seen";
        // An ordinary exit, whether 0 after a finished write or 1 after an exception, is not
        // accepted.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before the signal came";
        // The parent must see the very signal it sent: cleaning up may not turn it into a normal
        // exit code.
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(test::read_file(target), "earlier");
        EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"print.pdf"});
    }
}

}  // namespace
}  // namespace trelmo

namespace trelmo {
namespace {

TEST(PdfWriter, PastTheCrossReferenceTablesTenDigitsX4WritesAStreamAndX1aIsRefused) {
    // The table's limit lowered to 2000 bytes: the image's objects lie beyond it.
    const Image im = test::random_image(64, 40, test::kRGB8, 21);
    test::TempDir dir;
    WriteOptions o = pdf_options(300, 300, PdfLevel::x4);
    // Lowers the limit so that the switch can be tested with a file of a few kilobytes; offsets of
    // ten digits would otherwise need one of about 10 GB.
    o.pdf.xref_table_limit = 2000;
    const std::string path = dir.file("big.pdf");
    write_pdf(path, im, o);
    const std::string bytes = test::read_file(path);
    // The newline in front keeps the search from matching startxref, which ends every PDF,
    // whichever kind of cross-reference it uses.
    EXPECT_EQ(bytes.find("\nxref\n"), std::string::npos);
    EXPECT_NE(bytes.find("/Type /XRef"), std::string::npos);
    EXPECT_EQ(test::run_command("qpdf --check '" + path + "' >/dev/null 2>&1"), 0);
    std::string info;
    // A second reader, independent of qpdf, has to find the Info dictionary through the stream as
    // well.
    ASSERT_EQ(test::run_command("pdfinfo '" + path + "' 2>&1", &info), 0);
    EXPECT_NE(info.find("PDF subtype:    PDF/X-4"), std::string::npos) << info;
    // qpdf finds the image through the stream: object 10 is the first image here.
    std::string json;
    // Counting the pages needs the catalog and the page tree, both of which are looked up through
    // the cross-reference.
    ASSERT_EQ(test::run_command("qpdf --show-npages '" + path + "'", &json), 0);
    EXPECT_EQ(json, "1\n");

    // X-1a is tied to PDF 1.4, and cross-reference streams only came with PDF 1.5, so there is
    // nothing to fall back on and the print is refused. Its 2560 random grey samples hardly
    // compress and pass the 2000 bytes.
    WriteOptions x1a = pdf_options(300, 300, PdfLevel::x1a);
    x1a.pdf.xref_table_limit = 2000;
    x1a.pdf.output_condition = "FOGRA39";
    const std::string refused = dir.file("refused.pdf");
    EXPECT_NE(
        test::error_of([&] { write_pdf(refused, test::random_image(64, 40, test::kL8, 22), x1a); })
            .find("the PDF/X-1a file passes the 10 GB that its cross-reference table can "
                  "address; save a print this large as PDF/X-4 (--pdf-x 4) or TIFF"),
        std::string::npos);
    // The refusal comes when data has already been written, and still only the earlier test file
    // remains.
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"big.pdf"});
}

}  // namespace
}  // namespace trelmo

namespace trelmo {
namespace {

TEST(PdfWriter, TitlesOfAnyTextReachReadersIntact) {
    // Parentheses and backslashes in a literal string, letters beyond ASCII in UTF-16, XML's
    // special characters escaped in the metadata.
    test::TempDir dir;
    // The second title is split after \\xBC because a hex escape takes in every hex digit that
    // follows, and the c of the next letters is one.
    for (const std::string& title :
         {std::string("Print (a) \\ b"), std::string("Dr\xC3\xBC"
                                                     "cke & <Linsen> \xE2\x80\x94 1")}) {
        SCOPED_TRACE(title);
        WriteOptions o = pdf_options(300, 300, PdfLevel::x4);
        o.pdf.title = title;
        const std::string path = dir.file("titled.pdf");
        write_pdf(path, test::random_image(8, 8, test::kRGB8, 30), o);
        std::string info;
        // Asks for UTF-8 so that the output can be compared with the title's own bytes, whatever
        // the locale.
        ASSERT_EQ(test::run_command("pdfinfo -enc UTF-8 '" + path + "'", &info), 0);
        // The newline at the end makes sure that nothing follows the title, such as a leftover
        // escape.
        EXPECT_NE(info.find("Title:           " + title + "\n"), std::string::npos) << info;
        std::string xmp;
        ASSERT_EQ(test::run_command("pdfinfo -meta '" + path + "'", &xmp), 0);
        // Built character by character from the plain title, so the ampersand of an entity just
        // added is not escaped again: & becomes &amp; and < becomes &lt;, each once.
        std::string escaped;
        for (const char c : title) {
            escaped += c == '&'   ? "&amp;"
                       : c == '<' ? "&lt;"
                       : c == '>' ? "&gt;"
                                  : std::string(1, c);
        }
        EXPECT_NE(xmp.find("<rdf:li xml:lang=\"x-default\">" + escaped + "</rdf:li>"),
                  std::string::npos)
            << xmp;
    }
}

}  // namespace
}  // namespace trelmo
