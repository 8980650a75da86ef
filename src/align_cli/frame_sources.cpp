// Listing and reading trelmo-align's frames.
#include "align_cli/frame_sources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/error.h"
#include "base/message_text.h"
#include "imaging/codecs/codec.h"
#include "imaging/codecs/mpo_reader.h"

namespace trelmo {

namespace {

// Builds the list of frames to align from a pair of files, an MPO file or a folder, and decodes
// one frame on request. list_frames picks the source; for a folder, names are filtered by
// extension, sorted with natural_less and turned round when RL.txt is there. Frames from ordinary
// files carry only a path and are decoded later, while MPO views carry their JPEG bytes from the
// start. load_frame tells the two apart by whether the stream is empty.
std::string lower_extension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool is_frame_name(const std::string& ext) {
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".tif" || ext == ".tiff";
}

std::vector<FrameSource> folder_frames(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        throw Error(path_for_message(folder) + " is not a folder.");
    }
    std::vector<std::string> names;
    // A folder that cannot be opened sets ec and gives an end iterator, so the body is skipped and
    // the check below reports the system's reason before the one for no frames.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // An entry whose type cannot be read counts as not regular and is skipped, without
        // touching ec.
        std::error_code fe;
        if (!entry.is_regular_file(fe)) {
            continue;
        }
        const std::string ext = lower_extension(entry.path());
        // One such file refuses the whole folder, even beside usable frames.
        if (ext == ".mpo") {
            throw Error(quoted_path_for_message(entry.path().string()) +
                        " is a multi-picture (MPO) file: give it alone with --mpo FILE.");
        }
        if (is_frame_name(ext)) {
            names.push_back(entry.path().filename().string());
        }
    }
    if (ec) {
        throw Error("Cannot read the folder " + path_for_message(folder) + ": " + ec.message() +
                    ".");
    }
    if (names.empty()) {
        throw Error(path_for_message(folder) + " holds no frames (JPEG, PNG or TIFF files).");
    }
    std::sort(names.begin(), names.end(), natural_less);
    std::vector<FrameSource> frames;
    for (const std::string& n : names) {
        const std::string path = (std::filesystem::path(folder) / n).string();
        frames.push_back(FrameSource{n, path, {}});
    }
    std::error_code ie;
    if (std::filesystem::is_regular_file(std::filesystem::path(folder) / "RL.txt", ie)) {
        std::reverse(frames.begin(), frames.end());
    }
    return frames;
}

// A multi-picture file given as one frame would be read as its first view alone.
void refuse_multi_picture(const std::string& path) {
    // This looks at the content, so it also catches a multi-view file named .jpg, which the
    // extension test in folder_frames lets through.
    if (mpo_view_count(path) >= 2) {
        throw Error(quoted_path_for_message(path) +
                    " is a multi-picture (MPO) file of several views: give it alone with --mpo "
                    "FILE.");
    }
}

std::vector<FrameSource> mpo_frames(const std::string& file) {
    std::vector<std::vector<std::uint8_t>> streams = read_mpo_view_streams(file);
    std::vector<FrameSource> frames;
    const std::string base = std::filesystem::path(file).filename().string();
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Views are numbered from 1, as in "a.mpo view 1", and each stream is moved to avoid
        // copying its bytes.
        frames.push_back(
            FrameSource{base + " view " + std::to_string(i + 1), file, std::move(streams[i])});
    }
    return frames;
}

}  // namespace

bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) {
                ++ei;
            }
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) {
                ++ej;
            }
            // Numbers compared as numbers: leading zeros off, then length, then digits.
            std::size_t zi = i, zj = j;
            // The last digit is kept, so "007" becomes "7" and "000" becomes "0". With equal
            // lengths, comparing text then equals comparing values, and no run is too long for an
            // integer type.
            while (zi + 1 < ei && a[zi] == '0') {
                ++zi;
            }
            while (zj + 1 < ej && b[zj] == '0') {
                ++zj;
            }
            const std::string_view na(a.data() + zi, ei - zi), nb(b.data() + zj, ej - zj);
            if (na.size() != nb.size()) {
                return na.size() < nb.size();
            }
            if (na != nb) {
                return na < nb;
            }
            i = ei;
            j = ej;
            continue;
        }
        const char ca = static_cast<char>(std::tolower(static_cast<unsigned char>(a[i])));
        const char cb = static_cast<char>(std::tolower(static_cast<unsigned char>(b[j])));
        if (ca != cb) {
            return ca < cb;
        }
        ++i;
        ++j;
    }
    // At least one name is used up here, so the one with less left sorts first: "img" before
    // "img1".
    if ((a.size() - i) != (b.size() - j)) {
        return a.size() - i < b.size() - j;
    }
    // "IMG_07" and "IMG_7" get this far, and '0' < '7' puts "IMG_07" first. Without it they would
    // tie, and std::sort keeps no fixed order for ties.
    return a < b;  // names equal but for case or zeros: a fixed order all the same
}

std::vector<FrameSource> list_frames(const AlignOptions& o) {
    std::vector<FrameSource> frames;
    if (o.pair) {
        frames.push_back(
            FrameSource{std::filesystem::path(o.left).filename().string(), o.left, {}});
        frames.push_back(
            FrameSource{std::filesystem::path(o.right).filename().string(), o.right, {}});
    } else if (!o.mpo.empty()) {
        frames = mpo_frames(o.mpo);
    } else {
        frames = folder_frames(o.sequence);
        if (!o.order.empty()) {
            // --order names the order of the names, whatever the indicator said.
            std::error_code ie;
            // This undoes the reversal in folder_frames, so its test must match the one there.
            // With RL.txt and "rl", names 1, 2 arrive as 2, 1, go back to 1, 2 and end as 2, 1.
            if (std::filesystem::is_regular_file(std::filesystem::path(o.sequence) / "RL.txt",
                                                 ie)) {
                std::reverse(frames.begin(), frames.end());
            }
        }
    }
    if (o.mpo.empty()) {
        for (const FrameSource& f : frames) {
            refuse_multi_picture(f.path);
        }
    }
    // This comes after every source, so "rl" also swaps a pair or reverses MPO views.
    if (o.order == "rl") {
        std::reverse(frames.begin(), frames.end());
    }
    return frames;
}

DecodedImage load_frame(const FrameSource& source, const CancelToken& cancel) {
    if (source.stream.empty()) {
        ColourMessages messages;
        DecodedImage d = read_image(source.path, nullptr, messages, cancel);
        // read_image reports its warnings through messages, so they are copied onto the image to
        // reach the caller.
        d.warnings = messages.warnings;
        return d;
    }
    return decode_jpeg_stream(source.stream, source.path, cancel);
}

}  // namespace trelmo
