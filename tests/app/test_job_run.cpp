// The job loop and the job run of the whole program: stages and their log lines, the
// memory warning, the sequence-folder and save dialogs, the completion buttons, and the
// failures that end the program.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/checksize.h"
#include "app/status_frame.h"
#include "app/trelmo_run_fixture.h"
#include "base/error.h"
#include "imaging/codecs/codec.h"
#include "imaging/colour_management.h"
#include "seq2print/run/job_run.h"

namespace trelmo::test {
namespace {

const std::vector<std::string> kStages = {
    "Trelmo version 4.3.1 Reading images...", "Trelmo version 4.3.1 Creating canvas...",
    "Trelmo version 4.3.1 Interlacing...",    "Trelmo version 4.3.1 Calibrating...",
    "Trelmo version 4.3.1 Saving...",         "Trelmo version 4.3.1 Job completed."};

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Calls `action` once, when the status label first shows `stage`.
void when_stage_begins(QWidget* root, const std::string& stage, std::function<void()> action) {
    auto* label = root->findChild<QLabel*>("info");
    ASSERT_NE(label, nullptr);
    auto done = std::make_shared<bool>(false);
    auto* timer = new QTimer(label);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, label, [=] {
        if (!*done && label->text().toStdString() == stage) {
            *done = true;
            timer->stop();
            action();
        }
    });
    timer->start();
}

// The whole texts of the warnings the status frame shows (empty when it shows none).
std::vector<std::string> shown_warnings() {
    auto* list = find_root()->findChild<QListWidget*>("warnings");
    std::vector<std::string> texts;
    if (list == nullptr || !list->isVisible()) {
        return texts;
    }
    for (int i = 0; i < list->count(); ++i) {
        texts.push_back(list->item(i)->data(Qt::UserRole).toString().toStdString());
    }
    return texts;
}

class JobRunTest : public TrelmoRunTest {
  protected:
    void SetUp() override {
        TrelmoRunTest::SetUp();
        std::filesystem::create_directories(tmp.path() / "jobs");
        std::filesystem::create_directories(tmp.path() / "prints");
        jobfile = (tmp.path() / "jobs" / "job.txt").string();
        write_file(jobfile, "");
        std::string text;
        for (const std::string& line : valid_job_lines()) {
            text += line + "\n";
        }
        write_file(jobfile, text);
        seq = make_sequence("seq");
    }
    std::string print_path(const std::string& name) const {
        return (tmp.path() / "prints" / name).string();
    }

    std::string jobfile;
    std::filesystem::path seq;
};

TEST_F(JobRunTest, OneWholeJobLogsItsSixStagesAndWritesThePrint) {
    submit_job(jobfile);
    dialogs.folder(seq.string()).save(print_path("print"));  // ".tif" is added
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);

    EXPECT_EQ(entries_of_last_pass(), kStages);
    EXPECT_EQ(log_entries().size(), 2u + kStages.size());
    EXPECT_TRUE(std::filesystem::is_regular_file(print_path("print.tif")));
    EXPECT_GT(std::filesystem::file_size(print_path("print.tif")), 0u);
    EXPECT_EQ(file_lines(paths_file().string()),
              (std::vector<std::string>{"jobpath?" + (tmp.path() / "jobs").string(),
                                        "outpath?" + (tmp.path() / "prints").string()}));
    // Open job file, sequence folder (starting in the job's folder), save: nothing else.
    ASSERT_EQ(dialogs.calls.size(), 3u);
    const DialogCall& folder = dialogs.calls[1];
    EXPECT_EQ(folder.kind, "folder");
    EXPECT_EQ(folder.title, "Open sequence folder");
    EXPECT_EQ(folder.initialdir, (tmp.path() / "jobs").string());
    EXPECT_NE(folder.parent, nullptr);
    const DialogCall& save = dialogs.calls[2];
    EXPECT_EQ(save.kind, "save");
    EXPECT_EQ(save.title, "Save interlaced image");
    EXPECT_EQ(save.initialdir, ".");  // outpath as remembered: the empty path, as text
    ASSERT_EQ(save.filetypes.size(), 2u);
    EXPECT_EQ(save.filetypes[0].label, "tif files");
    EXPECT_EQ(save.filetypes[0].pattern, ".tif");
    EXPECT_EQ(save.filetypes[1].label, "pdf files");
    EXPECT_EQ(save.filetypes[1].pattern, ".pdf");
    EXPECT_EQ(save.defaultextension, ".tif");
    // A packaged run prints nothing.
    EXPECT_EQ(out.str(), "");
}

