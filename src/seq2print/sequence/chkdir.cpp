// Direction indicator files of the sequence folder.
#include "seq2print/sequence/chkdir.h"

#include <filesystem>
#include <system_error>

namespace trelmo {

namespace {

// Asks whether an indicator file that contradicts the job's direction should win; a folder that
// cannot be examined counts as having no such file.
bool has_regular_file(const std::string& seqpath, const char* name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(seqpath + "/" + name, ec);
}

}  // namespace

std::string chkdir(const std::string& seqpath, std::string dir, Prompt& prompt) {
    if (dir == "RL" && has_regular_file(seqpath, "LR.txt")) {
        if (prompt.ask_yes_no("Warning", kSwitchToLeftToRight)) {
            dir = "LR";
        }
    }
    // Sees the first answer, so with both files present an "RL" job can switch and switch back.
    if (dir == "LR" && has_regular_file(seqpath, "RL.txt")) {
        if (prompt.ask_yes_no("Warning", kSwitchToRightToLeft)) {
            dir = "RL";
        }
    }
    return dir;
}

}  // namespace trelmo
