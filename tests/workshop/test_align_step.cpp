// The align step of the workshop window offscreen, driven by typing and clicks: the alignment
// shown as frames before and after with the report beside them, the key subject picked by a
// click on the reference frame, the frames written equal to trelmo-align's own, refusals
// beside their entries, and a Cancel or a close while the frames are written leaving all or
// nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/qt_test_app.h"
#include "app/scripted_dialogs.h"
#include "imaging/codecs/codec.h"
#include "preview/view_widget.h"
#include "support/batch_process.h"
#include "support/camera_scene.h"
#include "support/test_support.h"
#include "workshop/align_page.h"
#include "workshop/preview_page.h"
#include "workshop/print_page.h"
#include "workshop/step_messages.h"
#include "workshop/workshop_input.h"
#include "workshop/workshop_window.h"

namespace trelmo {
namespace {

namespace fs = std::filesystem;
using test::click;
using test::refusal_text;
using test::type_into;

constexpr int kWorkTimeoutMs = 120000;

class AlignStepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ensure_qt_app();
        window = std::make_unique<WorkshopWindow>(dialogs, data.path() / "Trelmo_workshop.txt");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (std::size_t i = 0; i < window->pages().size(); ++i) {
            if (window->pages()[i]->state_name() == "align") {
                const QRect r = window->step_list()->visualItemRect(
                    window->step_list()->item(static_cast<int>(i)));
                QTest::mouseClick(window->step_list()->viewport(), Qt::LeftButton, {}, r.center());
            }
        }
        page = static_cast<AlignPage*>(window->current_page());
        ASSERT_EQ(page->state_name(), "align");
        // Three frames of a rail shoot, each off by a rig's rotation, scale, shift and gain.
        const std::vector<test::RigDisturbance> rig{
            {0.9, 1.012, 2.0, -6.0, {1.1, 1.05, 1.1}},
            {},
            {-1.1, 0.99, -3.0, 7.0, {0.9, 0.92, 0.88}},
        };
        fs::create_directory(dir.file("shoot"));
        for (std::size_t k = 0; k < 3; ++k) {
            write_image(dir.file("shoot/IMG_" + std::to_string(7 + k) + ".png"),
                        scene.frame(k, rig[k]), WriteOptions{});
        }
    }
    void TearDown() override {
        page->stop_work();
        window.reset();
    }
    bool wait_preview() {
        return QTest::qWaitFor([this] { return !page->preview_busy() && page->preview(); },
                               kWorkTimeoutMs);
    }
    bool wait_idle() {
        return QTest::qWaitFor([this] { return !page->busy(); }, kWorkTimeoutMs);
    }
    // A click on the reference frame's view at the reference's pixel (x, y).
    void click_reference(double x, double y) {
        ViewWidget* v = page->reference_view();
        const QRect r = v->view_rect();
        const QPoint at(r.left() + static_cast<int>(std::lround(x / scene.width() * r.width())),
                        r.top() + static_cast<int>(std::lround(y / scene.height() * r.height())));
        QTest::mouseClick(v, Qt::LeftButton, {}, at);
    }

    test::TempDir data;
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    test::CameraScene scene{640, 420, 3, 1};
    std::unique_ptr<WorkshopWindow> window;
    AlignPage* page = nullptr;
};

TEST_F(AlignStepTest, ShowsTheFramesBeforeAndAfterWithTheReport) {
    type_into(page->folder_edit(), dir.file("shoot"));
    click(page->show_button());
    ASSERT_TRUE(wait_preview());
    const AlignPreview& p = *page->preview();
    ASSERT_EQ(p.before.size(), 3u);
    ASSERT_EQ(p.after.size(), 3u);
    EXPECT_EQ(p.reference, 1u);
    const QString report = page->report()->toPlainText();
    EXPECT_TRUE(report.contains("frame 2 (IMG_8.png): reference")) << report.toStdString();
    EXPECT_TRUE(report.contains("3 frames aligned: largest residual ")) << report.toStdString();
    EXPECT_FALSE(page->reference_view()->view().isNull());
    EXPECT_FALSE(page->after_view()->view().isNull());
    // The key subject picked on the reference frame: the entry takes it, the alignment
    // follows.
    click_reference(scene.key_x(), scene.key_y());
    EXPECT_FALSE(page->key_edit()->text().isEmpty());
    ASSERT_TRUE(wait_preview());
    const QString key = page->key_edit()->text();
    const int comma = key.indexOf(',');
    EXPECT_NEAR(key.left(comma).toDouble(), scene.key_x(), 3.0) << key.toStdString();
    EXPECT_NEAR(key.mid(comma + 1).toDouble(), scene.key_y(), 3.0) << key.toStdString();
    EXPECT_TRUE(page->report()->toPlainText().contains("key subject at " + key.left(comma)))
        << page->report()->toPlainText().toStdString();
    // With TRELMO_SCREENSHOTS=FOLDER the step is kept there as a picture.
    if (const char* folder = std::getenv("TRELMO_SCREENSHOTS")) {
        QApplication::processEvents();
        EXPECT_TRUE(window->grab().toImage().save(QString(folder) + "/workshop-align.png"));
    }
}

