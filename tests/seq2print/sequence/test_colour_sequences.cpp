// Colour through a whole job run: a CMYK sequence stays CMYK (background, targets and strips
// in inks, white no ink, black K alone) and carries its profile; views in another colour
// space than element 0's are converted as LittleCMS converts them; a profile that does not
// fit the print is left out with a warning; every view is turned upright before it is fitted.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "imaging/image_ops.h"
#include "imaging/view_colour.h"
#include "seq2print/run/job_run.h"
#include "seq2print/sequence/readim.h"
#include "seq2print/sequence/view_shape.h"
#include "support/colour_profiles.h"
#include "support/pixel_test_util.h"
#include "support/test_support.h"
#include "support/worked_job.h"

namespace trelmo {
namespace {

using test::pixel_at;

const PixelFormat kCMYK8{ColorType::CMYK, 8};

// The worked job of the canvas: 600 x 100 ppi, 40 lpi, a 20 x 10 mm frame with 2 mm margins,
// "External" targets. Views of 400 x 300 fit as 21 cells by 39 rows; the picture starts at
// row 8 (the margin) and, for n views, at column 7 n cpw + (31 - 21) n cpw / 2.
EngineJob colour_job() {
    EngineJob job = test::worked_job();
    job.direction = "RL";  // element 0 is file 1
    job.imformat = "tif";
    return job;
}

void write_view(const test::TempDir& dir, int number, PixelFormat f, const Color& colour,
                const std::vector<std::uint8_t>& profile = {}, const std::string& ext = "tif") {
    WriteOptions options;
    options.icc_profile = profile;
    write_image(dir.file(std::to_string(number) + "." + ext), Image(400, 300, f, colour), options);
}

// A solid 8-bit CIELab TIFF view.
void write_lab_view(const test::TempDir& dir, int number, int l8, int a, int b) {
    TIFF* t = TIFFOpen(dir.file(std::to_string(number) + ".tif").c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 400);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 300);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 300);
    std::vector<std::uint8_t> row(400 * 3);
    for (std::size_t x = 0; x < 400; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(l8);
        row[3 * x + 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(a));
        row[3 * x + 2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(b));
    }
    for (std::uint32_t y = 0; y < 300; ++y) {
        TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
}

std::vector<int> srgb_of_lab(double l, double a, double b) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOOPTIMIZE);
    const cmsCIELab in{l, a, b};
    std::uint8_t out[3] = {};
    cmsDoTransform(t, &in, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return {out[0], out[1], out[2]};
}

void expect_near(const std::vector<int>& got, const std::vector<int>& want, int tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << "sample " << i;
    }
}

struct JobRun {
    Image canvas;  // before calibration
    JobResult result;
    std::vector<std::string> notes;
    std::vector<std::string> warnings;
};

