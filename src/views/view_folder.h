// The folder the views go to, which gets them all or none: every file is written into a
// temporary folder on the folder's own disk, and commit() moves them in at the end. A folder
// that exists holds the temporary folder itself (so that a mount point, a link to another disk
// or a folder in a parent the user may not write to all work), and its files are moved in by
// hard links; a new folder is the temporary folder renamed, with the mode a new folder gets.
// Until then, and after any failure, the folder is as it was; the temporary folder is removed
// unless committed, also when the program is ended by SIGTERM, SIGINT or SIGHUP, even while
// the files are being moved in. Its name carries the host and the process, so that the next
// run removes one left by a program that was killed.
#pragma once

#include <string>
#include <vector>

namespace trelmo {

class ViewFolder {
  public:
    // `folder` may be missing (its parent must exist); the files `names` it will get must not
    // be in it yet. Creates the temporary folder. Errors name the folder.
    ViewFolder(std::string folder, std::vector<std::string> names);
    ~ViewFolder();
    ViewFolder(const ViewFolder&) = delete;
    ViewFolder& operator=(const ViewFolder&) = delete;

    // Where the file `name` is to be written now.
    std::string path(const std::string& name) const;
    // Where the user will find the file `name` once the views are in: for messages.
    std::string shown(const std::string& name) const;
    const std::string& temporary() const { return temp_; }

    // Moves the files (all of `names`, written by now) into the folder. Nothing already in
    // it is replaced; a failure takes back what was moved.
    void commit();

  private:
    void link_in();

    std::string folder_;  // as the user gave it
    std::string target_;  // without trailing slashes
    std::vector<std::string> names_;
    bool existed_ = false;  // the temporary folder is inside it
    std::string temp_;
    bool committed_ = false;
    int signal_slot_ = -1;
};

}  // namespace trelmo
