// Files that must not outlive the program when it is asked to end by SIGTERM, SIGINT or
// SIGHUP (a kill, Ctrl-C, a closed terminal): temporary files being written, a print kept
// aside until it is saved, views being moved into their folder. The signal's handler removes
// every recorded file and then ends the program by the signal's default action, so whoever
// waits for the program sees the signal in its exit status. The handler is installed when the
// program starts; a signal that is ignored then (nohup), or that the program handles itself
// later, keeps its own action.
#pragma once

#include <signal.h>

#include <string>

namespace trelmo {

// While one lives, no end signal's handler runs: on this thread the end signals are blocked,
// and a handler that runs on another thread waits until every hold has ended. Create a file
// and record it inside one, so that no end signal finds it made and not yet recorded. A hold
// taken after an end signal arrived never returns (the program is ending). Keep what runs
// inside short and free of allocation: a handler that interrupted an allocation on another
// thread waits for the hold.
class EndSignalHold {
  public:
    EndSignalHold();
    ~EndSignalHold();
    EndSignalHold(const EndSignalHold&) = delete;
    EndSignalHold& operator=(const EndSignalHold&) = delete;

  private:
    sigset_t before_;
};

// Records `path` for removal at an end signal; returns its slot, or -1 when every slot is
// taken or the path is too long to keep (the file is then left to the normal clean-up alone).
int remove_on_end_signal(const std::string& path);

// Records the temporary folder `path` for removal at an end signal, with every file in it
// (removed after the recorded files). Same slots and result as remove_on_end_signal.
int remove_folder_on_end_signal(const std::string& path);

// While the files of the temporary folder of `slot` are hard-linked into the folder `into`:
// an end signal removes from `into` every file that is one of them (the same file, not only
// the same name), so that the folder gets all of them or none. An empty `into` ends that.
// Call both, and every link, inside an EndSignalHold.
void remove_moved_on_end_signal(int slot, const std::string& into);

// Forgets the file or folder of `slot` (from remove_on_end_signal; -1 is ignored). Remove the
// file first, then forget it, so that no end signal finds it there and forgotten.
void keep_on_end_signal(int slot);

}  // namespace trelmo
