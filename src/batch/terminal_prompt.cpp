// Questions and error boxes of the engine, on standard error.
#include "batch/terminal_prompt.h"

namespace trelmo {

bool TerminalPrompt::ask_yes_no(const std::string& /*title*/, const std::string& message) {
    err_ << "warning: " << message << '\n'
         << (answer_yes_ ? "warning: answered Yes (--follow-indicator)"
                         : "warning: answered No: the job's direction is kept (--follow-indicator "
                           "answers Yes)")
         << std::endl;
    return answer_yes_;
}

void TerminalPrompt::show_error(const std::string& /*title*/, const std::string& message) {
    err_ << "Error: " << message << std::endl;
}

}  // namespace trelmo
