// trelmo-batch with a .pdf OUTPUT: the PDF/X print holds the samples of the TIFF print of the
// same job, on a page of the print's size; its options, and the prints, profiles and names it
// refuses with one line, leaving nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "support/batch_process.h"
#include "support/colour_profiles.h"
#include "support/pdf_reading.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;
using test::PdfReading;

// Each pair is a colour type and bits per sample. The 16-bit formats make the byte order of the
// samples matter in the comparison with the TIFF, and 16-bit CMYK shows that depth alone moves a
// CMYK print from PDF/X-1a to PDF/X-4.
const PixelFormat kRGB8{ColorType::RGB, 8};
const PixelFormat kRGB16{ColorType::RGB, 16};
const PixelFormat kL8{ColorType::L, 8};
const PixelFormat kCMYK8{ColorType::CMYK, 8};
const PixelFormat kCMYK16{ColorType::CMYK, 16};

// Three random views of one format and profile as TIFF files, and a job of 300 x 100 ppi
// on them (a print of 324 x 75 pixels).
struct PdfFixture {
    // Must stay the first member: seq and job are initialised from dir.file(), and members are
    // initialised in declaration order.
    test::TempDir dir;
    std::string seq = dir.file("seq");
    std::string job = dir.file("job.txt");

    PdfFixture(PixelFormat format, const std::vector<std::uint8_t>& profile) {
        fs::create_directory(seq);
        for (int i = 1; i <= 3; ++i) {
            WriteOptions o;
            o.icc_profile = profile;
            write_image(seq + "/" + std::to_string(i) + ".tif",
                        test::random_image(40, 30, format, static_cast<std::uint32_t>(i)), o);
        }
        test::write_file(job,
                         "hppi:300.0\nvppi:100.0\nlpic:49.0\nfw:20.0\nfh:15.0\nmarginh:2.0\n"
                         "Sequence direction:LR\nImages format:tif\n"
                         "Alignment pattern position:ext\n");
    }

    // What is in the folder beside the inputs and the captured output.
    std::vector<std::string> outputs() const {
        // Names are filtered rather than counted, so the result is what a run added. Any name
        // containing ".icc" is skipped because tests write press.icc and srgb.icc into the same
        // folder; an output with such a name would go unnoticed here.
        std::vector<std::string> names;
        for (const std::string& n : test::names_in(dir.path())) {
            if (n != "seq" && n != "job.txt" && n != "stdout.txt" && n != "stderr.txt" &&
                n.find(".icc") == std::string::npos) {
                names.push_back(n);
            }
        }
        return names;
    }
};

// Lays the pixels out as a PDF image stream stores them, row by row from the top, with 16-bit
// samples high byte first. The swap assumes a little-endian host: the sample 0x1234 lies in memory
// as 34 12 and is appended as 12 34. 8-bit samples are copied as they are.
std::string big_endian_samples(const Image& im) {
    std::string s;
    for (std::size_t y = 0; y < im.height(); ++y) {
        const auto* row = reinterpret_cast<const char*>(im.row(y));
        // Steps by whole samples, 1 or 2 bytes, so that row[i + 1] below is the other half of the
        // same sample.
        for (std::size_t i = 0; i < im.row_bytes(); i += im.format().bits / 8) {
            if (im.format().bits == 16) {
                s.push_back(row[i + 1]);
            }
            s.push_back(row[i]);
        }
    }
    return s;
}

