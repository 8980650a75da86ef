// The views step of the workshop window offscreen, driven by typing and clicks: the live
// wobble preview moves a near square by the predicted shift, a click on the picture makes
// its depth the focus, the views written equal trelmo-views' own, refusals stand beside their
// entries, and a close while the views are written leaves no folder behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <random>

#include "app/qt_test_app.h"
#include "app/scripted_dialogs.h"
#include "imaging/codecs/codec.h"
#include "preview/view_widget.h"
#include "support/batch_process.h"
#include "support/test_support.h"
#include "workshop/step_messages.h"
#include "workshop/views_page.h"
#include "workshop/workshop_input.h"
#include "workshop/workshop_window.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::refusal_text;
using test::type_into;

// Upper limit for waits on background work; qWaitFor returns as soon as its condition holds, so
// only a run that hangs costs the full two minutes.
constexpr int kWorkTimeoutMs = 120000;
// Three bytes to a pixel: write_scene and red_left both index a row by 3 * x and rely on it.
const PixelFormat kRGB8{ColorType::RGB, 8};
const PixelFormat kGrey8{ColorType::L, 8};

// A red square (the near object, depth 1) on a grey noise texture (depth 0.25).
struct Scene {
    // All in pixels. The square covers columns left to left + side - 1 and rows top to top + side
    // - 1, and has to lie inside the picture.
    std::size_t width, height, left, top, side;
};

// The generator's seed is fixed, so the same Scene gives the same pixels on each call, and results
// can be compared between runs.
void write_scene(const Scene& s, const std::string& picture, const std::string& depth) {
    Image pic(s.width, s.height, kRGB8);
    // The whole map starts at the background's 64 (64 / 255 is about 0.251); the loop then raises
    // only the square's pixels to 255, depth 1.
    Image map(s.width, s.height, kGrey8, Color{64, 0, 0, 0});
    std::mt19937 noise(7);
    for (std::size_t y = 0; y < s.height; ++y) {
        std::uint8_t* p = pic.row(y);
        for (std::size_t x = 0; x < s.width; ++x) {
            const bool in = x >= s.left && x < s.left + s.side && y >= s.top && y < s.top + s.side;
            // Drawn for the square's pixels too, so the background's texture doesn't depend on
            // where the square is. The values run from 60 to 119, well under the 180 that red_left
            // asks of red.
            const auto g = static_cast<std::uint8_t>(60 + noise() % 60);
            p[3 * x] = in ? 230 : g;
            p[3 * x + 1] = in ? 20 : g;
            p[3 * x + 2] = in ? 20 : g;
            if (in) {
                map.row(y)[x] = 255;
            }
        }
    }
    write_image(picture, pic, WriteOptions{});
    write_image(depth, map, WriteOptions{});
}

// The first column of the square's red in row y of a view, or -1.
int red_left(const Image& view, std::size_t y) {
    // The square is (230, 20, 20) and the noise has equal channels of at most 119, so the two
    // limits separate them with room to spare for blended edge pixels.
    const std::uint8_t* row = view.row(y);
    for (std::size_t x = 0; x < view.width(); ++x) {
        if (row[3 * x] > 180 && row[3 * x + 1] < 80) {
            return static_cast<int>(x);
        }
    }
    // With no red in the row, -1 is far enough from the expected columns near 80 to fail the
    // callers' EXPECT_NEAR.
    return -1;
}