TEST_F(AlignStepTest, WritesTheFramesThatTrelmoAlignWrites) {
    type_into(page->folder_edit(), dir.file("shoot"));
    type_into(page->key_edit(), "371,210");
    type_into(page->output_edit(), dir.file("aligned"));
    click(page->write_button());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(test::names_in(dir.file("aligned")),
              (std::vector<std::string>{"1.png", "2.png", "3.png", "LR.txt"}));
    EXPECT_TRUE(page->messages()->lines().join("\n").contains("The aligned frames are in"));
    // The folder is offered to the print step as its sequence and to the preview step.
    for (StepPage* p : window->pages()) {
        if (p->state_name() == "print") {
            EXPECT_EQ(static_cast<PrintPage*>(p)->sequence_edit()->text().toStdString(),
                      dir.file("aligned"));
        } else if (p->state_name() == "preview") {
            EXPECT_EQ(static_cast<PreviewPage*>(p)->folder_edit()->text().toStdString(),
                      dir.file("aligned"));
        }
    }
    const std::string cmd = std::string(TRELMO_ALIGN_EXE) + " --quiet --key 371,210 " +
                            test::shell_quoted(dir.file("shoot")) + " " +
                            test::shell_quoted(dir.file("cli"));
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* f : {"1.png", "2.png", "3.png"}) {
        EXPECT_EQ(test::read_file(dir.file("aligned/") + f), test::read_file(dir.file("cli/") + f))
            << f;
    }
}

TEST_F(AlignStepTest, RefusalsStandBesideTheirEntries) {
    click(page->write_button());
    EXPECT_EQ(refusal_text(page->refusal("folder")), "Choose the folder of frames.");
    EXPECT_EQ(refusal_text(page->refusal("output")), "Choose the folder for the aligned frames.");
    click(page->pair_button());
    type_into(page->left_edit(), dir.file("shoot/IMG_7.png"));
    type_into(page->key_edit(), "here");
    click(page->show_button());
    EXPECT_EQ(refusal_text(page->refusal("right")), "Choose the right picture.");
    EXPECT_EQ(refusal_text(page->refusal("key")),
              "The key subject is X,Y: a point of the reference frame in pixels.");
    EXPECT_FALSE(page->preview_busy());
    // A run that fails says why at the step: one frame cannot make a pair.
    type_into(page->right_edit(), dir.file("missing.png"));
    type_into(page->key_edit(), "");
    click(page->show_button());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->preview_busy(); }, kWorkTimeoutMs));
    EXPECT_TRUE(page->messages()->lines().join("\n").contains("missing.png"))
        << page->messages()->lines().join("\n").toStdString();
}

TEST_F(AlignStepTest, CancelWhileWritingLeavesAllOrNothing) {
    type_into(page->folder_edit(), dir.file("shoot"));
    type_into(page->output_edit(), dir.file("aligned"));
    click(page->write_button());
    ASSERT_TRUE(page->cancel_button()->isEnabled());
    click(page->cancel_button());
    ASSERT_TRUE(wait_idle());
    // The cancel reaches the run at its next check: before it has written, nothing is there
    // (no temporary folder either); had it finished first, every frame is.
    const QString told = page->messages()->lines().join("\n");
    if (told.contains("Cancelled; no frames were written.")) {
        EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"shoot"}));
    } else {
        EXPECT_EQ(test::names_in(dir.file("aligned")),
                  (std::vector<std::string>{"1.png", "2.png", "3.png", "LR.txt"}));
    }
    EXPECT_TRUE(page->write_button()->isEnabled());
    EXPECT_FALSE(page->cancel_button()->isEnabled());
}

TEST_F(AlignStepTest, ACloseWhileTheFramesAreWrittenOrShownLeavesNothing) {
    type_into(page->folder_edit(), dir.file("shoot"));
    type_into(page->output_edit(), dir.file("aligned"));
    click(page->show_button());
    ASSERT_TRUE(page->preview_busy());
    QCoreApplication::postEvent(window.get(), new QCloseEvent());
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_FALSE(page->preview_busy());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    click(page->write_button());
    ASSERT_TRUE(page->busy());
    QCoreApplication::postEvent(window.get(), new QCloseEvent());
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"shoot"});
}

}  // namespace
}  // namespace trelmo
