// Reconciling the job's sequence direction with the direction indicator files "LR.txt" and
// "RL.txt" of the sequence folder. Only the presence of a regular file of that name counts.
#pragma once

#include <string>

#include "seq2print/prompt.h"

namespace trelmo {

inline const char* const kSwitchToLeftToRight =
    "You have specified right-to-left direction in the job form, but the sequence contains a "
    "direction indicator left-to-right. Do you want to switch the direction to left-to-right?";
inline const char* const kSwitchToRightToLeft =
    "You have specified left-to-right direction in the job form, but the sequence contains a "
    "direction indicator right-to-left. Do you want to switch the direction to right-to-left?";

// Returns the direction to use. "LR.txt" with "RL" asks whether to switch to "LR"; then
// "RL.txt" with "LR" (after the first question) asks whether to switch to "RL". Both
// questions are titled "Warning". Other codes pass through unchanged.
std::string chkdir(const std::string& seqpath, std::string dir, Prompt& prompt);

}  // namespace trelmo
