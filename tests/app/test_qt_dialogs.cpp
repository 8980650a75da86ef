// The program's own dialog back end: the real Qt file dialogs and message boxes, answered by
// finding the open modal dialog and working its widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

#include "app/qt_test_app.h"
#include "job_form/job_form_qt_dialogs.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Runs `answer` on the modal dialog as soon as one is open.
void when_dialog_opens(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// A modal window of another kind than expected: a failure, and closed so the test goes on.
void close_unexpected(QWidget* w) {
    ADD_FAILURE() << "unexpected modal window " << w->metaObject()->className();
    w->close();
}

class QtDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ensure_qt_app(); }
    QtDialogBackend dialogs;
    test::TempDir dir;
};

TEST_F(QtDialogsTest, OpenFileShowsTitleFolderAndFilterAndReturnsTheChosenPath) {
    const std::string job = dir.file("job.txt");
    test::write_file(job, "hppi:960\n");
    QString title, filter, folder;
    when_dialog_opens([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (d == nullptr) {
            return close_unexpected(w);
        }
        title = d->windowTitle();
        filter = d->nameFilters().join(";;");
        folder = d->directory().absolutePath();
        d->selectFile(QString::fromStdString(job));
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, through the public base
    });
    const std::string chosen =
        dialogs.open_file(nullptr, "Open job file", dir.path().string(), {{"text files", ".txt"}});
    EXPECT_EQ(chosen, job);
    EXPECT_EQ(title.toStdString(), "Open job file");
    EXPECT_EQ(filter.toStdString(), "text files (*.txt)");
    EXPECT_EQ(folder.toStdString(), dir.path().string());
}

TEST_F(QtDialogsTest, CancelledDialogsAnswerEmptyText) {
    when_dialog_opens([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(dialogs.save_file(nullptr, "Save interlaced image", dir.path().string(),
                                {{"tif files", ".tif"}}, ".tif"),
              "");
    when_dialog_opens([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(dialogs.choose_folder(nullptr, "Open sequence folder", dir.path().string()), "");
}

TEST_F(QtDialogsTest, ChooseFolderReturnsTheFolder) {
    QString title;
    when_dialog_opens([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (d == nullptr) {
            return close_unexpected(w);
        }
        title = d->windowTitle();
        d->selectFile(QString::fromStdString(dir.path().string()));
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, through the public base
    });
    EXPECT_EQ(dialogs.choose_folder(nullptr, "Open sequence folder", dir.path().string()),
              dir.path().string());
    EXPECT_EQ(title.toStdString(), "Open sequence folder");
}

TEST_F(QtDialogsTest, QuestionsShowTheQuestionIconAndAnswerYesOrNo) {
    for (const bool yes : {true, false}) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        when_dialog_opens([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr) {
                return close_unexpected(w);
            }
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(dialogs.ask_yes_no(nullptr, "Job modified", "Save job?"), yes);
        EXPECT_EQ(title.toStdString(), "Job modified");
        EXPECT_EQ(text.toStdString(), "Save job?");
        EXPECT_EQ(icon, QMessageBox::Question);
    }
}

TEST_F(QtDialogsTest, ErrorBoxesShowTheErrorIcon) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    when_dialog_opens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr) {
            return close_unexpected(w);
        }
        icon = box->icon();
        text = box->text();
        box->accept();
    });
    dialogs.show_error(nullptr, "Error", "No sequence images in folder! Check images format.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text.toStdString(), "No sequence images in folder! Check images format.");
}

}  // namespace
}  // namespace trelmo
