// The engine's questions and error boxes on a terminal: a question is printed as a warning
// and answered from the command line's choice, an error box is printed as "Error: ".
#pragma once

#include <ostream>
#include <string>

#include "seq2print/prompt.h"

namespace trelmo {

class TerminalPrompt : public Prompt {
  public:
    // `answer_yes`: the answer to every question (--follow-indicator).
    TerminalPrompt(std::ostream& err, bool answer_yes) : err_(err), answer_yes_(answer_yes) {}

    // Prints "warning: " and the question, then the answer given; returns that answer.
    bool ask_yes_no(const std::string& title, const std::string& message) override;
    // Prints "Error: " and the message.
    void show_error(const std::string& title, const std::string& message) override;

  private:
    std::ostream& err_;
    bool answer_yes_;
};

}  // namespace trelmo