// The window program and trelmo-batch run the same job run and the same write.
TEST_F(JobRunTest, TheSameJobGivesTheSameFileAsTrelmoBatch) {
    if (!std::filesystem::is_regular_file(TRELMO_BATCH_EXE)) {
        GTEST_SKIP() << "trelmo-batch is not built";
    }
    submit_job(jobfile);
    dialogs.folder(seq.string()).save(print_path("gui.tif"));
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    const std::string command = "\"" + std::string(TRELMO_BATCH_EXE) + "\" --quiet \"" + jobfile +
                                "\" \"" + seq.string() + "\" \"" + print_path("batch.tif") + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string gui = read_file(print_path("gui.tif"));
    EXPECT_FALSE(gui.empty());
    EXPECT_TRUE(gui == read_file(print_path("batch.tif")));
}

// A .pdf name in the save dialog: the PDF/X print trelmo-batch writes for the same job.
TEST_F(JobRunTest, APdfNameSavesThePdfXPrintThatTrelmoBatchWrites) {
    if (!std::filesystem::is_regular_file(TRELMO_BATCH_EXE)) {
        GTEST_SKIP() << "trelmo-batch is not built";
    }
    const char* before = std::getenv("SOURCE_DATE_EPOCH");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("SOURCE_DATE_EPOCH", "1798000000", 1);
    submit_job(jobfile);
    dialogs.folder(seq.string()).save(print_path("print.pdf"));
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    std::filesystem::create_directories(tmp.path() / "batch");
    const std::string batch = (tmp.path() / "batch" / "print.pdf").string();
    const std::string command = "\"" + std::string(TRELMO_BATCH_EXE) + "\" --quiet \"" + jobfile +
                                "\" \"" + seq.string() + "\" \"" + batch + "\" 2>/dev/null";
    const int status = std::system(command.c_str());
    if (before != nullptr) {
        ::setenv("SOURCE_DATE_EPOCH", kept.c_str(), 1);
    } else {
        ::unsetenv("SOURCE_DATE_EPOCH");
    }
    ASSERT_EQ(status, 0) << command;
    const std::string gui = read_file(print_path("print.pdf"));
    EXPECT_EQ(gui.substr(0, 8), "%PDF-1.6");
    EXPECT_TRUE(gui == read_file(batch));
}