// Runs one job twice, to a TIFF and to a PDF, and takes the TIFF as the reference: the decoded
// image streams of the PDF must equal its pixels byte for byte. No case passes --pdf-x, so the
// level checked is the one the program picks itself.
TEST(BatchPdf, ThePdfHoldsTheSamplesOfTheTiffOfTheSameJobOnAPageOfItsSize) {
    struct Case {
        const char* what;
        PixelFormat format;
        std::vector<std::uint8_t> profile;
        std::vector<std::string> options;
        const char* level;
    };
    // The expected levels follow the format: 8-bit CMYK and grey get PDF/X-1a, while RGB or 16
    // bits per sample needs PDF/X-4. The two CMYK cases carry the press profile in their views;
    // the grey one has no profile and names its printing condition by option.
    const std::vector<Case> cases = {
        {"RGB", kRGB8, {}, {}, "PDF/X-4"},
        {"CMYK with its press profile", kCMYK8, test::cmyk_profile(), {}, "PDF/X-1a"},
        {"16-bit RGB", kRGB16, {}, {"--output-intent", "press.icc"}, "PDF/X-4"},
        {"16-bit CMYK", kCMYK16, test::cmyk_profile(), {}, "PDF/X-4"},
        {"grey under a registered condition",
         kL8,
         {},
         {"--output-condition", "FOGRA39"},
         "PDF/X-1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfFixture f(c.format, c.profile);
        const std::vector<std::uint8_t> press = test::cmyk_profile();
        test::write_file(f.dir.file("press.icc"), std::string(press.begin(), press.end()));
        const std::string tif = f.dir.file("print.tif");
        const std::string pdf = f.dir.file("print.pdf");
        // The TIFF run leaves out the case's options, since PDF options are refused for an OUTPUT
        // that is not a .pdf.
        ASSERT_EQ(test::run_batch_process(f.dir, {"--quiet", f.job, f.seq, tif}).status, 0);
        std::vector<std::string> args = c.options;
        // The table is built before the fixture's folder exists, so it holds a bare "press.icc"
        // that becomes a full path only here.
        for (auto& a : args) {
            if (a == "press.icc") {
                a = f.dir.file(a);
            }
        }
        args.insert(args.end(), {f.job, f.seq, pdf});
        // Runs without --quiet, because the level on stderr and the "used lpic" line on stdout are
        // both checked below.
        const test::BatchProcess r = test::run_batch_process(f.dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string(c.level) + ", printing condition: "), std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("used lpic: "), std::string::npos);
        // Needs qpdf on the PATH. It exits with 0 only if it finds neither errors nor warnings in
        // the file's structure; PDF/X conformance is not part of that check.
        EXPECT_EQ(test::run_command("qpdf --check '" + pdf + "' >/dev/null 2>&1"), 0);

        const DecodedImage print = read_image(tif);
        const PdfReading reading(pdf);
        // The print may be spread over several image objects. Their samples are joined in the
        // order images() gives, which has to be the order of the print's rows for the comparison
        // to hold.
        std::string decoded;
        for (const int im : reading.images()) {
            const auto samples = test::qpdf_decoded_stream(pdf, im);
            ASSERT_TRUE(samples);
            decoded += *samples;
        }
        // Compared inside EXPECT_TRUE so that a failure prints a short message, not two long
        // binary strings. Equality also covers the number of samples.
        EXPECT_TRUE(decoded == big_endian_samples(print.image)) << "the samples differ";
        // 324 x 75 pixels at 300 x 100 ppi: 77.76 x 54 points.
        const std::vector<double> media =
            PdfReading::numbers(PdfReading::value(reading.object(reading.page()), "/MediaBox"));
        // The unequal resolutions make swapped axes visible: 324 * 72 / 300 = 77.76 and 75 * 72 /
        // 100 = 54, whereas a swap would give 233.28 x 18.
        EXPECT_EQ(media, (std::vector<double>{0, 0, 77.76, 54}));
    }
}

// The pixel box of an output line "NAME: ... x L..R, y T..B px ...", as a PDF box in points
// for a print `height` pixels high at `hppi` x `vppi`.
std::vector<double> reported_box(const std::string& out, const std::string& name, double hppi,
                                 double vppi, double height) {
    const std::size_t line = out.find(name + ": ");
    // EXPECT and not ASSERT, here and below: the fatal macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_NE(line, std::string::npos) << name << " in " << out;
    long l = 0;
    long r = 0;
    long t = 0;
    long b = 0;
    // Skips past "asked" before looking for " x ", so an " x " earlier on the line is not taken
    // for the start of the pixel range.
    const std::string text = out.substr(out.find(" x ", out.find("asked", line)) + 3);
    EXPECT_EQ(std::sscanf(text.c_str(), "%ld..%ld, y %ld..%ld", &l, &r, &t, &b), 4) << text;
    // Pixel rows count down from the top and PDF y counts up from the bottom, so the lower edge b
    // gives the smaller y. For a print 75 pixels high at 300 x 100 ppi, x 30..294, y 10..65
    // becomes 7.2, 7.2, 70.56, 46.8.
    return {l * 72.0 / hppi, (height - static_cast<double>(b)) * 72.0 / vppi, r * 72.0 / hppi,
            (height - static_cast<double>(t)) * 72.0 / vppi};
}

