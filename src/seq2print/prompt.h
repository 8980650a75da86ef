// The questions and message boxes that the engine needs while it runs a job. The window
// program answers them with dialogs, trelmo-batch on the terminal, tests from a script.
#pragma once

#include <string>

namespace trelmo {

class Prompt {
  public:
    virtual ~Prompt() = default;
    // A yes/no question with the question icon; true for Yes.
    virtual bool ask_yes_no(const std::string& title, const std::string& message) = 0;
    // An error box; returns once the user has closed it.
    virtual void show_error(const std::string& title, const std::string& message) = 0;
};

}  // namespace trelmo