TEST_F(JobRunTest, AProfileLeftOutOfThePrintIsAWarningInTheWindowAndTheLog) {
    // Grey TIFF views that still carry an RGB profile.
    std::string text;
    for (const std::string& line : valid_job_lines("LR", "tif")) {
        text += line + "\n";
    }
    write_file(jobfile, text);
    const std::filesystem::path grey = tmp.path() / "grey";
    std::filesystem::create_directories(grey);
    for (int i = 1; i <= 2; ++i) {
        WriteOptions options;
        options.icc_profile = srgb_profile();
        write_image((grey / (std::to_string(i) + ".tif")).string(),
                    Image(40, 30, PixelFormat{ColorType::L, 8}, Color{80, 0, 0, 0}), options);
    }
    const std::string warning = "warning: The colour profile of \"" + (grey / "2.tif").string() +
                                "\" is for RGB but the print is grey: the print is written "
                                "without it.";
    // The window shows it under the stage label from the stage it arises in, "Reading
    // images...", to the end of the run.
    const auto shown = [] {
        const std::vector<std::string> lines = shown_warnings();
        return lines.size() == 1 ? lines.front() : std::to_string(lines.size()) + " lines";
    };
    std::vector<std::string> seen_at_stages;
    submit_job(jobfile);
    dialogs.folder(grey.string(), [&] {
        when_stage_begins(find_root(), "Creating canvas...",
                          [&] { seen_at_stages.push_back(shown()); });
    });
    dialogs.save(print_path("print.tif"), [&] { EXPECT_EQ(shown(), warning); });
    driver->on_completion([&](QWidget* frame) {
        EXPECT_EQ(shown(), warning);
        click(frame, "Quit");
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(seen_at_stages, std::vector<std::string>{warning});
    std::vector<std::string> want = kStages;
    want.insert(want.begin() + 1, "Trelmo version 4.3.1 " + warning);
    EXPECT_EQ(entries_of_last_pass(), want);
    EXPECT_TRUE(read_image(print_path("print.tif")).icc_profile.empty());
}

// Six warnings, each naming a long path, in a window of the narrower platform's width: all
// of them are in the list under the stage label, each in one line that fits the list (its
// path shortened in the middle, the file's name still at its end), the whole text in its
// tool tip; the list scrolls to the ones it cannot show at once.
TEST(StatusFrameWarnings, EveryWarningIsShownInALineOfItsOwn) {
    ensure_qt_app();
    QWidget root;
    root.resize(300, 570);
    StatusFrame status = makeui(&root);
    root.show();
    const std::string folder =
        "/home/operator/a folder of views with a rather long name/rendered on the second day";
    std::vector<std::string> want;
    for (int i = 2; i <= 7; ++i) {
        want.push_back("warning: The colour profile of \"" + folder + "/" + std::to_string(i) +
                       ".tif\" is for RGB but the print is grey: the print is written without it.");
        status.add_warning(want.back());
    }
    QCoreApplication::processEvents();
    auto* list = root.findChild<QListWidget*>("warnings");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 6);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the list scrolls";
    const int room = list->viewport()->width();
    for (int i = 0; i < list->count(); ++i) {
        const QString line = list->item(i)->text();
        SCOPED_TRACE(line.toStdString());
        EXPECT_LE(list->fontMetrics().horizontalAdvance(line), room) << "one line that fits";
        EXPECT_TRUE(line.contains(QString::fromStdString("/" + std::to_string(i + 2) + ".tif\"")))
            << "the file's name stays";
        EXPECT_TRUE(line.startsWith(QStringLiteral("The colour profile of \"")));
        EXPECT_EQ(list->item(i)->data(Qt::UserRole).toString().toStdString(),
                  want[static_cast<std::size_t>(i)]);
        EXPECT_EQ(list->item(i)->toolTip().toStdString(), want[static_cast<std::size_t>(i)]);
    }
    status.clear_warnings();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(list->count(), 0);
}

// The engine's warnings about the sequence reach the warnings line and the log as they reach
// trelmo-batch's standard error: more views than the print's whole pixels per lens (300 ppi
// over 60 lpi: 5), and a view of another shape than view 1, stretched to it.
TEST_F(JobRunTest, TheSequencesWarningsAreShownOnTheWarningsLine) {
    const std::filesystem::path many = make_sequence("many", 6);
    const std::string odd = (many / "3.png").string();
    write_image(odd, random_image(30, 30, PixelFormat{ColorType::RGB, 8}, 3), {});
    const std::vector<std::string> want = {
        "warning: 6 views are more than the print's 5 whole pixels per lens; at print they "
        "blend into each other.",
        "warning: The view \"" + odd + "\" (30 x 30 pixels) is of another shape than view 1 \"" +
            (many / "1.png").string() + "\" (40 x 30 pixels) and is stretched to view 1's shape."};
    std::vector<std::string> shown;
    submit_job(jobfile);
    dialogs.folder(many.string());
    dialogs.save(print_path("print.tif"), [&] { shown = shown_warnings(); });
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shown, want);
    const std::vector<std::string> entries = entries_of_last_pass();
    for (const std::string& line : want) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), "Trelmo version 4.3.1 " + line),
                  entries.end())
            << line;
    }
}

TEST_F(JobRunTest, StageMessagesAreShownInTheStatusFrame) {
    submit_job(jobfile);
    dialogs.folder(seq.string(), [] {
        // The status frame is up, empty, at the top of the window, before the stages.
        QWidget* root = find_root();
        ASSERT_NE(root, nullptr);
        QWidget* frame = root->findChild<QWidget*>("info_frame");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->y(), 0);
        auto* label = frame->findChild<QLabel*>("info");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), "");
        EXPECT_EQ(label->font().family().toStdString(), "Arial");
        EXPECT_EQ(label->font().pointSize(), 16);
        EXPECT_EQ(label->y(), 100);
        EXPECT_EQ(frame->height(), label->height() + 200);
        EXPECT_EQ(root->findChild<QWidget*>("jobframe"), nullptr);
    });
    dialogs.save("", [] {
        auto* label = find_root()->findChild<QLabel*>("info");
        EXPECT_EQ(label->text().toStdString(), "Saving...");
    });
    driver->on_completion([](QWidget* frame) {
        QWidget* repeat = button(frame, "New job");
        QWidget* quit = button(frame, "Quit");
        auto* label = frame->findChild<QLabel*>("info");
        // From the top: the label, "New job", "Quit".
        EXPECT_LT(label->y(), repeat->y());
        EXPECT_LT(repeat->y() + repeat->height(), quit->y());
        EXPECT_EQ(quit->y() + quit->height() + 5, frame->height());
        click(frame, "Quit");
    });
    EXPECT_EQ(run(), 0);
}

