// Where the view maker tells what it did: notes (the stage output) and warnings. Either may
// be empty.
#pragma once

#include <functional>
#include <string>

namespace trelmo {

struct ViewMessages {
    std::function<void(const std::string&)> note;
    std::function<void(const std::string&)> warning;

    void tell_note(const std::string& text) const {
        if (note) {
            note(text);
        }
    }
    void tell_warning(const std::string& text) const {
        if (warning) {
            warning(text);
        }
    }
};

}  // namespace trelmo