JobRun run(const test::TempDir& dir, const std::string& imformat = "tif") {
    JobRun r;
    test::ScriptedPrompt prompt;
    JobRunHooks hooks;
    hooks.before_calibrate = [&](const Image& canvas, const std::vector<std::uint8_t>&) {
        r.canvas = canvas;
    };
    hooks.on_colour_note = [&](const std::string& s) { r.notes.push_back(s); };
    hooks.on_warning = [&](const std::string& s) { r.warnings.push_back(s); };
    EngineJob job = colour_job();
    job.imformat = imformat;
    r.result = run_job(job, dir.path().string(), prompt, hooks);
    return r;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ColourSequence, CmykStaysCmykWithWhiteAsNoInkAndBlackAsKAlone) {
    test::TempDir dir;
    const std::vector<std::uint8_t> profile = test::cmyk_profile();
    write_view(dir, 1, kCMYK8, Color{10, 20, 30, 40}, profile);
    write_view(dir, 2, kCMYK8, Color{200, 0, 50, 0}, profile);
    const JobRun r = run(dir);
    ASSERT_EQ(r.canvas.format(), kCMYK8);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_TRUE(r.notes.empty());
    // Two views: cpw 8, cell 16; the picture starts at column 7 * 16 + 80 = 192, row 8.
    EXPECT_EQ(pixel_at(r.canvas, 192 + 5 * 16, 27), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(pixel_at(r.canvas, 192 + 5 * 16 + 8, 27), (std::vector<int>{200, 0, 50, 0}));
    // The background of cell 10 in the margin: a black strip then a white one.
    for (std::size_t x = 160; x < 176; ++x) {
        EXPECT_EQ(pixel_at(r.canvas, x, 0),
                  (x < 168 ? std::vector<int>{0, 0, 0, 255} : std::vector<int>{0, 0, 0, 0}))
            << x;
    }
    // Margins hold only the background, the targets and their marks: K alone, on the canvas
    // and, after calibration, in the print.
    for (const Image* im : {&r.canvas, &r.result.image}) {
        ASSERT_EQ(im->format(), kCMYK8);
        int full_k = 0;
        for (std::size_t y = 0; y < 8; ++y) {
            for (std::size_t x = 0; x < im->width(); ++x) {
                const std::vector<int> px = pixel_at(*im, x, y);
                ASSERT_EQ(px[0] + px[1] + px[2], 0) << "x " << x << " y " << y;
                full_k += px[3] == 255 ? 1 : 0;
            }
        }
        EXPECT_GT(full_k, 0);
    }
    EXPECT_EQ(r.result.icc_profile, profile);

    // The print is a separated TIFF with the profile.
    const std::string print = dir.file("print.tif");
    write_image(print, r.result.image, WriteOptions{600, 100, r.result.icc_profile});
    const DecodedImage back = read_image(print);
    EXPECT_EQ(back.image, r.result.image);
    EXPECT_EQ(back.icc_profile, profile);
}

TEST(ColourSequence, CmykAndLabViewsAmongRgbOnesAreConvertedAsLittleCmsDoes) {
    // Element 0 with the sRGB profile, or with none (the views then go into sRGB as well).
    const std::vector<std::uint8_t> cmyk = test::cmyk_profile();
    for (const bool profiled : {true, false}) {
        SCOPED_TRACE(profiled ? "element 0 with sRGB" : "element 0 without a profile");
        test::TempDir dir;
        write_view(dir, 1, test::kRGB8, Color{10, 200, 30, 0},
                   profiled ? srgb_profile() : std::vector<std::uint8_t>{});
        write_view(dir, 2, kCMYK8, Color{30, 60, 0, 20}, cmyk);
        write_lab_view(dir, 3, 153, 20, -30);  // L 153 / 255 * 100 = 60
        const JobRun r = run(dir);
        ASSERT_EQ(r.canvas.format(), test::kRGB8);
        // Three views: cpw 5, cell 15; the picture starts at column 105 + 75 = 180.
        const std::size_t cell = 180 + 5 * 15;
        EXPECT_EQ(pixel_at(r.canvas, cell, 27), (std::vector<int>{10, 200, 30}));
        expect_near(pixel_at(r.canvas, cell + 5, 27), test::srgb_of_cmyk(cmyk, {30, 60, 0, 20}), 1);
        expect_near(pixel_at(r.canvas, cell + 10, 27), srgb_of_lab(60, 20, -30), 1);
        ASSERT_EQ(r.notes.size(), 2u);
        EXPECT_TRUE(has(r.notes[0], "2.tif") && has(r.notes[0], "CMYK")) << r.notes[0];
        EXPECT_TRUE(has(r.notes[1], "3.tif") && has(r.notes[1], "Lab")) << r.notes[1];
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_EQ(r.result.icc_profile, profiled ? srgb_profile() : std::vector<std::uint8_t>{});
    }
}

TEST(ColourSequence, ALabFirstViewGivesAnSrgbPrintWithTheSrgbProfile) {
    test::TempDir dir;
    write_lab_view(dir, 1, 153, 20, -30);
    write_view(dir, 2, test::kRGB8, Color{1, 2, 3, 0});
    const JobRun r = run(dir);
    ASSERT_EQ(r.canvas.format(), test::kRGB8);
    expect_near(pixel_at(r.canvas, 192 + 5 * 16, 27), srgb_of_lab(60, 20, -30), 1);
    EXPECT_EQ(pixel_at(r.canvas, 192 + 5 * 16 + 8, 27), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.result.icc_profile, srgb_profile());
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_TRUE(has(r.notes[0], "1.tif") && has(r.notes[0], "from Lab")) << r.notes[0];
}

// A Lab view that sets the print's colours ("LR": element 0 is the last file) is read whole
// before the others; it is still warned of when its shape is not view 1's.
TEST(ColourSequence, ALabFirstElementOfAnotherShapeThanViewOneIsWarnedOf) {
    test::TempDir dir;
    write_image(dir.file("1.tif"), Image(400, 200, test::kRGB8, Color{1, 2, 3, 0}), {});
    write_lab_view(dir, 2, 153, 20, -30);
    EngineJob job = colour_job();
    job.direction = "LR";
    test::ScriptedPrompt prompt;
    std::vector<std::string> warnings;
    JobRunHooks hooks;
    hooks.on_warning = [&](const std::string& s) { warnings.push_back(s); };
    run_job(job, dir.path().string(), prompt, hooks);
    EXPECT_EQ(warnings, std::vector<std::string>{stretched_view_warning(
                            dir.file("2.tif"), {400, 300}, dir.file("1.tif"), {400, 200})});
}

TEST(ColourSequence, AnRgbViewAmongCmykOnesGoesIntoTheCmykProfile) {
    test::TempDir dir;
    const std::vector<std::uint8_t> cmyk = test::cmyk_profile();
    write_view(dir, 1, kCMYK8, Color{0, 0, 0, 0}, cmyk);
    write_view(dir, 2, test::kRGB8, Color{200, 40, 90, 0});
    const JobRun r = run(dir);
    ASSERT_EQ(r.canvas.format(), kCMYK8);
    expect_near(pixel_at(r.canvas, 192 + 5 * 16 + 8, 27), test::cmyk_of_srgb(cmyk, {200, 40, 90}),
                1);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.result.icc_profile, cmyk);
}

