// The workshop window driven through the X server's event queue, as a user and a window
// manager drive it: the close sent as a WM_DELETE_WINDOW client message while a step works,
// and the buttons pressed with the pointer (XTest). These run on an X display (Xvfb); in the
// offscreen run they are not registered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "app/qt_test_app.h"
#include "app/scripted_dialogs.h"
#include "app/x11_input.h"
#include "imaging/codecs/codec.h"
#include "preview/preview_panel.h"
#include "support/test_support.h"
#include "workshop/pitch_test_page.h"
#include "workshop/preview_page.h"
#include "workshop/print_page.h"
#include "workshop/step_messages.h"
#include "workshop/views_page.h"
#include "workshop/workshop_window.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;

// Limit for a single wait, not a pause: qWaitFor returns as soon as its condition holds, so the
// two minutes are spent only when the condition never comes true.
constexpr int kWorkTimeoutMs = 120000;

// Ctrl+A selects the old text so that the first typed character replaces it, and Return ends the
// edit. The keys go straight to the widget through QTest; only the pointer and the close take the
// way through the X server.
void type_into(QLineEdit* edit, const std::string& text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
}

// A click with the pointer, through the X server.
void press(QWidget* w) {
    // A failed ASSERT leaves this helper only. The test that called it runs on and fails again at
    // its next wait.
    ASSERT_TRUE(w->isVisible() && w->isEnabled());
    // The X server aims at screen positions, hence the mapping from the widget's own coordinates.
    test::mouse_click_at(w->mapToGlobal(w->rect().center()));
}

// Each test gets a fresh window on its first screen position, picks a step with step(), fills in
// the entries, and either answers the step or ends it with close_when(). The state file and the
// user's files lie in separate folders, so a listing of `dir` shows only what the test or the step
// put there.
class WorkshopEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ensure_qt_app();
        // The skip returns from SetUp and the test body is not run, so no test meets the null
        // `window`.
        if (!test::on_x_display()) {
            GTEST_SKIP() << "needs an X display (run under tests/tools/with_xvfb.sh)";
        }
        window = std::make_unique<WorkshopWindow>(dialogs, data.path() / "Trelmo_workshop.txt");
        window->move(0, 0);
        window->show();
        // The pointer can hit the window only once the X server shows it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The index in pages() is used as the row in the step list, so both must keep the same order.
    // The cast is unchecked: `Page` must be the type of the page called `name`.
    template <typename Page>
    Page* step(const QString& name) {
        for (std::size_t i = 0; i < window->pages().size(); ++i) {
            if (window->pages()[i]->state_name() == name) {
                QListWidget* list = window->step_list();
                const QRect r = list->visualItemRect(list->item(static_cast<int>(i)));
                test::mouse_click_at(list->viewport()->mapToGlobal(r.center()));
            }
        }
        // The click comes back as an event from the X server, so the page changes some time after
        // it was sent.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->current_page() == window->page(name); }));
        return static_cast<Page*>(window->page(name));
    }
    // Sends the window manager's close once `ready` holds, and waits until the window is gone.
    bool close_when(const std::function<bool()>& ready) {
        // Returning before the close is sent makes the caller's ASSERT fail if the work never
        // reached the wanted point.
        if (!QTest::qWaitFor(ready, kWorkTimeoutMs)) {
            return false;
        }
        test::send_wm_close(window.get());
        // The window is hidden but still owned by the fixture, so the tests can ask their page for
        // busy() afterwards.
        return QTest::qWaitFor([this] { return !window->isVisible(); }, kWorkTimeoutMs);
    }

    test::TempDir data;
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    // Declared last and so destroyed first, while the dialogs and folders it was made with still
    // exist.
    std::unique_ptr<WorkshopWindow> window;
};

TEST_F(WorkshopEvents, AWindowManagersCloseDuringTheChartLeavesNoFile) {
    auto* p = step<PitchTestPage>("pitch-test");
    press(p->typed_button());
    ASSERT_TRUE(QTest::qWaitFor([p] { return p->typed_button()->isChecked(); }));
    type_into(p->value_edit("hppi"), "2400");
    type_into(p->value_edit("vppi"), "1200");
    type_into(p->value_edit("fw"), "600");
    type_into(p->value_edit("marginh"), "5");
    type_into(p->from_edit(), "40");
    type_into(p->to_edit(), "60");
    // From 40 to 60 in steps of 0.25 is 20 / 0.25 + 1 = 81 bands, which leaves time for the close
    // to arrive during the work.
    type_into(p->step_edit(), "0.25");
    type_into(p->output_edit(), dir.file("chart.tif"));
    press(p->make_button());
    ASSERT_TRUE(close_when([p] { return p->progress_bar()->value() > 0; }));
    EXPECT_FALSE(p->busy());
    // The whole folder is listed, so a partial file under another name would fail the test too.
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{});
}