// Gives each test a fresh window with the views step open and two empty folders. Tests type into
// the step, wait with wait_preview or wait_idle, and then look at the frames, the messages or the
// files in `dir`.
class ViewsStepTest : public ::testing::Test {
  protected:
    // The step is found by its state name, not by a fixed row, and opened by a real click in the
    // list. The application object has to exist before the window, and the window has to be on
    // screen before a click can be aimed at an item.
    void SetUp() override {
        test::ensure_qt_app();
        window = std::make_unique<WorkshopWindow>(dialogs, data.path() / "Trelmo_workshop.txt");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (std::size_t i = 0; i < window->pages().size(); ++i) {
            if (window->pages()[i]->state_name() == "views") {
                // visualItemRect answers in the viewport's coordinates, so the click below goes to
                // the viewport and not to the list itself.
                const QRect r = window->step_list()->visualItemRect(
                    window->step_list()->item(static_cast<int>(i)));
                QTest::mouseClick(window->step_list()->viewport(), Qt::LeftButton, {}, r.center());
            }
        }
        // The cast checks nothing; the name asserted next is what shows that the click reached the
        // views step.
        page = static_cast<ViewsPage*>(window->current_page());
        ASSERT_EQ(page->state_name(), "views");
    }
    // Work is stopped first, while the page is still there. Once the window is reset, `page` must
    // not be used.
    void TearDown() override {
        page->stop_work();
        window.reset();
    }

    // The files are written before their names are typed, so the step finds them whenever it
    // reads. It doesn't wait for the preview; callers that need the frames call wait_preview.
    void enter_scene(const Scene& s) {
        write_scene(s, dir.file("photo.png"), dir.file("depth.png"));
        type_into(page->picture_edit(), dir.file("photo.png"));
        type_into(page->depth_edit(), dir.file("depth.png"));
    }
    // Fit for the first preview only: frames from before a change also satisfy it. After a later
    // change, wait for something only the new frames have, such as their count or focus.
    bool wait_preview() {
        return QTest::qWaitFor(
            [this] { return !page->preview_busy() && !page->wobble_frames().empty(); },
            kWorkTimeoutMs);
    }
    // Concerns the writing of views, not the preview. It also returns true at once if no writing
    // began, so the callers check the files or messages afterwards.
    bool wait_idle() {
        return QTest::qWaitFor([this] { return !page->busy(); }, kWorkTimeoutMs);
    }

    // Holds the window's own text file, apart from `dir`, so that listings of `dir` show only what
    // the test and the step put there.
    test::TempDir data;
    test::TempDir dir;
    // Handed to the window at its construction, and declared before it so that it outlives it.
    test::ScriptedDialogs dialogs;
    std::unique_ptr<WorkshopWindow> window;
    // Borrowed from the window; set in SetUp.
    ViewsPage* page = nullptr;
};

// The square covers columns 80 to 119 and rows 40 to 79, so row 60, where red_left looks, runs
// through its middle, and shifts of a few pixels keep it well inside the picture.
const Scene kSmall{200, 120, 80, 40, 40};

// Count and parallax are typed before the scene, so the preview awaited is made with them. The
// focus is left at the step's 0.5, which the expected shifts use.
TEST_F(ViewsStepTest, TheLivePreviewMovesTheNearSquareByItsShift) {
    type_into(page->views_edit(), "5");
    type_into(page->parallax_edit(), "20");
    enter_scene(kSmall);
    ASSERT_TRUE(wait_preview());
    ASSERT_EQ(page->wobble_frames().size(), 5u);
    EXPECT_EQ(page->scene()->scale(), 1.0);  // the picture is narrower than the copy's limit
    // s_i(1) = (0.5 - (i - 1) / 4) * 20 * (1 - 0.5): 5, 2.5, 0, -2.5, -5 pixels.
    const double expected[] = {5, 2.5, 0, -2.5, -5};
    // The square's left edge should be at 80 plus the shift. View 2 expects 82.5, and the
    // tolerance of one pixel accepts a whole column of 82 or 83.
    for (std::size_t i = 0; i < 5; ++i) {
        const int left = red_left(page->wobble_frames()[i], 60);
        EXPECT_NEAR(left, 80 + expected[i], 1.0) << "view " << i + 1;
    }
    // A change of the count is followed at once.
    type_into(page->views_edit(), "9");
    // Waits for the count itself, since wait_preview would be content with the five old frames.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return page->wobble_frames().size() == 9u; }, kWorkTimeoutMs));
    EXPECT_EQ(page->wobble_shift().views, 9u);
    EXPECT_DOUBLE_EQ(page->wobble_shift().parallax, 20.0);
}

