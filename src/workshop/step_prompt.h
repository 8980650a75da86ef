// The engine's questions and error boxes for work that runs on its own thread, shown in the
// step's messages: a question waits for Yes or No at the step (or for the work's cancel), an
// error is shown as a line and the engine's end request then ends only the work.
#pragma once

#include "base/cancel_token.h"
#include "seq2print/prompt.h"
#include "workshop/step_messages.h"

namespace trelmo {

class StepPrompt final : public Prompt {
  public:
    // `messages` lives on the window's thread and outlives the work (a step waits for its work
    // before it goes); the prompt is used from the work's thread.
    StepPrompt(StepMessages* messages, const CancelToken& cancel);

    // Throws Cancelled when the work is cancelled while the question waits.
    bool ask_yes_no(const std::string& title, const std::string& message) override;
    void show_error(const std::string& title, const std::string& message) override;

  private:
    StepMessages* messages_;
    const CancelToken& cancel_;
};

}  // namespace trelmo