// Checks the samples against a TIFF made with the same --bleed and --marks, then compares the page
// boxes in the PDF with the boxes the same run reports on stdout. The report appears even with
// --quiet.
TEST(BatchPdf, WithBleedAndMarksTheSamplesAreTheTiffsAndTheBoxesThePressLayouts) {
    for (const PixelFormat format : {kRGB8, kCMYK8}) {
        SCOPED_TRACE(format.is_cmyk() ? "CMYK" : "RGB");
        // CMYK views need the press profile here, since an 8-bit CMYK print without a profile or a
        // named condition is refused.
        PdfFixture f(format, format.is_cmyk() ? test::cmyk_profile() : std::vector<std::uint8_t>{});
        const std::string tif = f.dir.file("print.tif");
        const std::string pdf = f.dir.file("print.pdf");
        ASSERT_EQ(test::run_batch_process(f.dir,
                                          {"--quiet", "--bleed", "3", "--marks", f.job, f.seq, tif})
                      .status,
                  0);
        const test::BatchProcess r = test::run_batch_process(
            f.dir, {"--quiet", "--bleed", "3", "--marks", f.job, f.seq, pdf});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::run_command("qpdf --check '" + pdf + "' >/dev/null 2>&1"), 0);
        const DecodedImage print = read_image(tif);
        const PdfReading reading(pdf);
        std::string decoded;
        for (const int im : reading.images()) {
            const auto samples = test::qpdf_decoded_stream(pdf, im);
            ASSERT_TRUE(samples);
            decoded += *samples;
        }
        EXPECT_TRUE(decoded == big_endian_samples(print.image)) << "the samples differ";

        std::string info;
        ASSERT_EQ(test::run_command("pdfinfo -box '" + pdf + "'", &info), 0);
        // The height comes from the TIFF, bleed and marks included, because the reported rows are
        // counted from the top of that whole image.
        const double h = static_cast<double>(print.image.height());
        const double mm = 25.4 / 72.0;
        // Pairs the label pdfinfo prints with the name the program uses for the same box in its
        // own report.
        const std::vector<std::pair<std::string, std::string>> boxes = {{"TrimBox", "trim"},
                                                                        {"BleedBox", "bleed box"}};
        for (const auto& [pdf_name, line] : boxes) {
            const std::vector<double> want = reported_box(r.out, line, 300, 100, h);
            const std::size_t at = info.find(pdf_name + ":");
            ASSERT_NE(at, std::string::npos) << info;
            // Cuts out the text between the label's colon and the end of its line, so numbers of
            // the next box are not read as well.
            const std::vector<double> got = PdfReading::numbers(info.substr(
                at + pdf_name.size() + 1, info.find('\n', at) - at - pdf_name.size() - 1));
            // Stops before the loop indexes got[0] to got[3].
            ASSERT_EQ(got.size(), 4u) << pdf_name;
            for (std::size_t k = 0; k < 4; ++k) {
                // The tolerance is in millimetres: 0.01 mm absorbs the rounding of pdfinfo's
                // printed points, yet is far below one pixel, which is about 0.085 mm at 300 ppi
                // and 0.254 mm at 100 ppi.
                EXPECT_NEAR(got[k] * mm, want[k] * mm, 0.01) << pdf_name << " " << k;
            }
        }
    }
}

