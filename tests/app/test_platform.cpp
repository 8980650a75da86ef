// The platform: description and tag, profiles, free memory, the main window's geometry,
// title and icon.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "app/app_test_fixture.h"
#include "app/defjob.h"
#include "app/icon_32.h"
#include "app/main_window.h"
#include "app/platform_description.h"
#include "app/platform_profile.h"
#include "base/free_memory.h"

namespace trelmo::test {
namespace {

// Follows the platform from its description to the window it leads to. The first five characters
// of the description are the tag, the tag selects a profile, and the profile's width and height
// give the window its size and, with the screen size, its position. defjob joins such a profile to
// the job tables and the remembered job folder. The free memory and the icon bytes are checked on
// their own, and the last test opens a real window from a profile.
TEST(PlatformTag, IsTheFirstFiveCharactersOfTheDescription) {
    EXPECT_EQ(platform_tag("Windows-10-10.0.19045"), "Windo");
    EXPECT_EQ(platform_tag("macOS-14.2-arm64"), "macOS");
    EXPECT_EQ(platform_tag("Linux-6.1.0-x86_64"), "Linux");
    EXPECT_EQ(platform_tag("SunOS"), "SunOS");
    // A description shorter than five characters is its own tag.
    EXPECT_EQ(platform_tag("AIX"), "AIX");
}

TEST(PlatformDescription, NamesThisSystemReleaseAndMachine) {
    const std::string description = system_platform_description();
#if defined(__linux__)
    EXPECT_EQ(platform_tag(description), "Linux");
    // Two dashes part the system, the release and the machine. A Linux release may hold dashes of
    // its own, so more are accepted.
    EXPECT_GE(std::count(description.begin(), description.end(), '-'), 2) << description;
#elif defined(_WIN32)
    EXPECT_EQ(platform_tag(description), "Windo");
#elif defined(__APPLE__)
    EXPECT_EQ(platform_tag(description), "macOS");
#endif
}

TEST(PlatformProfile, EachKnownPlatformHasItsSizesAndLabelWidth) {
    struct Case {
        std::string os;
        int width;
        int label_width;
    };
    for (const Case& c : {Case{"Windo", 300, 32}, Case{"macOS", 350, 28}, Case{"Linux", 350, 32}}) {
        SCOPED_TRACE(c.os);
        const std::optional<JobPars> pars = platform_profile(c.os, "/jobs");
        ASSERT_TRUE(pars.has_value());
        EXPECT_EQ(pars->title, "Open job file");
        EXPECT_EQ(pars->icon, "");
        EXPECT_EQ(pars->soft_name, "Trelmo 4.3.1");
        EXPECT_EQ(pars->initialdir, "/jobs");
        EXPECT_EQ(pars->width, c.width);
        EXPECT_EQ(pars->height, 570);
        EXPECT_EQ(pars->label_width, c.label_width);
        EXPECT_EQ(pars->OS, c.os);
    }
    // The tag must match exactly, case included: "linux" is not "Linux", and "Win32" is not
    // "Windo". An unknown tag gives no profile at all, not a default one, so the caller has to
    // test the result.
    for (const char* os : {"FreeB", "", "linux", "Darwi", "Win32"}) {
        EXPECT_FALSE(platform_profile(os, "").has_value()) << os;
    }
}

TEST(Defjob, GivesTheJobTablesAndTheProfileStartingInJobpath) {
    Paths paths = default_paths();
    // Replaces the default job folder, so the check on initialdir below shows that the value comes
    // from these paths.
    set_path(paths, "jobpath", "/home/u/jobs");
    const JobTables tables = defjob("Linux", paths);
    EXPECT_EQ(tables.fields.size(), 6u);
    EXPECT_EQ(tables.buttons.button_groups.size(), 3u);
    EXPECT_EQ(tables.job_pars.initialdir, std::filesystem::path("/home/u/jobs").string());
    EXPECT_EQ(tables.job_pars.width, 350);
}

TEST(FreeMemory, IsReadFromTheSystem) {
    const std::uint64_t free = system_free_memory();
    EXPECT_GT(free, 0u);
    EXPECT_LT(free, std::uint64_t{1} << 50);  // below a petabyte: bytes, not a unit mix-up
}

// Each position is half the screen less half the window, cut to an integer only at the end. For a
// 201 wide screen and a 350 wide window that is 100.5 - 175 = -74.5, which becomes -74. Halving
// 201 as an integer would give 100 - 175 = -75, and so would rounding down, so the last case tells
// these ways apart.
TEST(CentredGeometry, HalvesAreRealNumbersTruncatedTowardZero) {
    struct Case {
        QSize screen;
        int width;
        int height;
        int x;
        int y;
    };
    const std::vector<Case> cases = {
        {{801, 1000}, 300, 570, 250, 215},  // 250.5 truncated
        {{801, 1000}, 350, 570, 225, 215},  // 225.5 truncated
        {{1920, 1080}, 350, 570, 785, 255},
        {{200, 400}, 350, 570, -75, -85},  // a small screen gives negative positions
        {{201, 401}, 350, 570, -74, -84},  // -74.5 and -84.5 truncated toward zero
    };
    for (const Case& c : cases) {
        const WindowGeometry g = centred_geometry(c.screen, c.width, c.height);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.x, c.x) << c.screen.width();
        EXPECT_EQ(g.y, c.y) << c.screen.height();
    }
}

TEST(Icon, IsA32By32RgbaPng) {
    const auto bytes = get_icon_32();
    // The next check reads eight bytes, so a shorter array has to stop the test here.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8),
              std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR: width 32, height 32, 8 bits per sample, colour type 6 (RGBA).
    const std::uint8_t expected_ihdr[] = {0, 0, 0, 32, 0, 0, 0, 32, 8, 6};
    // The IHDR fields start at byte 16, after the 8-byte signature, the 4-byte chunk length and
    // the 4-byte chunk name. PNG stores width and height with the high byte first, so 32 is 0, 0,
    // 0, 32.
    EXPECT_TRUE(std::equal(std::begin(expected_ihdr), std::end(expected_ihdr), bytes.data() + 16));
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"));
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);      // transparent corner
    EXPECT_EQ(qAlpha(image.pixel(16, 16)), 255);  // opaque middle
}

// Adds nothing to AppTest; it gives the window test a suite name of its own.
class MainWindowTest : public AppTest {};

TEST_F(MainWindowTest, OpensTitledWithTheIconAtTheCentredGeometry) {
    const JobPars pars = *platform_profile("Windo", "");
    // A QPointer turns null when its widget is destroyed, which lets the end of the test see the
    // deletion without touching a dead object.
    QPointer<QWidget> root = getroot(pars, QSize(801, 1000));
    ASSERT_FALSE(root.isNull());
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->windowTitle().toStdString(), "Trelmo 4.3.1");
    EXPECT_EQ(root->size(), QSize(300, 570));
    // The same numbers as the first centring case: 400.5 - 150 = 250.5 gives 250, and 500 - 285
    // gives 215.
    EXPECT_EQ(root->pos(), QPoint(250, 215));
    EXPECT_FALSE(root->windowIcon().isNull());
    EXPECT_EQ(root->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    // Closing the window destroys it.
    root->close();
    // A deferred deletion waits for an event loop, and none is running here, so the pending delete
    // events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(root.isNull());
}

}  // namespace
}  // namespace trelmo::test
