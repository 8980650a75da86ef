// Helpers shared by the test programs.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace trelmo::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trelmo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Give back write rights that a test may have taken, so everything can be removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ec);
}

bool ScriptedPrompt::ask_yes_no(const std::string& title, const std::string& message) {
    questions.emplace_back(title, message);
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << title << ": " << message;
        return false;
    }
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

void ScriptedPrompt::show_error(const std::string& title, const std::string& message) {
    errors.emplace_back(title, message);
}

Image random_image(std::size_t width, std::size_t height, PixelFormat format, std::uint32_t seed) {
    Image image(width, height, format);
    std::mt19937 rng(seed);
    std::uint8_t* p = image.data();
    for (std::size_t i = 0; i < image.byte_size(); ++i) {
        p[i] = static_cast<std::uint8_t>(rng());
    }
    return image;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<PixelFormat> all_formats() {
    std::vector<PixelFormat> v;
    for (int bits : {8, 16}) {
        for (ColorType c : {ColorType::L, ColorType::LA, ColorType::RGB, ColorType::RGBA}) {
            v.push_back(PixelFormat{c, bits});
        }
    }
    return v;
}

std::vector<PixelFormat> formats_with_cmyk() {
    std::vector<PixelFormat> v = all_formats();
    v.push_back(PixelFormat{ColorType::CMYK, 8});
    v.push_back(PixelFormat{ColorType::CMYK, 16});
    return v;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
}

}  // namespace trelmo::test
