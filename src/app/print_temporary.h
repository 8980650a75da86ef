// The file that holds a computed print until it is saved: a TIFF under a hidden name of this
// program's own (".Trelmo-print-<host>-<pid>-XXXXXX.tif": this machine's name and the process
// id of the run that made it), in a folder on a disk with room for it (never a memory file
// system), so that saving it as a TIFF in that folder is a rename. Each one has a lock file
// beside it (".Trelmo-print-<host>-<pid>-XXXXXX.lock") that the running program holds locked.
// Files left by a run that was killed are removed at the next start when their name carries
// this machine's name and a process id that is not running, and no one holds their lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trelmo {

// The first of `folders` that lies on a disk (not tmpfs or ramfs) with room for `bytes` more
// and a margin beside them, and that can be written; empty when none has.
std::filesystem::path folder_with_room(const std::vector<std::filesystem::path>& folders,
                                       std::uint64_t bytes);

class PrintTemporary {
  public:
    // Creates and locks the lock file in `folder`; the print's file is written later, at
    // path(). Throws Error when the folder cannot take it.
    explicit PrintTemporary(const std::filesystem::path& folder);
    ~PrintTemporary();  // remove()
    PrintTemporary(const PrintTemporary&) = delete;
    PrintTemporary& operator=(const PrintTemporary&) = delete;

    // Where the print goes.
    const std::string& path() const { return print_; }
    // Removes the print's file (when there is one) and the lock file.
    void remove();

  private:
    std::string print_;
    std::string lock_;
    int lock_fd_ = -1;
    int print_slot_ = -1;  // removal at an end signal
    int lock_slot_ = -1;
};

// Removes, without a word, the print files and lock files of this program's pattern in
// `folders` left by a run of this machine that has ended (its process id runs no more and no
// one holds their lock), and the half-written files of their writes. Files of other machines
// (a shared network folder, where another machine's lock cannot be seen) and names without a
// host and process id stay. Folders that cannot be read are passed over.
void remove_stale_print_temporaries(const std::vector<std::filesystem::path>& folders);

}  // namespace trelmo
