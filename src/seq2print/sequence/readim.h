// The sequence reader: finds the numbered image files of a sequence folder, fits the picture
// into the frame keeping the aspect of file 1, and returns every image resized to one pixel
// per lens cell horizontally and one pixel per print row vertically, in strip order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "imaging/codecs/codec.h"
#include "imaging/image.h"
#include "imaging/view_colour.h"
#include "seq2print/prompt.h"

namespace trelmo {

inline const char* const kNoSequenceImagesMessage =
    "No sequence images in folder! Check images format.";

// The sequence as read: element 0 gives the leftmost strip of every cell.
struct SequenceImages {
    std::vector<Image> images;
    // The print's profile: element 0's when it fits its colour space (sRGB for a Lab
    // element 0); empty when there is none.
    std::vector<std::uint8_t> icc_profile;
};

// Where readim tells what it did to the views: notes of colour conversions; warnings of
// profiles left out, of conversions without a profile and of views of another shape than
// view 1, stretched to it. Either may be empty.
struct ReadingReport {
    std::function<void(const std::string&)> note;
    std::function<void(const std::string&)> warning;
};

// The numbering width of a folder: 0, 1 or 2 when "1.", "01." or "001." followed by the
// format code names a regular file (probed in that order), nothing when none does.
std::optional<int> numbering_width(const std::string& seqpath, const std::string& imformat);

// The file-name stem of number i: i written with at least nod + 1 digits, zero-padded.
std::string lex(std::int64_t i, int nod);

// The path of the file for number i: the folder, "/", lex(i), "." and the format code.
std::string sequence_file_path(const std::string& seqpath, std::int64_t i, int nod,
                               const std::string& imformat);

// The number of files from 1 upward before the first missing number (regular files only).
std::int64_t count_sequence(const std::string& seqpath, const std::string& imformat, int nod);

struct FittedSize {
    std::int64_t width = 0;   // cells
    std::int64_t height = 0;  // rows
};

// The picture size for a first image of `first` pixels in a frame of fw x fh mm: width-
// limited when the image is at least as wide (relative to its height) as the frame,
// otherwise height-limited; then mm2pix(width, lpic) cells by mm2pix(height, vppi) rows.
// Throws Error, naming `first_name` and the sizes, when either comes out as zero pixels or
// beyond the 32-bit range.
FittedSize fit_picture(double fw, double fh, double lpic, double vppi, ImageSize first,
                       const std::string& first_name);

// The file numbers in strip order: "RL" 1 .. n, "LR" n .. 1. Throws Error for another code.
std::vector<std::int64_t> sequence_order(std::int64_t n, const std::string& dir);

// Reads the sequence of `seqpath`. Without images it shows the error "No sequence images in
// folder! Check images format." through `prompt` and throws EndRequest. Every image is
// turned upright by its Orientation tag before it is fitted, and views in another colour space
// than element 0's are converted (view_colour.h); the report gets each view's notes and
// warnings in strip order, a view stretched to view 1's shape (view_shape.h) last among its
// view's. The views are read concurrently; each one that needs no colour
// conversion is streamed from its decoder into its fit, turned or not, so no full-size copy
// of it exists (an interlaced PNG is held at its own bit depth until its last pass). The
// others (Lab, or another colour space than the print's) are decoded whole, converted,
// turned, then fitted. `progress` hears the share of the views' rows read; `cancel` is
// checked at every row, and a reading asked to stop throws Cancelled.
SequenceImages readim(double fw, double fh, double lpic, double vppi, const std::string& imformat,
                      const std::string& dir, const std::string& seqpath, Prompt& prompt,
                      const ReadingReport& report = {}, Progress& progress = no_progress(),
                      const CancelToken& cancel = never_cancelled());

// Thrown by SequenceReader::wait_rows() when the reading failed or stopped: the reason comes
// from read().
struct ReadingStopped : std::exception {
    const char* what() const noexcept override { return "The sequence was not read."; }
};

// readim in steps, so that the print can be computed while the views are decoded: the
// constructor does what comes before decoding (the prompts, the fitted size, element 0's
// header and the print's colours), read() decodes and fits the views. When
// prepare_streaming() says so, the fitted images exist from then on at their final size and
// format, and fill from the top while read() runs; wait_rows() waits for their rows.
class SequenceReader {
  public:
    SequenceReader(double fw, double fh, double lpic, double vppi, const std::string& imformat,
                   const std::string& dir, const std::string& seqpath, Prompt& prompt,
                   ReadingReport report = {}, Progress& progress = no_progress(),
                   const CancelToken& cancel = never_cancelled());
    ~SequenceReader();
    SequenceReader(const SequenceReader&) = delete;
    SequenceReader& operator=(const SequenceReader&) = delete;

    std::size_t count() const { return paths_.size(); }
    // True when every view can go from its decoder straight into its fit (read from their
    // headers); the images are then allocated. False leaves everything to read().
    bool prepare_streaming();
    // The fitted images as they fill (after prepare_streaming() said true).
    const std::vector<Image>& images() const { return images_; }
    const std::vector<std::uint8_t>& icc_profile() const { return icc_profile_; }

    // Decodes and fits every view, concurrently, as readim does (the same messages in the
    // same order, the same failure), and gives the sequence. Call once.
    SequenceImages read();
    // read() in two steps: read_all() leaves the images in place (where images() and a print
    // computed from them still see them), take() hands them over.
    void read_all();
    SequenceImages take();
    // Blocks until every view has its first `rows` fitted rows (from any thread, while
    // read() runs); throws ReadingStopped when reading failed or stop_waiting() was called.
    void wait_rows(std::size_t rows) const;
    // Ends every wait_rows(), now and later, with ReadingStopped.
    void stop_waiting();

  private:
    void view_made(std::size_t k, std::size_t rows);
    void view_share(std::size_t k, double done);

    ReadingReport report_;
    Progress& progress_;
    const CancelToken& cancel_;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::vector<std::string> paths_;  // in strip order
    std::vector<ImageSize> sizes_;    // each view's upright size, once its header is read
    std::string first_path_;          // file 1, whose shape every view is fitted to
    ImageSize first_size_;
    std::size_t first_index_ = 0;  // file 1's place in strip order
    ColourTarget target_;
    std::vector<std::uint8_t> icc_profile_;
    std::vector<ColourMessages> messages_;
    PixelFormat first_format_;  // element 0's, from its header
    std::vector<Image> images_;
    bool first_streams_ = false;  // element 0 is stored upright
    bool streaming_ = false;
    std::unique_ptr<std::atomic<std::size_t>[]> made_;  // fitted rows made, per view
    std::unique_ptr<std::atomic<unsigned>[]> shares_;   // 1024ths of each view read
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopped_ = false;
};

}  // namespace trelmo