// Whether the status label shows the whole of its text, inside its frame and the window.
::testing::AssertionResult shows_whole_text(QLabel* label) {
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
    const QRect in_root(label->mapTo(label->window(), QPoint()), label->size());
    if (label->contentsRect().width() < needed || !label->window()->rect().contains(in_root) ||
        !label->parentWidget()->rect().contains(label->geometry())) {
        return ::testing::AssertionFailure()
               << "\"" << label->text().toStdString() << "\" needs " << needed
               << " pixels, the label is " << label->width() << " wide at " << in_root.x();
    }
    return ::testing::AssertionSuccess();
}

// Each stage message shows whole from the moment it is set: in the event run of the first
// four stages, at the save dialog and with the completion buttons.
TEST_F(JobRunTest, EveryStageMessageShowsWholeInTheStatusLabel) {
    std::vector<std::string> checked;
    QTimer watch;  // runs in every event run, the stages' included
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&checked] {
        QWidget* root = find_root();
        auto* label = root != nullptr ? root->findChild<QLabel*>("info") : nullptr;
        if (label == nullptr || label->text().isEmpty()) {
            return;
        }
        const std::string text = label->text().toStdString();
        if (checked.empty() || checked.back() != text) {
            checked.push_back(text);
            EXPECT_TRUE(shows_whole_text(label));
        }
    });
    watch.start();
    submit_job(jobfile);
    dialogs.folder(seq.string());
    dialogs.save("",
                 [] { EXPECT_TRUE(shows_whole_text(find_root()->findChild<QLabel*>("info"))); });
    driver->on_completion([](QWidget* frame) {
        EXPECT_TRUE(shows_whole_text(frame->findChild<QLabel*>("info")));
        click(frame, "Quit");
    });
    EXPECT_EQ(run(), 0);
    watch.stop();
    ASSERT_GE(checked.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(checked.begin(), checked.begin() + 4),
              (std::vector<std::string>{"Reading images...", "Creating canvas...", "Interlacing...",
                                        "Calibrating..."}));
}