TEST_F(ViewsStepTest, AClickOnThePictureMakesItsDepthTheFocus) {
    type_into(page->views_edit(), "5");
    type_into(page->parallax_edit(), "20");
    enter_scene(kSmall);
    ASSERT_TRUE(wait_preview());
    ViewWidget* v = page->picture_view();
    // The part of the widget the picture is drawn in. Picture positions are turned into fractions
    // of it, so the click lands right at whatever size the picture is shown: column 100 of 200 and
    // row 60 of 120 are both halfway.
    const QRect r = v->view_rect();
    // The square's centre, in the widget.
    const QPoint at(r.left() + static_cast<int>(r.width() * 100.0 / 200.0),
                    r.top() + static_cast<int>(r.height() * 60.0 / 120.0));
    QTest::mouseClick(v, Qt::LeftButton, {}, at);
    // The box has the new value as soon as the click is handled, while the frames follow later and
    // are waited for below.
    EXPECT_DOUBLE_EQ(page->focus_box()->value(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !page->preview_busy() && page->wobble_shift().focus == 1.0; },
        kWorkTimeoutMs));
    // With the focus at 1 the square's shift is (0.5 - (i - 1) / 4) * 20 * (1 - 1) = 0 in each
    // view.
    for (const Image& view : page->wobble_frames()) {
        EXPECT_NEAR(red_left(view, 60), 80, 1.0);  // the square at the focus stays still
    }
    // A click on the background picks its depth.
    const QPoint far(r.left() + 10, r.top() + 10);
    QTest::mouseClick(v, Qt::LeftButton, {}, far);
    // The background is 64 / 255, about 0.25098; the tolerance allows for the spin box rounding to
    // its decimals.
    EXPECT_NEAR(page->focus_box()->value(), 64.0 / 255.0, 1e-3);
}