TEST(ColourSequence, WithoutACmykProfileThePlainInkFormulaIsUsedAndSaidSo) {
    test::TempDir dir;
    write_view(dir, 1, kCMYK8, Color{0, 0, 0, 0});
    write_view(dir, 2, test::kRGB8, Color{255, 0, 0, 0});
    write_lab_view(dir, 3, 153, 20, -30);  // to sRGB by LittleCMS first
    const JobRun r = run(dir);
    // Three views: cpw 5, cell 15; the picture starts at column 180.
    const std::size_t cell = 180 + 5 * 15;
    EXPECT_EQ(pixel_at(r.canvas, cell + 5, 27), (std::vector<int>{0, 255, 255, 0}));
    const std::vector<int> rgb = srgb_of_lab(60, 20, -30);
    const int top = std::max({rgb[0], rgb[1], rgb[2]});
    std::vector<int> inks;
    for (const int v : rgb) {
        inks.push_back(((top - v) * 255 + top / 2) / top);
    }
    inks.push_back(255 - top);
    expect_near(pixel_at(r.canvas, cell + 10, 27), inks, 2);
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_TRUE(has(r.warnings[0], "2.tif") && has(r.warnings[0], "plain ink formula"))
        << r.warnings[0];
    EXPECT_TRUE(has(r.warnings[1], "3.tif") && has(r.warnings[1], "plain ink formula"))
        << r.warnings[1];
}

