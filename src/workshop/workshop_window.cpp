// The workshop window: the steps, the remembered state, the close that stops the work.
#include "workshop/workshop_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QStatusBar>
#include <algorithm>

#include "base/error.h"
#include "workshop/align_page.h"
#include "workshop/pitch_test_page.h"
#include "workshop/preview_page.h"
#include "workshop/print_page.h"
#include "workshop/step_page.h"
#include "workshop/views_page.h"
#include "workshop/workshop_icon.h"

namespace trelmo {

// Builds the window from a list of steps and a stack of pages, passes results from one step to the
// next, and keeps the entries between runs. The constructor creates the pages, connects them,
// restores the saved state and only then listens to the list. From there the list's current row
// drives the stack, and each change of row saves the state. Pages do not know each other: what one
// produces reaches another through the connections made here and in hand_on. Closing stops the
// pages' work before the last save.
WorkshopWindow::WorkshopWindow(DialogBackend& dialogs, std::filesystem::path state_file,
                               QWidget* parent)
    : QMainWindow(parent), state_file_(std::move(state_file)) {
    setWindowTitle(tr("Trelmo Workshop"));
    setWindowIcon(workshop_icon());
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    steps_ = new QListWidget(central);
    steps_->setFixedWidth(
        std::max(steps_->fontMetrics().horizontalAdvance(tr("Views from one picture")),
                 steps_->fontMetrics().horizontalAdvance(tr("Align a camera sequence"))) +
        4 * steps_->fontMetrics().averageCharWidth());
    stack_ = new QStackedWidget(central);
    layout->addWidget(steps_);
    layout->addWidget(stack_, 1);
    setCentralWidget(central);

    auto* pitch_test = new PitchTestPage(dialogs, stack_);
    auto* views = new ViewsPage(dialogs, stack_);
    auto* print = new PrintPage(dialogs, stack_);
    auto* preview = new PreviewPage(dialogs, stack_);
    auto* align = new AlignPage(dialogs, stack_);
    // This order fixes each page's row in the list, its index in the stack and its place in
    // pages_, which the rest of the class treats as one number.
    for (StepPage* p : std::initializer_list<StepPage*>{pitch_test, views, print, preview, align}) {
        add_page(p);
    }
    hand_on(pitch_test, views, print, preview);
    // The aligned frames: the print step's sequence, and the folder the preview step previews.
    connect(align, &AlignPage::frames_written, print, [print, preview](const QString& folder) {
        print->offer_sequence(folder, QString(), tr("The frames just aligned"));
        // The preview's folder is filled in only while that step is idle and its entry is blank,
        // so a folder already entered stays.
        if (!preview->busy() && preview->folder_edit()->text().trimmed().isEmpty()) {
            preview->folder_edit()->setText(folder);
        }
    });

    WorkshopState state;
    try {
        state = read_workshop_state(state_file_);
    } catch (const Error& e) {
        // The state stays empty after a failed read, and the pages are still restored from it.
        statusBar()->showMessage(QString::fromStdString(e.what()));
    }
    for (StepPage* p : pages_) {
        p->restore(state);
        p->restore_entries(state);
    }
    // The first step is shown when the saved name is missing or matches no page.
    int current = 0;
    const QString last = QString::fromStdString(state_value(state, "step"));
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i]->state_name() == last) {
            current = static_cast<int>(i);
        }
    }
    steps_->setCurrentRow(current);
    stack_->setCurrentIndex(current);
    // Connected after the row is set, so that restoring does not write the state file; this is why
    // the stack's index is set by hand above.
    connect(steps_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) {
            stack_->setCurrentIndex(row);
            save_state();
        }
    });
    resize(1100, 820);
}

void WorkshopWindow::hand_on(PitchTestPage* pitch_test, ViewsPage* views, PrintPage* print,
                             PreviewPage* preview) {
    connect(pitch_test, &PitchTestPage::lpic_chosen, print, &PrintPage::take_lpic);
    connect(views, &ViewsPage::views_written, print,
            [print](const QString& folder, const QString& jobfile) {
                print->offer_sequence(folder, jobfile, tr("The views just written"));
            });
    connect(print, &PrintPage::print_made, preview,
            [print, preview](const QString& made, const QString& jobfile, const QString& sequence) {
                // The signal does not carry the press, so it is read from the print page when the
                // signal arrives.
                preview->offer_print(made, jobfile, sequence, print->made_press());
            });
    connect(print, &PrintPage::preview_requested, this, [this, print, preview] {
        preview->offer_print(print->made_print(), print->made_job_file(), print->made_sequence(),
                             print->made_press());
        show_step(preview);
        preview->open_print();
    });
}

void WorkshopWindow::open_print_file(const QString& print) {
    auto* preview = static_cast<PreviewPage*>(page(QStringLiteral("preview")));
    show_step(preview);
    preview->take_print_file(print);
}

void WorkshopWindow::show_step(StepPage* page) {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i] == page) {
            // Changing the row is enough: the currentRowChanged handler switches the stack and
            // saves the state. A page that is not in pages_ changes nothing.
            steps_->setCurrentRow(static_cast<int>(i));
        }
    }
}

void WorkshopWindow::add_page(StepPage* page) {
    pages_.push_back(page);
    steps_->addItem(page->title());
    stack_->addWidget(page);
}

StepPage* WorkshopWindow::current_page() const {
    // The cast relies on add_page, which puts only StepPage objects into the stack.
    return static_cast<StepPage*>(stack_->currentWidget());
}

StepPage* WorkshopWindow::page(const QString& state_name) const {
    for (StepPage* p : pages_) {
        if (p->state_name() == state_name) {
            return p;
        }
    }
    return nullptr;
}

void WorkshopWindow::save_state() {
    // Starts empty, so the file receives just what the pages remember now and the current step;
    // nothing is merged from the earlier file.
    WorkshopState state;
    for (StepPage* p : pages_) {
        p->remember(state);
        p->remember_entries(state);
    }
    if (StepPage* p = current_page()) {
        state["step"] = p->state_name().toStdString();
    }
    try {
        save_workshop_state(state_file_, state);
    } catch (const Error& e) {
        // A failed save is only reported, so changing steps and closing the window go on.
        statusBar()->showMessage(QString::fromStdString(e.what()));
    }
}

void WorkshopWindow::closeEvent(QCloseEvent* event) {
    // Work in progress is abandoned: each step's work stops at its next check and removes
    // what it was writing before the window goes.
    for (StepPage* p : pages_) {
        // Every task is told to cancel before the first stop_work call, so a step that is slow to
        // stop does not delay the cancelling of the others.
        p->task().cancel();
    }
    for (StepPage* p : pages_) {
        p->stop_work();
    }
    save_state();
    event->accept();
}

}  // namespace trelmo