// The step and the command-line program get the same settings, and their pictures have to agree
// byte for byte. The focus isn't typed here, so the command names the step's 0.5 outright.
TEST_F(ViewsStepTest, TheViewsWrittenAreTrelmoViewsOwn) {
    type_into(page->views_edit(), "5");
    type_into(page->parallax_edit(), "20");
    enter_scene(kSmall);
    type_into(page->output_edit(), dir.file("views"));
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(test::names_in(dir.path() / "views"),
              (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png", "5.png", "LR.txt"}));
    const QStringList& lines = page->messages()->lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().startsWith("5 views in ")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.back().endsWith(": parallax 20 px, focus 0.5")) << lines.back().toStdString();

    const std::string cmd = test::shell_quoted(TRELMO_VIEWS_EXE) +
                            " --quiet --views 5 --parallax 20 --focus 0.5 --depth " +
                            test::shell_quoted(dir.file("depth.png")) + " " +
                            test::shell_quoted(dir.file("photo.png")) + " " +
                            test::shell_quoted(dir.file("cli")) + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (int i = 1; i <= 5; ++i) {
        const std::string name = std::to_string(i) + ".png";
        EXPECT_EQ(test::read_file(dir.file("views/" + name)),
                  test::read_file(dir.file("cli/" + name)))
            << name;
    }
}

// Goes through both answers on the same folder: No must change nothing, Yes must replace the views
// and only them. notes.txt plays the file that isn't a view.
TEST_F(ViewsStepTest, AFolderOfViewsIsReplacedOnlyAfterAQuestion) {
    type_into(page->views_edit(), "5");
    type_into(page->parallax_edit(), "20");
    enter_scene(kSmall);
    type_into(page->output_edit(), dir.file("views"));
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    test::write_file(dir.file("views/notes.txt"), "the user's own");
    const std::string second = test::read_file(dir.file("views/2.png"));

    // No: the views stay as they are.
    type_into(page->views_edit(), "4");
    click(page->write_button());
    ASSERT_TRUE(page->messages()->asking());
    EXPECT_FALSE(page->busy());
    EXPECT_NE(page->messages()->question_text().indexOf("holds views already"), -1);
    click(page->messages()->no_button());
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(test::names_in(dir.path() / "views"),
              (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png", "5.png", "LR.txt",
                                        "notes.txt"}));

    // Yes: four new views in place of the five, the user's file kept, nothing left aside.
    click(page->write_button());
    // The earlier No isn't remembered: a new click on the write button asks again.
    ASSERT_TRUE(page->messages()->asking());
    click(page->messages()->yes_button());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(test::names_in(dir.path() / "views"),
              (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png", "LR.txt", "notes.txt"}))
        << page->messages()->lines().join("\n").toStdString();
    // At parallax 20 and focus 0.5 the near square's shift in view 2 is 2.5 px among five views
    // but (0.5 - 1/3) * 10, about 1.67 px, among four, so the file has to differ. Comparing inside
    // EXPECT_TRUE keeps a failure from printing the picture's bytes.
    EXPECT_TRUE(test::read_file(dir.file("views/2.png")) != second);  // view 2 of 4, not of 5
    EXPECT_EQ(test::names_in(dir.path()),
              (std::vector<std::string>{"depth.png", "photo.png", "views"}));
}

TEST_F(ViewsStepTest, ReplacedViewsComeBackWhenTheNewOnesAreCancelled) {
    type_into(page->views_edit(), "5");
    // A large picture, and 40 views of it below, so that the writing is still under way when
    // Cancel is clicked; the assertion on busy() confirms it.
    enter_scene(Scene{2400, 1600, 900, 600, 400});
    type_into(page->output_edit(), dir.file("views"));
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    const std::vector<std::string> before = test::names_in(dir.path() / "views");
    const std::string first = test::read_file(dir.file("views/1.png"));
    type_into(page->views_edit(), "40");
    click(page->write_button());
    ASSERT_TRUE(page->messages()->asking());
    click(page->messages()->yes_button());
    ASSERT_TRUE(page->busy());
    click(page->cancel_button());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(test::names_in(dir.path() / "views"), before);
    EXPECT_TRUE(test::read_file(dir.file("views/1.png")) == first);
    // Neither the old views set aside nor a half-written new folder may remain next to `views`.
    EXPECT_EQ(test::names_in(dir.path()),
              (std::vector<std::string>{"depth.png", "photo.png", "views"}));
}

// One click on the write button has to report all four wrong entries together, not just the first
// it meets.
TEST_F(ViewsStepTest, RefusalsStandBesideTheirEntries) {
    type_into(page->views_edit(), "1");
    type_into(page->parallax_edit(), "-3");
    click(page->write_button());
    EXPECT_FALSE(page->busy());
    EXPECT_FALSE(refusal_text(page->refusal("picture")).isEmpty());
    EXPECT_FALSE(refusal_text(page->refusal("output")).isEmpty());
    EXPECT_NE(refusal_text(page->refusal("views")).indexOf("from 2 to 200"), -1);
    EXPECT_NE(refusal_text(page->refusal("parallax")).indexOf("0 or more"), -1);

    click(page->lens_button());
    type_into(page->views_edit(), "");
    click(page->write_button());
    EXPECT_NE(refusal_text(page->refusal("job")).indexOf("Choose the job"), -1);
    // A value that isn't a number, so the job file exists but can't be used, and the refusal has
    // to name the file.
    test::write_file(dir.file("job.txt"), "hppi:abc\n");
    type_into(page->job_edit(), dir.file("job.txt"));
    click(page->write_button());
    EXPECT_NE(refusal_text(page->refusal("job")).indexOf("job.txt"), -1);
    // None of the refused clicks wrote anything: the folder holds only the job file made here.
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"job.txt"});
}

