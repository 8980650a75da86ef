// Writing a file so that readers only ever see the old content or the complete new one: the
// bytes go to a uniquely named temporary file in the destination folder, are flushed to
// disk (their writeback started while they are written), and the temporary file is then
// renamed over the target. On any failure the temporary file is removed and the target is left
// as it was. So is it when the program is asked to end by SIGTERM, SIGINT or SIGHUP while the
// file is written: the temporary file is removed and the program ends by the signal (a program
// that ignores or handles one of these signals itself keeps its own action for it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace trelmo {

class BackgroundFlush;

class AtomicFile {
  public:
    // Creates the temporary file beside `target`. Throws Error (naming the target and the
    // system's reason) when it cannot.
    explicit AtomicFile(std::string target);
    ~AtomicFile();  // removes the temporary file unless commit() succeeded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& temp_path() const { return temp_path_; }
    const std::string& target() const { return target_; }
    int fd() const { return fd_; }

    // Writes bytes to the temporary file; throws Error on a short or failed write.
    void write(const void* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }

    // Starts the disk's writeback of the bytes written so far, up to the file offset `end`,
    // and waits for the writeback started well before it; pages on disk leave the page cache,
    // and after each block a flush of what is on disk to stable storage runs on a thread of its
    // own. Long writes so overlap with the work that produces them, the data left for
    // commit()'s flush stays small, and a print larger than the memory does not fill it with
    // dirty pages. Called by write() itself; writers that write through the descriptor call it
    // after each block. Best effort: where the system cannot, commit() flushes it all.
    void start_writeback(std::uint64_t end);

    // Flushes, closes and renames over the target; throws Error on failure.
    void commit();

    // Closes the descriptor without committing, for writers (such as libtiff) that open the
    // temporary file by name themselves.
    void close_descriptor();

  private:
    void stop_flushing();

    std::string target_;
    std::string temp_path_;
    int fd_ = -1;
    int slot_ = -1;  // the temporary file's entry for the end-signal handler
    bool committed_ = false;
    std::uint64_t written_ = 0;  // bytes written by write()
    std::uint64_t started_ = 0;  // writeback started for [0, started_)
    std::uint64_t waited_ = 0;   // on disk and dropped from the cache: [0, waited_)
    std::uint64_t flushed_ = 0;  // a flush asked for [0, flushed_)
    std::unique_ptr<BackgroundFlush> flush_;
};

// Writes `text` to `path` atomically.
void write_file_atomically(const std::string& path, const std::string& text);

// The system's description of errno, for messages.
std::string system_reason(int errnum);

}  // namespace trelmo
