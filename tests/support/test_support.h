// Helpers shared by the test programs: temporary folders, scripted prompts, random images.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "seq2print/image.h"
#include "seq2print/prompt.h"

namespace trelmo::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A Prompt that answers from a script and records what it was shown.
class ScriptedPrompt : public Prompt {
  public:
    std::deque<bool> answers;  // answers to ask_yes_no, in order; an unscripted question fails
    std::vector<std::pair<std::string, std::string>> questions;  // (title, message) asked
    std::vector<std::pair<std::string, std::string>> errors;     // (title, message) shown

    bool ask_yes_no(const std::string& title, const std::string& message) override;
    void show_error(const std::string& title, const std::string& message) override;
};

// An image of random samples (deterministic for a seed).
Image random_image(std::size_t width, std::size_t height, PixelFormat format, std::uint32_t seed);

// Reads and writes whole files.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Every pixel format the engine supports.
std::vector<PixelFormat> all_formats();

}  // namespace trelmo::test