TEST_F(ViewsStepTest, ARefusalGoesWhenItsEntryIsChangedAndAnErrorIsSaidOnce) {
    click(page->write_button());
    EXPECT_FALSE(refusal_text(page->refusal("picture")).isEmpty());
    EXPECT_FALSE(refusal_text(page->refusal("output")).isEmpty());
    type_into(page->output_edit(), dir.file("views"));
    EXPECT_TRUE(refusal_text(page->refusal("output")).isEmpty());
    EXPECT_FALSE(refusal_text(page->refusal("picture")).isEmpty());  // not yet mended

    // A picture that is none: read when its name is left and again when the typing has
    // paused; the one reason is said once.
    test::write_file(dir.file("photo.png"), "not a picture");
    // A valid map, so the picture is the only input there is anything to say about.
    write_image(dir.file("depth.png"), Image(20, 10, kGrey8), WriteOptions{});
    type_into(page->picture_edit(), dir.file("photo.png"));
    EXPECT_TRUE(refusal_text(page->refusal("picture")).isEmpty());
    type_into(page->depth_edit(), dir.file("depth.png"));
    // Lets the pause after typing pass, so that the second read has its chance to repeat the
    // message; checking at once could count the lines too early.
    QTest::qWait(1000);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->preview_busy(); }, kWorkTimeoutMs));
    const QStringList& lines = page->messages()->lines();
    EXPECT_EQ(lines.size(), 1) << lines.join("\n").toStdString();

    // The picture mended: what was said of the old one goes.
    write_image(dir.file("photo2.png"), Image(20, 10, kRGB8), WriteOptions{});
    // The new name doesn't contain "photo.png", so the search below can only find a message about
    // the old picture.
    type_into(page->picture_edit(), dir.file("photo2.png"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !page->preview_busy() && page->scene() != nullptr; }, kWorkTimeoutMs));
    EXPECT_EQ(page->messages()->lines().join("\n").indexOf("photo.png"), -1)
        << page->messages()->lines().join("\n").toStdString();
}

TEST_F(ViewsStepTest, ACloseWhileTheViewsAreWrittenLeavesNoFolder) {
    type_into(page->views_edit(), "24");
    enter_scene(Scene{2400, 1600, 900, 600, 400});
    type_into(page->output_edit(), dir.file("views"));
    click(page->write_button());
    ASSERT_TRUE(page->busy());
    // Posted, so the close arrives through the event loop in the middle of the work, as a user's
    // would. Qt takes ownership of a posted event and deletes it, hence the plain new.
    QCoreApplication::postEvent(window.get(), new QCloseEvent());
    QTest::qWait(0);
    QApplication::processEvents();
    // Checked without a wait: the writing has to be over by the time the close has been handled.
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"depth.png", "photo.png"}));
}