// Counts the paint events of a widget.
class PaintCount : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A long stage shows how far it is in a bar under its message, and the window keeps painting
// while the stage works. Here the bar shows at once; in use it waits half a second, so that
// short stages show none.
TEST_F(JobRunTest, LongStagesShowAProgressBarThatAdvancesUnderTheMessage) {
    progress_delay = std::chrono::milliseconds(0);
    seq = make_sequence("four", 4);
    struct Step {
        std::string stage;
        int value;
    };
    std::vector<Step> steps;
    PaintCount painted;
    QPointer<QProgressBar> bar;
    submit_job(jobfile);
    dialogs.folder(seq.string(), [&] {
        QWidget* frame = find_root()->findChild<QWidget*>("info_frame");
        ASSERT_NE(frame, nullptr);
        bar = frame->findChild<QProgressBar*>("progress");
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->isVisible());  // no stage runs yet
        auto* label = frame->findChild<QLabel*>("info");
        const QRect place(bar->mapTo(frame, QPoint()), bar->size());
        EXPECT_GE(place.top(), label->geometry().bottom()) << "under the message";
        EXPECT_LE(place.bottom(), frame->height());
        QObject::connect(bar, &QProgressBar::valueChanged, [&steps, label](int value) {
            if (value > 0) {
                steps.push_back({label->text().toStdString(), value});
            }
        });
        bar->installEventFilter(&painted);
    });
    dialogs.save(print_path("print.tif"));
    driver->on_completion([&bar](QWidget* frame) {
        ASSERT_FALSE(bar.isNull());
        EXPECT_FALSE(bar->isVisible());
        click(frame, "Quit");
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(entries_of_last_pass(), kStages);

    const auto values_of = [&steps](const std::string& stage) {
        std::vector<int> values;
        for (const Step& s : steps) {
            if (s.stage == stage) {
                values.push_back(s.value);
            }
        }
        return values;
    };
    // Reading goes by the rows of the views; the views are read concurrently, so a step may
    // be passed over, but the bar only moves forward, and it stands between the views' ends
    // too (a view of many rows shows how far it is).
    const std::vector<int> reading = values_of("Reading images...");
    ASSERT_FALSE(reading.empty());
    EXPECT_EQ(std::adjacent_find(reading.begin(), reading.end(), std::greater_equal<int>()),
              reading.end());
    EXPECT_TRUE(std::any_of(reading.begin(), reading.end(), [](int v) { return v % 250 != 0; }));
    EXPECT_EQ(reading.back(), 1000);
    EXPECT_GT(steps.size(), 3u) << "the bar stood at values between empty and full";
    // Laying and calibrating go together, band by band, in "Calibrating...".
    for (const char* stage : {"Calibrating...", "Saving..."}) {
        SCOPED_TRACE(stage);
        const std::vector<int> values = values_of(stage);
        ASSERT_FALSE(values.empty());
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_EQ(values.back(), 1000);
    }
    EXPECT_GT(painted.paints, 0) << "the bar was painted while the stages worked";
}

// The window closed while a stage works on: the job is abandoned once the stage is over, no
// image is saved, and the program ends through the failure handler.
TEST_F(JobRunTest, ClosingTheWindowDuringALongStageAbandonsTheJob) {
    progress_delay = std::chrono::milliseconds(0);
    submit_job(jobfile);
    dialogs.folder(seq.string(), [] {
        auto* bar = find_root()->findChild<QProgressBar*>("progress");
        ASSERT_NE(bar, nullptr);
        QObject::connect(bar, &QProgressBar::valueChanged, [bar](int value) {
            auto* label = bar->window()->findChild<QLabel*>("info");
            if (value > 0 && label->text() == "Calibrating...") {
                bar->window()->close();
            }
        });
    });
    EXPECT_EQ(run(), 0);
    const std::vector<std::string> entries = log_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(starts_with(entries.back(), "Exception occurred\n")) << entries.back();
    const std::vector<std::string> pass = entries_of_last_pass();
    EXPECT_EQ(std::count(pass.begin(), pass.end(), "Trelmo version 4.3.1 Saving..."), 0);
    EXPECT_TRUE(dialogs.of_kind("save").empty());
    EXPECT_TRUE(dialogs.of_kind("error").empty());
}

TEST_F(JobRunTest, DevelopmentTreeRunPrintsTheRealisedPitch) {
    running_from_script = true;
    submit_job(jobfile);
    dialogs.folder(seq.string()).save(print_path("print.tif"));
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    const std::string printed = out.str();
    ASSERT_TRUE(starts_with(printed, "used lpic: ")) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_NE(printed.find('.'), std::string::npos) << printed;
    EXPECT_NE(err.str().find("Trelmo version 4.3.1 Calibrating..."), std::string::npos);
}

// The question weighs what the run will hold, which depends on its sequence: it comes once
// the sequence folder is chosen, before the stages.
TEST_F(JobRunTest, MemoryWarningAnsweredNoEndsTheProgram) {
    free_memory = 1000;
    submit_job(jobfile);
    dialogs.folder(seq.string()).question(false);
    EXPECT_EQ(run(), 0);
    const auto questions = dialogs.of_kind("question");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Memory warning");
    EXPECT_EQ(questions[0].message,
              "Your requirement exceeds the PC memory capacity at present.\n"
              "If you continue, your PC may crash.\n"
              "Do you want to continue anyway?");
    EXPECT_NE(questions[0].parent, nullptr);
    const std::vector<std::string> entries = log_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(starts_with(entries.back(), "Exception occurred\n")) << entries.back();
    EXPECT_EQ(entries_of_last_pass().size(), 1u) << "no stage ran";
    EXPECT_TRUE(dialogs.of_kind("error").empty());  // a request to end shows nothing more
}

TEST_F(JobRunTest, MemoryWarningAnsweredYesGoesOnWithTheStages) {
    free_memory = 1000;
    submit_job(jobfile);
    dialogs.folder(seq.string()).question(true).save("");
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(entries_of_last_pass(), kStages);
}

// The window's run streams its print into a temporary file, so it holds what trelmo-batch
// holds: the fitted sequence and the bands in flight. Only where no folder has room for that
// file does the whole print count, as it is then held in memory.
TEST(Checksize, WeighsWhatTheRunHoldsAgainstTheFreeMemory) {
    ensure_qt_app();
    TempDir tmp;
    const std::string seq = tmp.file("seq");
    std::filesystem::create_directories(seq);
    for (int i = 1; i <= 4; ++i) {
        write_image(seq + "/" + std::to_string(i) + ".png",
                    random_image(200, 100, PixelFormat{ColorType::RGB, 8}, 7), {});
    }
    // A print of about 2.4 gigapixels: its frame alone is estimated at 7.9 GB.
    EngineJob job;
    job.hppi = 2400;
    job.vppi = 1200;
    job.lpic = 40;
    job.fw = 1000;
    job.fh = 500;
    job.imformat = "png";
    const double streamed = streamed_memory_estimate_bytes(job, seq, false);
    const double whole = memory_estimate_bytes(frame_pixel_count(job));
    EXPECT_LT(streamed, 2e9);
    EXPECT_GT(whole, 7e9);
    EXPECT_EQ(window_memory_estimate(job, seq, {tmp.path()}), streamed);
    // No folder with room (none exists): the whole print counts.
    EXPECT_EQ(window_memory_estimate(job, seq, {tmp.path() / "missing"}), streamed + whole);

    ScriptedDialogs dialogs;
    EXPECT_NO_THROW(checksize(
        1000.0, [] { return std::uint64_t{1000}; }, dialogs, nullptr));
    EXPECT_TRUE(dialogs.calls.empty()) << "an estimate equal to the free memory fits";
    dialogs.question(true);
    EXPECT_NO_THROW(checksize(
        1000.0, [] { return std::uint64_t{999}; }, dialogs, nullptr));
    dialogs.question(false);
    EXPECT_THROW(checksize(
                     1000.0, [] { return std::uint64_t{999}; }, dialogs, nullptr),
                 EndRequest);
    EXPECT_EQ(dialogs.of_kind("question").size(), 2u);
}

TEST_F(JobRunTest, CancelledSequenceFolderEndsTheProgramOnEveryPlatform) {
    for (const char* description : {"Linux-6.1.0-x86_64", "macOS-14.2-arm64"}) {
        SCOPED_TRACE(description);
        platform = description;
        dialogs.calls.clear();
        submit_job(jobfile);
        if (platform[0] == 'm') {
            dialogs.open("");
        } else {
            dialogs.folder("");
        }
        EXPECT_EQ(run(), 0);
        const std::vector<std::string> entries = log_entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_TRUE(starts_with(entries.back(), "Exception occurred\n")) << entries.back();
        EXPECT_TRUE(dialogs.of_kind("error").empty());
        EXPECT_TRUE(dialogs.of_kind("save").empty());
    }
}

TEST_F(JobRunTest, OnMacOSAnyImageOfTheSequenceChoosesItsFolder) {
    platform = "macOS-14.2-arm64";
    submit_job(jobfile);
    dialogs.open((seq / "2.png").string()).save(print_path("mac.tif"));
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    const auto opens = dialogs.of_kind("open");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].title, "Choose any sequence image");
    EXPECT_EQ(opens[1].initialdir, "");
    EXPECT_TRUE(opens[1].filetypes.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(print_path("mac.tif")));
    EXPECT_EQ(entries_of_last_pass(), kStages);
}

