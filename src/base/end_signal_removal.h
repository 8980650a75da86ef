// Files that must not outlive the program when it is asked to end by SIGTERM, SIGINT or
// SIGHUP (a kill, Ctrl-C, a closed terminal): temporary files being written, a print kept
// aside until it is saved. The signal's handler removes every recorded file and then ends the
// program by the signal's default action, so whoever waits for the program sees the signal in
// its exit status. A signal that is ignored (nohup) or that the program handles itself keeps
// its own action.
#pragma once

#include <string>

namespace trelmo {

// Records `path` for removal at an end signal; returns its slot, or -1 when every slot is
// taken or the path is too long to keep (the file is then left to the normal clean-up alone).
int remove_on_end_signal(const std::string& path);

// Records the temporary folder `path` for removal at an end signal, with every file in it
// (removed after the recorded files). Same slots and result as remove_on_end_signal.
int remove_folder_on_end_signal(const std::string& path);

// Forgets the file or folder of `slot` (from remove_on_end_signal; -1 is ignored).
void keep_on_end_signal(int slot);

}  // namespace trelmo