TEST(ColourSequence, AProfileThatDoesNotFitThePrintIsLeftOutWithAWarning) {
    struct Case {
        const char* name;
        PixelFormat format;
        std::vector<std::uint8_t> profile;
        const char* reason;
        std::string ext = "tif";
    };
    const std::vector<Case> cases = {
        {"grey view, RGB profile", test::kL8, srgb_profile(), "is for RGB but the print is grey"},
        {"grey JPEG, RGB profile", test::kL8, srgb_profile(), "is for RGB but the print is grey",
         "jpg"},
        {"RGB view, CMYK profile", test::kRGB8, test::cmyk_profile(),
         "is for CMYK but the print is RGB"},
        {"CMYK view, grey profile", kCMYK8, grey_profile(), "is for grey but the print is CMYK"},
        {"RGB view, damaged profile", test::kRGB8, {1, 2, 3, 4, 5}, "cannot be used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        write_view(dir, 1, c.format, white(c.format), c.profile, c.ext);
        write_view(dir, 2, c.format, black(c.format), {}, c.ext);
        const JobRun r = run(dir, c.ext);
        EXPECT_TRUE(r.result.icc_profile.empty());
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_TRUE(has(r.warnings[0], "1." + c.ext) && has(r.warnings[0], c.reason))
            << r.warnings[0];
        const std::string print = dir.file("print.tif");
        write_image(print, r.result.image, WriteOptions{600, 100, r.result.icc_profile});
        EXPECT_TRUE(read_image(print).icc_profile.empty());
    }
}

// Profiles that LittleCMS opens (their header and tag directory read well) but cannot build
// a transform from or into.
struct DamagedProfile {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<DamagedProfile> damaged_cmyk_profiles() {
    const std::vector<std::uint8_t> good = test::cmyk_profile();
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 300);
    // The table into the inks (B2A0) starts 8 bytes into the table out of them (A2B0), and
    // the other way round.
    std::vector<std::uint8_t> overlapping = good;
    const auto tag_entry = [&](const char* sig) {
        const std::size_t count = static_cast<std::size_t>(good[131]);
        for (std::size_t i = 0; i < count; ++i) {
            if (std::equal(sig, sig + 4, good.begin() + 132 + 12 * i)) {
                return 132 + 12 * i;
            }
        }
        ADD_FAILURE() << "no tag " << sig;
        return std::size_t{0};
    };
    const std::size_t from_inks = tag_entry("A2B0");
    const std::size_t into_inks = tag_entry("B2A0");
    for (const auto& [to, from] :
         {std::pair{into_inks, from_inks}, std::pair{from_inks, into_inks}}) {
        std::copy(good.begin() + from + 4, good.begin() + from + 8, overlapping.begin() + to + 4);
        overlapping[to + 7] = static_cast<std::uint8_t>(overlapping[to + 7] + 8);
    }
    // A CMYK header over the tags of an RGB matrix profile.
    std::vector<std::uint8_t> relabelled = srgb_profile();
    const char cmyk[4] = {'C', 'M', 'Y', 'K'};
    std::copy(cmyk, cmyk + 4, relabelled.begin() + 16);
    return {{"cut to 300 bytes", cut},
            {"overlapping tags", overlapping},
            {"CMYK header over RGB tags", relabelled}};
}

TEST(ColourSequence, AProfileThatOpensButConvertsNothingIsLeftOutNamingItsOwnFile) {
    for (const DamagedProfile& p : damaged_cmyk_profiles()) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(profile_usable_for(p.bytes, ColourSpace::cmyk));
        EXPECT_FALSE(profile_usable_as_target(p.bytes, ColourSpace::cmyk));
        {
            SCOPED_TRACE("element 0's profile");
            test::TempDir dir;
            write_view(dir, 1, kCMYK8, Color{0, 0, 0, 0}, p.bytes);
            write_view(dir, 2, test::kRGB8, Color{255, 0, 0, 0});
            const JobRun r = run(dir);
            EXPECT_TRUE(r.result.icc_profile.empty());
            ASSERT_EQ(r.warnings.size(), 2u);
            EXPECT_TRUE(has(r.warnings[0], "1.tif") && has(r.warnings[0], "cannot be used"))
                << r.warnings[0];
            EXPECT_TRUE(has(r.warnings[1], "2.tif") && has(r.warnings[1], "plain ink formula"))
                << r.warnings[1];
            EXPECT_EQ(pixel_at(r.canvas, 192 + 5 * 16 + 8, 27), (std::vector<int>{0, 255, 255, 0}));
        }
        {
            SCOPED_TRACE("a later view's profile");
            test::TempDir dir;
            write_view(dir, 1, test::kRGB8, Color{10, 200, 30, 0}, srgb_profile());
            write_view(dir, 2, kCMYK8, Color{0, 255, 255, 0}, p.bytes);
            const JobRun r = run(dir);
            EXPECT_EQ(r.result.icc_profile, srgb_profile());
            ASSERT_EQ(r.warnings.size(), 2u);
            EXPECT_TRUE(has(r.warnings[0], "2.tif") && has(r.warnings[0], "cannot be used"))
                << r.warnings[0];
            EXPECT_TRUE(has(r.warnings[1], "2.tif") && has(r.warnings[1], "plain ink formula"))
                << r.warnings[1];
            EXPECT_EQ(pixel_at(r.canvas, 192 + 5 * 16 + 8, 27), (std::vector<int>{255, 0, 0}));
        }
    }
}