TEST_F(JobRunTest, CancelledSaveWritesNoImageKeepsOutpathAndStillWritesTheFolders) {
    submit_job(jobfile);
    dialogs.folder(seq.string());
    dialogs.save("", [this] { write_file(paths_file().string(), "overwritten\n"); });
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / "prints"));
    // Rewritten after the dialog, with outpath unchanged.
    EXPECT_EQ(file_lines(paths_file().string()),
              (std::vector<std::string>{"jobpath?" + (tmp.path() / "jobs").string(), "outpath?."}));
    EXPECT_EQ(entries_of_last_pass(), kStages);
}

TEST_F(JobRunTest, NewJobShowsTheJobFormAgainAfterANewPassEntry) {
    submit_job(jobfile);
    dialogs.folder(seq.string()).save(print_path("first.tif"));
    on_completion_press("New job");
    dialogs.open("");
    driver->on_form([](QWidget* form) { click(form, "Quit"); });
    EXPECT_EQ(run(), 0);
    std::vector<std::string> expected = {"Trelmo version 4.3.1 Launched",
                                         "Trelmo version 4.3.1 Trelmo execution starts..."};
    expected.insert(expected.end(), kStages.begin(), kStages.end());
    expected.push_back("Trelmo version 4.3.1 Trelmo execution starts...");
    EXPECT_EQ(log_entries(), expected);
    const auto opens = dialogs.of_kind("open");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].title, "Open job file");
    EXPECT_EQ(opens[1].initialdir, (tmp.path() / "jobs").string());  // jobpath remembered
}

