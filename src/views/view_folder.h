// The folder the views go to, which gets them all or none: every file is written into a
// temporary folder beside it, and commit() moves them in at the end (the whole temporary
// folder is renamed when the folder did not exist). Until then, and after any failure, the
// folder is as it was; the temporary folder is removed unless committed, also when the program
// is ended by SIGTERM, SIGINT or SIGHUP.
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
    const std::string& temporary() const { return temp_; }

    // Moves the files (all of `names`, written by now) into the folder. Nothing already in
    // it is replaced; a failure takes back what was moved.
    void commit();

  private:
    std::string folder_;
    std::vector<std::string> names_;
    std::string temp_;
    bool committed_ = false;
    int signal_slot_ = -1;
};

}  // namespace trelmo