TEST(ColourSequence, ViewsAreTurnedUprightBeforeTheyAreFitted) {
    // A 300 x 100 file with orientation 6 is a 100 x 300 portrait: height-limited in the
    // 20 x 10 mm frame, 10 / 3 mm wide = 5 cells at 40 lpi, 39 rows at 100 ppi.
    test::TempDir dir;
    Image stored(300, 100, test::kL8, Color{0, 0, 0, 0});
    for (std::size_t y = 0; y < 100; ++y) {
        for (std::size_t x = 150; x < 300; ++x) {
            stored.row(y)[x] = 255;  // the right half of the stored rows: the bottom upright
        }
    }
    write_image(dir.file("1.tif"), stored, WriteOptions{});
    {
        TIFF* t = TIFFOpen(dir.file("1.tif").c_str(), "r+");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
        TIFFRewriteDirectory(t);
        TIFFClose(t);
    }
    test::ScriptedPrompt prompt;
    const SequenceImages seq = readim(20, 10, 40, 100, "tif", "RL", dir.path().string(), prompt);
    ASSERT_EQ(seq.images.size(), 1u);
    EXPECT_EQ(seq.images[0].width(), 5u);
    EXPECT_EQ(seq.images[0].height(), 39u);
    EXPECT_EQ(pixel_at(seq.images[0], 2, 2)[0], 0);     // top: black
    EXPECT_EQ(pixel_at(seq.images[0], 2, 36)[0], 255);  // bottom: white
}

// Sets the Orientation tag of a TIFF written already.
void turn(const std::string& path, int orientation) {
    TIFF* t = TIFFOpen(path.c_str(), "r+");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    TIFFRewriteDirectory(t);
    TIFFClose(t);
}

// An 8-bit CIELab TIFF of random samples.
void write_random_lab(const std::string& path, std::uint32_t width, std::uint32_t height) {
    const Image samples = test::random_image(width, height, test::kRGB8, 77);
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    for (std::uint32_t y = 0; y < height; ++y) {
        TIFFWriteScanline(t, const_cast<std::uint8_t*>(samples.row(y)), y, 0);
    }
    TIFFClose(t);
}

TEST(ColourSequence, TurnedViewsInOtherColoursFitAsTheWholeConvertedUprightViewDoes) {
    // Views of random pixels stored turned, converted as their rows come: each fit is the
    // bytes of the whole view read, converted, turned upright and resized.
    const std::vector<std::uint8_t> cmyk = test::cmyk_profile();
    struct View {
        std::string kind;  // rgb, cmyk (with its profile), bare-cmyk (none), lab
        int orientation;
    };
    const std::vector<std::vector<View>> sequences = {
        {{"rgb", 1}, {"cmyk", 6}, {"lab", 8}, {"bare-cmyk", 5}},
        {{"lab", 6}, {"rgb", 7}, {"cmyk", 1}},
        {{"bare-cmyk", 1}, {"lab", 6}, {"rgb", 8}},
    };
    for (const std::vector<View>& views : sequences) {
        SCOPED_TRACE(views.front().kind + " first");
        test::TempDir dir;
        for (std::size_t i = 0; i < views.size(); ++i) {
            const View& v = views[i];
            const bool turned = v.orientation >= 5;
            const std::uint32_t w = turned ? 300 : 400;
            const std::uint32_t h = turned ? 400 : 300;
            const std::string path = dir.file(std::to_string(i + 1) + ".tif");
            WriteOptions options;
            if (v.kind == "lab") {
                write_random_lab(path, w, h);
            } else {
                options.icc_profile = v.kind == "cmyk" ? cmyk : srgb_profile();
                if (v.kind == "bare-cmyk") {
                    options.icc_profile.clear();
                }
                const PixelFormat f = v.kind == "rgb" ? test::kRGB8 : kCMYK8;
                write_image(path, test::random_image(w, h, f, static_cast<std::uint32_t>(i)),
                            options);
            }
            if (v.orientation != 1) {
                turn(path, v.orientation);
            }
        }
        test::ScriptedPrompt prompt;
        const SequenceImages seq =
            readim(20, 10, 40, 100, "tif", "RL", dir.path().string(), prompt);
        ASSERT_EQ(seq.images.size(), views.size());
        ColourMessages messages;
        DecodedImage first = read_image(dir.file("1.tif"), nullptr, messages);
        const ColourTarget target = print_colour_target(first, dir.file("1.tif"), messages);
        EXPECT_EQ(seq.icc_profile, target.icc_profile);
        for (std::size_t i = 0; i < views.size(); ++i) {
            const std::string path = dir.file(std::to_string(i + 1) + ".tif");
            const DecodedImage whole = read_image(path, i == 0 ? nullptr : &target, messages);
            const Image fit =
                resize_bicubic(whole.image, seq.images[i].width(), seq.images[i].height());
            EXPECT_TRUE(seq.images[i] == fit) << views[i].kind << " " << views[i].orientation;
        }
    }
}

}  // namespace
}  // namespace trelmo