// Presses the form's "Submit" in the form's own event run, before the radio groups exist, and
// then runs `after` (if any) in the same event run.
void submit_in_the_forms_event_run(ScriptedDialogs& dialogs, GuiDriver& driver,
                                   const std::string& jobfile,
                                   std::function<void()> after = nullptr) {
    dialogs.open(jobfile, [&driver, after] {
        driver.later([after] {
            QWidget* form = find_root()->findChild<QWidget*>("jobframe");
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(form->findChildren<QRadioButton*>().empty());
            click(form, "Submit");
            if (after) {
                after();
            }
        });
    });
}

TEST_F(JobRunTest, SubmitInTheFormsOwnEventRunRunsTheJob) {
    submit_in_the_forms_event_run(dialogs, *driver, jobfile);
    dialogs.folder(seq.string()).save(print_path("print.tif"));
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(entries_of_last_pass(), kStages);
    EXPECT_TRUE(std::filesystem::is_regular_file(print_path("print.tif")));
}

// The window closed right after such a Submit, at the next event run: the job run ends
// through the failure handler, with exit status 0.
TEST_F(JobRunTest, SubmitInTheFormsOwnEventRunThenTheWindowClosedEndsThroughTheHandler) {
    submit_in_the_forms_event_run(dialogs, *driver, jobfile,
                                  [this] { driver->later([] { find_root()->close(); }); });
    EXPECT_EQ(run(), 0);
    const std::vector<std::string> entries = log_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(starts_with(entries.back(), "Exception occurred\n")) << entries.back();
    EXPECT_TRUE(dialogs.of_kind("folder").empty());
    EXPECT_TRUE(dialogs.of_kind("error").empty());
}

// Submit and the window's close in the same event run: no job run starts on the closed
// window (nothing is remembered, no dialog comes); the program ends through the handler.
TEST_F(JobRunTest, SubmitAndCloseInTheFormsOwnEventRunStartNoJob) {
    submit_in_the_forms_event_run(dialogs, *driver, jobfile, [] { find_root()->close(); });
    EXPECT_EQ(run(), 0);
    const std::vector<std::string> entries = log_entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], "Trelmo version 4.3.1 Trelmo execution starts...");
    EXPECT_TRUE(starts_with(entries[2], "Exception occurred\n")) << entries[2];
    EXPECT_EQ(file_lines(paths_file().string()),
              (std::vector<std::string>{"jobpath?.", "outpath?."}));
    EXPECT_EQ(dialogs.calls.size(), 1u);
}

TEST_F(JobRunTest, ClosingTheWindowAtCompletionEndsAfterTheNextPassBegins) {
    submit_job(jobfile);
    dialogs.folder(seq.string()).save("");
    driver->on_completion([](QWidget* frame) { frame->window()->close(); });
    EXPECT_EQ(run(), 0);
    const std::vector<std::string> entries = log_entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2], "Trelmo version 4.3.1 Trelmo execution starts...");
    EXPECT_TRUE(starts_with(entries.back(), "Exception occurred\n"));
    EXPECT_TRUE(dialogs.of_kind("error").empty());
}

TEST_F(JobRunTest, AJobWithoutAJobFileLeavesJobpathAndWritesNoFoldersBeforeReading) {
    dialogs.open("", [this] { write_file(paths_file().string(), "marker\n"); });
    driver->on_form([](QWidget* form) {
        for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
                 {"hppi", "300"}, {"vppi", "100"}, {"lpic", "60"}, {"fw", "20"}, {"fh", "10"}}) {
            set_entry(form, key, text);
        }
        click(form, "png");
        click(form, "Submit");
    });
    dialogs.question(false);
    dialogs.folder(seq.string(),
                   [this] { EXPECT_EQ(read_file(paths_file().string()), "marker\n"); });
    dialogs.save("");
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(dialogs.of_kind("folder")[0].initialdir, ".");
    EXPECT_EQ(file_lines(paths_file().string()),
              (std::vector<std::string>{"jobpath?.", "outpath?."}));
}

