// The messages of one step, shown in the step itself instead of in boxes: notes, warnings and
// errors of the last work, and the engine's questions (a direction indicator against the
// job's direction) with Yes and No buttons. Nothing here ends the program: an engine that
// gives up after a message ends only the step's work.
#pragma once

#include <QFrame>
#include <QStringList>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTextEdit;

namespace trelmo {

class StepMessages : public QFrame {
    Q_OBJECT
  public:
    explicit StepMessages(QWidget* parent = nullptr);

    void clear();
    void note(const QString& text);
    void warn(const QString& text);
    void error(const QString& text);
    // What a command-line program's run wrote on its standard error, line by line: "warning: "
    // lines as warnings, "PROGRAM: " lines (its failures) as errors, the others as notes.
    void show_program_lines(const std::string& text, const std::string& program);
    // The lines shown, as plain text, oldest first ("warning: " and "error: " before the
    // warnings and errors).
    const QStringList& lines() const { return plain_; }

    // Shows `message` under `title` with Yes and No; `answered` gets the click. A question
    // shown replaces an earlier one still open.
    void ask(const QString& title, const QString& message, std::function<void(bool)> answered);
    // Takes the open question away unanswered (its work was cancelled).
    void withdraw_question();
    bool asking() const;
    QString question_text() const;
    QPushButton* yes_button() const { return yes_; }
    QPushButton* no_button() const { return no_; }

  private:
    void add(const QString& plain, const QString& html);
    void answer(bool yes);

    QTextEdit* text_ = nullptr;  // hidden while there is nothing to say
    QWidget* question_ = nullptr;
    QLabel* question_label_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    QStringList plain_;
    QStringList html_;
    std::function<void(bool)> answered_;
};

}  // namespace trelmo
