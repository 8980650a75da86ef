// The program's own dialog back end: the real Qt file dialogs and message boxes, answered by
// finding the open modal dialog and working its widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "app/qt_test_app.h"
#include "job_form/job_form_qt_dialogs.h"
#include "support/test_support.h"

namespace trelmo {
namespace {

// Runs `answer` on the modal dialog as soon as one is open. A dialog that the answer leaves
// open is a failure and is closed after a while, so that the test ends instead of waiting.
void when_dialog_opens(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
            QTimer::singleShot(10000, dialog, [dialog] {
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "the answer left " << dialog->metaObject()->className()
                                  << " open";
                    qobject_cast<QDialog*>(dialog)->reject();
                }
            });
        }
    });
    timer->start();
}

// A modal window of another kind than expected: a failure, and closed so the test goes on.
void close_unexpected(QWidget* w) {
    ADD_FAILURE() << "unexpected modal window " << w->metaObject()->className();
    w->close();
}

// Types `name` into the file dialog's name box.
void type_name(QFileDialog* dialog, const std::string& name) {
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(name));
}

class QtDialogsTest : public ::testing::Test {
  protected:
    // Qt needs an application object before any widget is made, and the test bodies that open the
    // dialogs run after this.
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
        type_name(d, "job.txt");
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
    // The default extension must not be added to a cancelled answer: ".tif" alone would look like
    // a chosen name.
    EXPECT_EQ(dialogs.save_file(nullptr, "Save interlaced image", dir.path().string(),
                                {{"tif files", ".tif"}}, ".tif"),
              "");
    // The first timer is used up, so the second dialog needs an answer of its own.
    when_dialog_opens([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(dialogs.choose_folder(nullptr, "Open sequence folder", dir.path().string()), "");
}

// The folder is named as a user names it, typed into the dialog's name box. (Selecting it by
// its full path depended on what the dialog's file system model had cached from the dialogs
// of earlier tests: the dialog then answered the parent folder.)
TEST_F(QtDialogsTest, ChooseFolderReturnsTheFolder) {
    std::filesystem::create_directories(dir.path() / "views");
    QString title;
    when_dialog_opens([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (d == nullptr) {
            return close_unexpected(w);
        }
        title = d->windowTitle();
        type_name(d, "views");
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, through the public base
    });
    EXPECT_EQ(dialogs.choose_folder(nullptr, "Open sequence folder", dir.path().string()),
              (dir.path() / "views").string());
    EXPECT_EQ(title.toStdString(), "Open sequence folder");
}

// A name typed without its extension in the save dialog gets it before the dialog asks
// whether an existing file may be replaced, so the question names the file that would be
// written: "print" finds "print.tif" there, the question comes, and "No" keeps the dialog
// open for another name. The same holds for the job file's ".txt".
TEST_F(QtDialogsTest, ANameWithoutExtensionIsAskedAboutUnderItsFinalName) {
    struct Case {
        std::string title, label, extension, existing;
    };
    for (const Case& c : {Case{"Save interlaced image", "tif files", ".tif", "print"},
                          Case{"Save job file", "text files", ".txt", "job"}}) {
        SCOPED_TRACE(c.title);
        const std::string existing = dir.file(c.existing + c.extension);
        test::write_file(existing, "earlier");
        QString question;
        int questions = 0;
        when_dialog_opens([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (d == nullptr) {
                return close_unexpected(w);
            }
            // The replace question, answered No the first time and Yes the second.
            const auto answer_question = [&](bool yes) {
                when_dialog_opens([&, yes](QWidget* box_widget) {
                    auto* box = qobject_cast<QMessageBox*>(box_widget);
                    if (box == nullptr) {
                        return close_unexpected(box_widget);
                    }
                    ++questions;
                    question = box->text();
                    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
                });
            };
            type_name(d, c.existing);
            answer_question(false);
            static_cast<QDialog*>(d)->accept();
            EXPECT_TRUE(d->isVisible()) << "No keeps the dialog open";
            type_name(d, c.existing);
            answer_question(true);
            static_cast<QDialog*>(d)->accept();
        });
        const std::string chosen = dialogs.save_file(nullptr, c.title, dir.path().string(),
                                                     {{c.label, c.extension}}, c.extension);
        EXPECT_EQ(chosen, existing);
        EXPECT_EQ(questions, 2);
        EXPECT_TRUE(question.contains(QString::fromStdString(c.existing + c.extension)))
            << question.toStdString();
    }
}

TEST_F(QtDialogsTest, QuestionsShowTheQuestionIconAndAnswerYesOrNo) {
    // Both answers are tried, so a back end that returned a fixed value would fail one of the
    // rounds.
    for (const bool yes : {true, false}) {
        QString title, text;
        // Starts as NoIcon, so the check below fails if the box was never reached.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        when_dialog_opens([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr) {
                return close_unexpected(w);
            }
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            // The button itself is clicked, as a user would do it, so the link from each button to
            // the returned value is tested too.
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
        // show_error has no result to check; the box only has to be closed for the call to return.
        box->accept();
    });
    dialogs.show_error(nullptr, "Error", "No sequence images in folder! Check images format.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text.toStdString(), "No sequence images in folder! Check images format.");
}

}  // namespace
}  // namespace trelmo