// A failure that has shown nothing of its own is shown before the program ends.
TEST_F(JobRunTest, AnUnwritableFoldersFileIsShownInAnErrorBox) {
    dialogs.open(jobfile, [this] {
        std::filesystem::remove(paths_file());
        std::filesystem::create_directory(paths_file());
    });
    driver->on_form([](QWidget* form) { click(form, "Submit"); });
    EXPECT_EQ(run(), 0);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Error");
    EXPECT_NE(errors[0].message.find("Trelmo_paths.txt"), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].parent, nullptr);
    EXPECT_TRUE(starts_with(log_entries().back(), "Exception occurred\n"));
}

TEST_F(JobRunTest, AnUnreadableSequenceImageIsShownInAnErrorBox) {
    write_file((seq / "2.png").string(), "not an image at all");
    submit_job(jobfile);
    dialogs.folder(seq.string());
    EXPECT_EQ(run(), 0);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Error");
    EXPECT_NE(errors[0].message.find("2.png"), std::string::npos) << errors[0].message;
    const std::vector<std::string> entries = log_entries();
    EXPECT_TRUE(starts_with(entries.back(), "Exception occurred\n"));
    EXPECT_NE(entries.back().find("2.png"), std::string::npos);
    EXPECT_TRUE(dialogs.of_kind("save").empty());
}

// A print that cannot be written to the chosen name is kept: the reason is shown and the
// save dialog comes again.
// The empty remembered folder is the current folder, and the dialogs get its text form "."
// (a dialog given no folder would start wherever it was last).
TEST_F(JobRunTest, EmptyRememberedFoldersReachTheDialogsAsADot) {
    dialogs.open("");
    driver->on_form([](QWidget* form) {
        for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
                 {"hppi", "300"}, {"vppi", "100"}, {"lpic", "60"}, {"fw", "20"}, {"fh", "10"}}) {
            set_entry(form, key, text);
        }
        click(form, "png");
        click(form, "Submit");
    });
    dialogs.question(true).save("");  // "Save job?": Yes, then the save dialog cancelled
    dialogs.folder(seq.string()).save("");
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    std::vector<std::string> seen;
    for (const DialogCall& call : dialogs.calls) {
        if (call.kind != "question") {
            seen.push_back(call.title + ": " + call.initialdir);
        }
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Open job file: .", "Save job file: .",
                                        "Open sequence folder: .", "Save interlaced image: ."}));
}

TEST_F(JobRunTest, AFailedWriteShowsTheReasonAndOffersTheSaveDialogAgain) {
    submit_job(jobfile);
    dialogs.folder(seq.string());
    dialogs.save((tmp.path() / "no such folder" / "print.tif").string());
    dialogs.save(print_path("print.bmp"));
    dialogs.save(print_path("kept.tif"));
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 2u);
    for (const DialogCall& e : errors) {
        EXPECT_EQ(e.title, "Error");
        EXPECT_FALSE(e.message.empty());
    }
    EXPECT_NE(errors[1].message.find("print.bmp"), std::string::npos) << errors[1].message;
    const auto saves = dialogs.of_kind("save");
    ASSERT_EQ(saves.size(), 3u);
    for (const DialogCall& s : saves) {
        EXPECT_EQ(s.title, "Save interlaced image");
        EXPECT_EQ(s.initialdir, ".");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(print_path("kept.tif")));
    EXPECT_FALSE(std::filesystem::exists(print_path("print.bmp")));
    EXPECT_EQ(file_lines(paths_file().string())[1], "outpath?" + (tmp.path() / "prints").string());
    EXPECT_EQ(entries_of_last_pass(), kStages);
}

TEST_F(JobRunTest, CancellingAfterAFailedWriteGoesOnAsACancelledSave) {
    submit_job(jobfile);
    dialogs.folder(seq.string());
    dialogs.save(print_path("print.xyz"));
    dialogs.save("");
    on_completion_press("Quit");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(dialogs.of_kind("error").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / "prints"));
    EXPECT_EQ(file_lines(paths_file().string())[1], "outpath?.");
    EXPECT_EQ(entries_of_last_pass(), kStages);
}

}  // namespace
}  // namespace trelmo::test
