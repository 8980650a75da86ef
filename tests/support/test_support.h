// Helpers shared by the test programs: temporary folders, scripted prompts, random images.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.h"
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

// Every pixel format, CMYK (four ink channels, like RGBA for the filter) included.
std::vector<PixelFormat> formats_with_cmyk();

// The names of the entries of a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// While it lives, writes past `bytes` fail with EFBIG ("File too large") instead of raising
// SIGXFSZ: a full disk, for root too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// The message of the trelmo::Error that f() throws; a test failure when it throws none.
template <typename F>
std::string error_of(F&& f);

}  // namespace trelmo::test

#include <gtest/gtest.h>

#include "base/error.h"

template <typename F>
std::string trelmo::test::error_of(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no Error thrown";
    return "";
}