// trelmo-views run on the step's picture and map with `options`, into `outdir`.
void run_views_cli(const std::string& options, const std::string& depth, const std::string& picture,
                   const std::string& outdir) {
    const std::string cmd = test::shell_quoted(TRELMO_VIEWS_EXE) + " --quiet " + options +
                            " --depth " + test::shell_quoted(depth) + " " +
                            test::shell_quoted(picture) + " " + test::shell_quoted(outdir) +
                            " > /dev/null 2>&1";
    // A fatal failure leaves only this helper, not the test that called it. The program's own
    // output is discarded, so the command is printed instead.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The names are compared first and end the check if they differ, so no file is read that only one
// folder has. LR.txt is compared along with the pictures. Two empty folders count as equal.
void expect_same_folders(const fs::path& a, const fs::path& b) {
    const std::vector<std::string> names = test::names_in(a);
    ASSERT_EQ(names, test::names_in(b));
    for (const std::string& name : names) {
        EXPECT_EQ(test::read_file((a / name).string()), test::read_file((b / name).string()))
            << name;
    }
}

// No view count is typed, so it has to come from the job, while the parallax stays in pixels. The
// files are written here and not by enter_scene, because the picture is to be a .jpg.
TEST_F(ViewsStepTest, AJobChosenGivesItsCountAndFormatWithAParallaxInPixels) {
    const std::string job = std::string(TRELMO_SOURCE_DIR) + "/examples/job.txt";
    write_scene(kSmall, dir.file("photo.jpg"), dir.file("depth.png"));
    type_into(page->picture_edit(), dir.file("photo.jpg"));
    type_into(page->depth_edit(), dir.file("depth.png"));
    ASSERT_TRUE(page->pixels_button()->isChecked());
    type_into(page->parallax_edit(), "20");
    type_into(page->job_edit(), job);
    // The job's 14 whole pixels per lens, in the live preview too.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !page->preview_busy() && page->wobble_frames().size() == 14u; },
        kWorkTimeoutMs));
    type_into(page->output_edit(), dir.file("views"));
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    run_views_cli("--job " + test::shell_quoted(job) + " --parallax 20 --focus 0.5",
                  dir.file("depth.png"), dir.file("photo.jpg"), dir.file("cli"));
    expect_same_folders(dir.path() / "views", dir.path() / "cli");
    // Shows that the count really was 14, which the comparison of the two folders alone doesn't.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "views" / "14.png"));
}

TEST_F(ViewsStepTest, CroppedViewsAreTrelmoViewsCroppedViews) {
    type_into(page->views_edit(), "5");
    type_into(page->parallax_edit(), "20");
    enter_scene(kSmall);
    // Clicked on its indicator; the assertion that follows makes sure the click took, as an
    // unticked box would write uncropped views.
    test::click_indicator(page->crop_box());
    ASSERT_TRUE(page->crop_box()->isChecked());
    ASSERT_TRUE(wait_preview());
    type_into(page->output_edit(), dir.file("views"));
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    run_views_cli("--views 5 --parallax 20 --focus 0.5 --crop", dir.file("depth.png"),
                  dir.file("photo.png"), dir.file("cli"));
    expect_same_folders(dir.path() / "views", dir.path() / "cli");
    // The widest shift is 5 px to each side: 5 columns off each side.
    EXPECT_EQ(probe_image_size(dir.file("views/1.png")).width, kSmall.width - 10);
}

// Changes an input in the middle of a long preview run. The run under way is then out of date, and
// the preview has to end on frames for both the new count and the new depths.
TEST_F(ViewsStepTest, TheLivePreviewResumesAfterAnInputChangesWhileItsViewsAreMade) {
    type_into(page->views_edit(), "12");
    enter_scene(Scene{2400, 1600, 900, 600, 400});
    ASSERT_TRUE(wait_preview());
    QTest::qWait(1000);  // the user looks at the wobble a while
    // Many views are made for a new count; "Black is near" comes while they are made.
    type_into(page->views_edit(), "200");
    // Without this the test could pass with the change made after the run had ended, which is not
    // the case meant here.
    ASSERT_TRUE(page->preview_busy());
    QTest::qWait(20);
    test::click_indicator(page->invert_box());
    ASSERT_TRUE(page->invert_box()->isChecked());
    // Each part is needed: 200 frames alone could be of the old depths, and the new depths alone
    // could come with older frames. The first depth is the background's corner, about 0.25 as
    // written and about 0.75 once inverted, so 0.5 tells them apart.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return !page->preview_busy() && page->wobble_frames().size() == 200u &&
                   page->scene() != nullptr && page->scene()->depths.front() > 0.5f;
        },
        60000))
        << page->wobble_frames().size() << " "
        << (page->scene() ? page->scene()->depths.front() : -1.0f);
}

}  // namespace
}  // namespace trelmo
