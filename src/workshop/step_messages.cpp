// The step's message lines and its one open question.
#include "workshop/step_messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <sstream>

namespace trelmo {

namespace {

// Shows a step's messages in a small scrolling box and puts one question at a time below it.
// Notes, warnings and errors all pass through add, which keeps two parallel lists: the plain lines
// for comparison and for callers, and the HTML from which the box is rebuilt. A question is
// independent of the messages: ask stores a callback, and a click on either button hands it to
// answer, which runs it once.
constexpr int kShownLines = 4;

}  // namespace

StepMessages::StepMessages(QWidget* parent) : QFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A box of a few lines that scrolls, so that long messages never squeeze the step.
    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->viewport()->setAutoFillBackground(false);
    // With a line spacing of 16 pixels this gives 4 * 16 + 8 = 72 pixels.
    text_->setFixedHeight(text_->fontMetrics().lineSpacing() * kShownLines + 8);
    text_->hide();
    layout->addWidget(text_);

    question_ = new QFrame(this);
    static_cast<QFrame*>(question_)->setFrameShape(QFrame::StyledPanel);
    auto* q = new QHBoxLayout(question_);
    question_label_ = new QLabel(question_);
    question_label_->setWordWrap(true);
    q->addWidget(question_label_, 1);
    yes_ = new QPushButton(tr("Yes"), question_);
    no_ = new QPushButton(tr("No"), question_);
    q->addWidget(yes_);
    q->addWidget(no_);
    layout->addWidget(question_);
    question_->hide();
    connect(yes_, &QPushButton::clicked, this, [this] { answer(true); });
    connect(no_, &QPushButton::clicked, this, [this] { answer(false); });
}

// Leaves an open question and its callback as they are.
void StepMessages::clear() {
    plain_.clear();
    html_.clear();
    text_->clear();
    text_->hide();
}

void StepMessages::add(const QString& plain, const QString& html) {
    // The same line again (a file read once more after the same failure) says nothing new.
    if (!plain_.isEmpty() && plain_.back() == plain) {
        return;
    }
    plain_.push_back(plain);
    html_.push_back(html);
    text_->setHtml(html_.join(QStringLiteral("<br>")));
    text_->show();
    // setHtml replaces the whole document and puts the cursor back at the start; moving it to the
    // end brings the newest line into view.
    text_->moveCursor(QTextCursor::End);
    text_->ensureCursorVisible();
}

void StepMessages::note(const QString& text) {
    // Escaped so that "<" or "&" in a path or message appears as typed.
    add(text, text.toHtmlEscaped());
}

void StepMessages::warn(const QString& text) {
    add(QStringLiteral("warning: ") + text,
        QStringLiteral("<span style=\"color:#8a5a00\">warning: %1</span>")
            .arg(text.toHtmlEscaped()));
}

void StepMessages::error(const QString& text) {
    // The "error: " prefix is only in the plain line; the box marks an error by colour alone.
    add(QStringLiteral("error: ") + text,
        QStringLiteral("<span style=\"color:#b00020\">%1</span>").arg(text.toHtmlEscaped()));
}

void StepMessages::ask(const QString& title, const QString& message,
                       std::function<void(bool)> answered) {
    // The callback of an earlier open question is dropped without being called.
    answered_ = std::move(answered);
    question_label_->setText(
        QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), message.toHtmlEscaped()));
    question_->show();
    yes_->setFocus();
}

void StepMessages::withdraw_question() {
    answered_ = nullptr;
    question_->hide();
}

bool StepMessages::asking() const {
    // isHidden tells whether the question itself was hidden, so an open question counts even while
    // its page is not on screen.
    return !question_->isHidden();
}

QString StepMessages::question_text() const {
    return question_label_->text();
}

void StepMessages::answer(bool yes) {
    // The callback is taken out and the question hidden before the call, so that the callback may
    // ask the next question without having it wiped out here.
    std::function<void(bool)> answered = std::move(answered_);
    answered_ = nullptr;
    question_->hide();
    if (answered) {
        answered(yes);
    }
}

void StepMessages::show_program_lines(const std::string& text, const std::string& program) {
    const std::string warning = "warning: ";
    const std::string failure = program + ": ";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The prefix is cut because warn adds its own. With the program "trelmo-batch", the line
        // "trelmo-batch: no such folder" becomes the error "no such folder"; empty lines are
        // skipped.
        if (line.rfind(warning, 0) == 0) {
            warn(QString::fromStdString(line.substr(warning.size())));
        } else if (line.rfind(failure, 0) == 0) {
            error(QString::fromStdString(line.substr(failure.size())));
        } else if (!line.empty()) {
            note(QString::fromStdString(line));
        }
    }
}

}  // namespace trelmo
