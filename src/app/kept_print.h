// The computed print between its computing and "Saving...". The engine streams its rows into
// a temporary TIFF (PrintTemporary) in the first folder with room for it, so the window holds
// no more of the print than trelmo-batch does; where no folder has room, the print is held
// whole in memory as before. A temporary file that does not fit after all (its disk fills while
// it is written) makes way for the next folder, then the memory. Saving then renames the file
// (a TIFF in the same file system), copies it (a TIFF elsewhere, or where rename refuses), or
// encodes its rows again (PNG, JPEG); the bytes are always those that writing the print
// directly would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/print_temporary.h"
#include "base/cancel_token.h"
#include "base/error.h"
#include "base/progress.h"
#include "imaging/codecs/image_file.h"
#include "imaging/codecs/image_writer.h"
#include "imaging/image.h"

namespace trelmo {

// The kept print's temporary file could not be written to its end (its disk filled while it
// was written, or the write failed otherwise): the folder, the bytes the print needs and those
// free there at the failure.
class TemporaryPrintFull : public Error {
  public:
    TemporaryPrintFull(const std::filesystem::path& folder, std::uint64_t needed,
                       std::uint64_t free);
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

class KeptPrint {
  public:
    // The temporary file goes to the first of `folders` with room for the print. After a
    // temporary file that did not fit, the print may be held in memory only when
    // `free_memory` (when given) says that it fits there.
    explicit KeptPrint(std::vector<std::filesystem::path> folders,
                       std::function<std::uint64_t()> free_memory = nullptr);
    KeptPrint(const KeptPrint&) = delete;
    KeptPrint& operator=(const KeptPrint&) = delete;
    ~KeptPrint();  // discard()

    // The writer that the engine's streamed run writes the print through (any thread, once).
    std::unique_ptr<ImageWriter> open(std::size_t width, std::size_t height, PixelFormat format,
                                      const WriteOptions& options);

    // After a TemporaryPrintFull from the writer of open(): its folder is passed over from now
    // on and its file removed. True when the print has another place (a later folder with
    // room, else the memory), so that the job may be run again into it; false when nothing
    // can hold it.
    bool fall_back(const TemporaryPrintFull& full);
    // Where the print goes now: the temporary file's folder, or "" for the memory.
    std::filesystem::path place() const;

    // True when the print is held in memory (no folder had room for its file).
    bool in_memory() const { return temporary_ == nullptr; }
    // The temporary file, or "" for a print in memory.
    std::string temporary_path() const { return temporary_ ? temporary_->path() : ""; }

    // Writes the print to `out` in the format its extension names. `progress` hears the
    // share done; `cancel` stops a long copy or encoding between blocks of rows (Cancelled).
    // Throws Error when `out` cannot be written; the print is then kept for another try, and
    // a file at `out` is left as it was.
    void save(const std::string& out, Progress& progress, const CancelToken& cancel);

    // Lets go of the print: the temporary file is removed, an image in memory is freed off the
    // window's thread (release_in_background).
    void discard();

  private:
    void copy_file(const std::string& out, Progress& progress, const CancelToken& cancel) const;
    void write_from_memory(const std::string& out, Progress& progress,
                           const CancelToken& cancel) const;
    void encode_again(const std::string& out, Progress& progress, const CancelToken& cancel) const;

    std::unique_ptr<ImageWriter> open_file(const std::filesystem::path& folder, std::size_t width,
                                           std::size_t height, PixelFormat format,
                                           const WriteOptions& options);
    bool memory_holds_it() const;

    std::vector<std::filesystem::path> folders_;
    std::function<std::uint64_t()> free_memory_;
    std::uint64_t bytes_ = 0;  // the print's file, from open()
    std::unique_ptr<PrintTemporary> temporary_;
    Image image_;  // the print, when it is held in memory
    WriteOptions options_;
};

}  // namespace trelmo
