// Views replaced in a folder that holds a sequence already: the old sequence (its numbered
// images and its direction indicator) is set aside into a hidden folder beside it while the new
// views are written, then removed; when the new views fail or are cancelled it is put back, so
// that the folder never ends with neither. The folder's other files stay where they are.
#pragma once

#include <string>
#include <vector>

namespace trelmo {

// The files of `folder` that a sequence consists of: numbered .jpg, .png and .tif images and
// the indicators LR.txt and RL.txt, by name, sorted.
std::vector<std::string> sequence_files_in(const std::string& folder);

class SetAside {
  public:
    // Moves the sequence files of `folder` into a new hidden folder beside it. Errors name the
    // folder.
    explicit SetAside(std::string folder);
    ~SetAside();  // puts the files back unless discard() was called
    SetAside(const SetAside&) = delete;
    SetAside& operator=(const SetAside&) = delete;

    // The new views are in place: the old files are removed.
    void discard();

  private:
    void put_back() noexcept;

    std::string folder_;
    std::string aside_;
    std::vector<std::string> names_;
    bool done_ = false;
};

}  // namespace trelmo
