// The computed print between its computing and "Saving...". The engine streams its rows into
// a temporary TIFF (PrintTemporary) in the first folder with room for it, so the window holds
// no more of the print than trelmo-batch does; where no folder has room, the print is held
// whole in memory as before. Saving then renames the file (a TIFF in the same file system),
// copies it (a TIFF elsewhere), or encodes its rows again (PNG, JPEG); the bytes are always
// those that writing the print directly would give.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/print_temporary.h"
#include "base/cancel_token.h"
#include "base/progress.h"
#include "imaging/codecs/image_file.h"
#include "imaging/codecs/image_writer.h"
#include "imaging/image.h"

namespace trelmo {

class KeptPrint {
  public:
    // The temporary file goes to the first of `folders` with room for the print.
    explicit KeptPrint(std::vector<std::filesystem::path> folders);
    KeptPrint(const KeptPrint&) = delete;
    KeptPrint& operator=(const KeptPrint&) = delete;
    ~KeptPrint();  // discard()

    // The writer that the engine's streamed run writes the print through (any thread, once).
    std::unique_ptr<ImageWriter> open(std::size_t width, std::size_t height, PixelFormat format,
                                      const WriteOptions& options);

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
    void encode_again(const std::string& out, Progress& progress, const CancelToken& cancel) const;

    std::vector<std::filesystem::path> folders_;
    std::unique_ptr<PrintTemporary> temporary_;
    Image image_;  // the print, when it is held in memory
    WriteOptions options_;
};

}  // namespace trelmo