TEST_F(WorkshopEvents, AWindowManagersCloseWhileTheViewsAreWrittenLeavesNoFolder) {
    auto* p = step<ViewsPage>("views");
    Image pic(2400, 1600, PixelFormat{ColorType::RGB, 8}, Color{90, 120, 150, 0});
    Image map(2400, 1600, PixelFormat{ColorType::L, 8}, Color{128, 0, 0, 0});
    write_image(dir.file("photo.png"), pic, WriteOptions{});
    write_image(dir.file("depth.png"), map, WriteOptions{});
    type_into(p->views_edit(), "24");
    type_into(p->picture_edit(), dir.file("photo.png"));
    type_into(p->depth_edit(), dir.file("depth.png"));
    type_into(p->output_edit(), dir.file("views"));
    press(p->write_button());
    ASSERT_TRUE(close_when([p] { return p->progress_bar()->value() > 0; }));
    EXPECT_FALSE(p->busy());
    // Only the two inputs may remain; a folder of views begun before the close has to be gone.
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"depth.png", "photo.png"}));
}

TEST_F(WorkshopEvents, AWindowManagersCloseWhileThePrintIsMadeLeavesNoFile) {
    auto* p = step<PrintPage>("print");
    test::write_file(dir.file("job.txt"),
                     "hppi:1200.0\nvppi:600.0\nlpic:40.0\nfw:200.0\nfh:150.0\nmarginh:5.0\n"
                     "Sequence direction:LR\nImages format:png\nAlignment pattern position:ext\n");
    type_into(p->job_file_edit(), dir.file("job.txt"));
    type_into(p->sequence_edit(), std::string(TRELMO_SOURCE_DIR) + "/examples");
    type_into(p->output_edit(), dir.file("print.tif"));
    press(p->make_button());
    ASSERT_TRUE(QTest::qWaitFor([p] { return p->busy(); }, kWorkTimeoutMs))
        << p->messages()->lines().join("\n").toStdString();
    // A stage text shows that the print is being made, so the close meets running work.
    ASSERT_TRUE(close_when([p] { return !p->stage_label()->text().isEmpty(); }));
    EXPECT_FALSE(p->busy());
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"job.txt"});
}

TEST_F(WorkshopEvents, TheEnginesQuestionIsAnsweredWithThePointerAtTheStep) {
    auto* p = step<PreviewPage>("preview");
    fs::create_directories(dir.path() / "seq");
    for (int i = 1; i <= 3; ++i) {
        write_image(dir.file("seq/" + std::to_string(i) + ".png"),
                    Image(40, 30, PixelFormat{ColorType::RGB, 8},
                          Color{static_cast<std::uint16_t>(60 * i), 90, 90, 0}),
                    WriteOptions{});
    }
    // The empty RL.txt contradicts the job's LR, and that makes the engine ask its question.
    test::write_file(dir.file("seq/RL.txt"), "");
    test::write_file(dir.file("job.txt"),
                     "hppi:300.0\nvppi:100.0\nlpic:50.0\nfw:20.0\nfh:10.0\nmarginh:2.0\n"
                     "Sequence direction:LR\nImages format:png\nAlignment pattern position:ext\n");
    type_into(p->job_edit(), dir.file("job.txt"));
    type_into(p->folder_edit(), dir.file("seq"));
    press(p->folder_button());
    ASSERT_TRUE(QTest::qWaitFor([p] { return p->messages()->asking(); }, kWorkTimeoutMs));
    // Lets pending layout run, so that the No button is in its place before the pointer aims at
    // it.
    QApplication::processEvents();
    press(p->messages()->no_button());
    ASSERT_TRUE(QTest::qWaitFor([p] { return !p->busy(); }, kWorkTimeoutMs));
    ASSERT_NE(p->panel(), nullptr) << p->messages()->lines().join("\n").toStdString();
    EXPECT_EQ(p->panel()->model().job.direction, "LR");  // the job's direction kept
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace trelmo