TEST(BatchPdf, AnRgbPrintWithoutAnOutputProfileSaysItsIntentIsSrgbEvenWhenQuiet) {
    PdfFixture f(kRGB8, {});
    const test::BatchProcess r =
        test::run_batch_process(f.dir, {"--quiet", f.job, f.seq, f.dir.file("print.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole of stderr is compared, so the warning must survive --quiet and nothing else may be
    // printed with it.
    EXPECT_EQ(r.err,
              "warning: the PDF/X-4 output intent is sRGB, a display profile: strict PDF/X "
              "validators expect an output-device profile (give one with --output-intent "
              "PROFILE.icc)\n");
}

// Each case must fail with its status and message and add no file to the folder. Status 2 stands
// for a command line that is wrong in itself, status 1 for a profile, print or folder that turns
// out unusable.
TEST(BatchPdf, BadOptionsProfilesAndPrintsGiveOneLineAndLeaveNothing) {
    struct Case {
        const char* what;
        PixelFormat format;
        std::vector<std::string> args;  // after JOBFILE SEQUENCE_DIR OUTPUT
        std::string output;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an unknown level",
         kRGB8,
         {"--pdf-x", "3"},
         "print.pdf",
         2,
         "--pdf-x needs 1a or 4 (PDF/X-1a or PDF/X-4)"},
        {"PDF options for a TIFF",
         kRGB8,
         {"--pdf-x", "4"},
         "print.tif",
         2,
         "--pdf-x goes with an OUTPUT ending in .pdf"},
        {"an intent without its file",
         kRGB8,
         {"--output-intent"},
         "print.pdf",
         2,
         "--output-intent needs a PROFILE.icc"},
        {"a preview of a PDF",
         kRGB8,
         {"--preview", "views"},
         "print.pdf",
         2,
         "--preview reads the print back from a TIFF, PNG or JPEG OUTPUT"},
        {"a missing profile",
         kRGB8,
         {"--output-intent", "none.icc"},
         "print.pdf",
         1,
         "Cannot read the output intent"},
        {"a display profile",
         kRGB8,
         {"--output-intent", "srgb.icc"},
         "print.pdf",
         1,
         "is not an output-class (printer) ICC profile"},
        {"RGB at X-1a",
         kRGB8,
         {"--pdf-x", "1a"},
         "print.pdf",
         1,
         "this 8-bit RGB print needs PDF/X-4 (--pdf-x 4)"},
        {"CMYK without a condition",
         kCMYK8,
         {},
         "print.pdf",
         1,
         "PDF/X-1a needs the printing condition"},
        {"a folder that is not there", kRGB8, {}, "gone/print.pdf", 1, "Cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The views carry no profile, which is what brings the CMYK case to the refusal for a
        // missing printing condition.
        PdfFixture f(c.format, {});
        // A real sRGB profile is written so that its case fails on the profile's class. "none.icc"
        // is never written, so that case fails on reading.
        const std::vector<std::uint8_t> srgb = srgb_profile();
        test::write_file(f.dir.file("srgb.icc"), std::string(srgb.begin(), srgb.end()));
        // Options may follow the operands: the case's come last.
        std::vector<std::string> args = {"--quiet", f.job, f.seq, f.dir.file(c.output)};
        for (const std::string& a : c.args) {
            // File names, and the preview folder "views", become paths inside the fixture's
            // folder; a preview written in spite of the refusal would then show up in outputs().
            args.push_back(a.find(".icc") != std::string::npos || a == "views" ? f.dir.file(a) : a);
        }
        const test::BatchProcess r = test::run_batch_process(f.dir, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(first.find(c.message), std::string::npos) << "on its first line: " << r.err;
        // The streamed text is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(f.outputs().empty()) << "left behind: " << f.outputs().front();
    }
}

// The output intent of a PDF we wrote: its dictionary and the embedded profile, if any.
std::string output_intent_of(const std::string& path) {
    const PdfReading pdf(path);
    // Searches the raw bytes, so it depends on the writer putting this dictionary in the file
    // uncompressed and with exactly this spacing.
    const std::size_t at = pdf.bytes().find("<< /Type /OutputIntent ");
    if (at == std::string::npos) {
        return "";
    }
    // Takes everything up to and including the first ">>", which is the whole dictionary only as
    // long as no other dictionary is nested in it.
    const std::string dict = pdf.bytes().substr(at, pdf.bytes().find(">>", at) + 2 - at);
    const std::string profile = PdfReading::value(dict, "/DestOutputProfile");
    // Appending the profile's stream makes a comparison of two results cover the profile's
    // contents, not just the reference to it. The dictionary text is compared too, so the profile
    // must also have the same object number in both files.
    return dict + (profile.empty() ? "" : pdf.stream(PdfReading::reference(profile)));
}

// A single run writes both the canvas and the print. Their output intents and PDF versions must
// match, which shows that the PDF options reach the canvas as well.
TEST(BatchPdf, ACanvasBeforeCalibrationAsPdfTakesThePrintsPdfOptions) {
    const std::vector<std::uint8_t> press = test::cmyk_profile();
    struct Case {
        const char* what;
        PixelFormat format;
        std::vector<std::string> options;
        const char* intent;  // in the output intent's dictionary
    };
    for (const Case& c : std::vector<Case>{
             {"CMYK without a profile under a registered condition",
              kCMYK8,
              {"--output-condition", "FOGRA39"},
              "(FOGRA39)"},
             {"RGB at PDF/X-4 with a press profile",
              kRGB8,
              {"--pdf-x", "4", "--output-intent", "press.icc"},
              "/DestOutputProfile"},
         }) {
        SCOPED_TRACE(c.what);
        PdfFixture f(c.format, {});
        test::write_file(f.dir.file("press.icc"), std::string(press.begin(), press.end()));
        std::vector<std::string> args{"--quiet"};
        for (const std::string& a : c.options) {
            args.push_back(a == "press.icc" ? f.dir.file(a) : a);
        }
        // --uncalibrated takes the next argument as its file, so canvas.pdf has to follow it
        // directly, ahead of the three operands.
        for (const std::string& a : {std::string("--uncalibrated"), f.dir.file("canvas.pdf"), f.job,
                                     f.seq, f.dir.file("print.pdf")}) {
            args.push_back(a);
        }
        const test::BatchProcess r = test::run_batch_process(f.dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        // With a press profile given, the RGB case must not print the sRGB intent warning either.
        EXPECT_EQ(r.err, "");
        const std::string canvas = output_intent_of(f.dir.file("canvas.pdf"));
        // Checked before the two files are compared, because two missing intents would both be
        // empty strings and compare equal.
        EXPECT_NE(canvas.find(c.intent), std::string::npos) << canvas;
        EXPECT_EQ(canvas, output_intent_of(f.dir.file("print.pdf")));
        EXPECT_EQ(PdfReading(f.dir.file("canvas.pdf")).version(),
                  PdfReading(f.dir.file("print.pdf")).version());
        EXPECT_EQ(
            test::run_command("qpdf --check '" + f.dir.file("canvas.pdf") + "' >/dev/null 2>&1"),
            0);
    }
}

// The variable is set for the child process only. The full error line is compared, and the empty
// folder shows that no print was written.
TEST(BatchPdf, ASourceDateEpochThatIsNoNumberIsRefusedBeforeTheRun) {
    PdfFixture f(kRGB8, {});
    const test::BatchProcess r = test::run_batch_process(
        f.dir, {"--quiet", f.job, f.seq, f.dir.file("print.pdf")}, {"SOURCE_DATE_EPOCH=soon"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "trelmo-batch: SOURCE_DATE_EPOCH \"soon\" is not a number of seconds since 1970 "
              "(as the date of the PDF).\n");
    EXPECT_TRUE(f.outputs().empty());
}

TEST(BatchPdf, TheSameJobAtTheSameSourceDateGivesTheSameFile) {
    // The same name in two folders (the title is the file's name).
    PdfFixture f(kCMYK8, test::cmyk_profile());
    // Both runs share one fixture and differ only in the output folder, so the folder's path must
    // not find its way into the PDF.
    for (const char* folder : {"a", "b"}) {
        fs::create_directory(f.dir.file(folder));
        ASSERT_EQ(test::run_batch_process(
                      f.dir, {"--quiet", f.job, f.seq, f.dir.file(folder) + "/print.pdf"},
                      {"SOURCE_DATE_EPOCH=1798000000"})
                      .status,
                  0);
    }
    // Byte equality means that the current time or a random file identifier would break this test;
    // the date has to come from SOURCE_DATE_EPOCH.
    EXPECT_TRUE(test::read_file(f.dir.file("a/print.pdf")) ==
                test::read_file(f.dir.file("b/print.pdf")));
}

}  // namespace
}  // namespace trelmo
