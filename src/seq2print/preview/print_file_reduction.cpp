// Reducing a print file as it is read: the rows go from the decoder straight into the
// reducer.
#include "seq2print/preview/print_file_reduction.h"

#include <algorithm>
#include <optional>

#include "base/error.h"
#include "base/message_text.h"
#include "imaging/codecs/codec.h"
#include "imaging/image_ops.h"
#include "imaging/orientation.h"

namespace trelmo {

namespace {

// Takes the decoder's rows and hands them to one of two reducers. begin checks the size and picks
// the route: turned_ for a file stored turned, reducer_ for an upright one, or neither for a Lab
// file, where whole_ tells reduce_print_file to decode the image at once. progress_ and cancel_
// are references and must outlive the sink.
class ReducingSink : public RowSink {
  public:
    ReducingSink(const std::string& path, const PrintGeometry& g, std::size_t max_rows,
                 Progress& progress, const CancelToken& cancel, const PrintInFile& at)
        : path_(path), g_(g), max_rows_(max_rows), progress_(progress), cancel_(cancel), at_(at) {
        // A width and height of 0 mean that the file is exactly the print, without borders around
        // it.
        if (at_.width == 0 && at_.height == 0) {
            at_.width = static_cast<std::size_t>(g.print_width);
            at_.height = static_cast<std::size_t>(g.print_height);
        }
    }

    bool begin(const DecodedHeader& header) override {
        // A print stored turned is the print of the job once it is upright.
        if (orientation_transposes(header.orientation)) {
            check_size(header.height, header.width);
        } else {
            check_size(header.width, header.height);
        }
        if (header.lab) {
            whole_ = true;  // brought into sRGB whole
            return false;
        }
        row_bytes_ = header.width * header.format.bytes_per_pixel();
        // At least 1, because put_rows divides by it for the progress.
        stored_rows_ = std::max<std::size_t>(1, header.height);
        // Orientation 1, and any value outside 2 to 8, is read as upright.
        if (header.orientation >= 2 && header.orientation <= 8) {
            // Rows as stored are not the print's rows: each pixel goes where it shows.
            turned_.emplace(g_, header.format, max_rows_, header.width, header.height,
                            header.orientation, at_.left, at_.top);
            return true;
        }
        reducer_.emplace(g_, header.format, max_rows_);
        left_bytes_ = at_.left * header.format.bytes_per_pixel();
        return true;
    }

    void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) override {
        cancel_.check();
        const auto height = static_cast<std::size_t>(g_.print_height);
        for (std::size_t i = 0; i < count; ++i) {
            // The turned reducer gets every stored row, borders included: it passes over the
            // borders itself, and its finish counts the rows.
            if (turned_) {
                turned_->add_row(y + i, rows + i * row_bytes_);
            } else if (y + i >= at_.top && y + i < at_.top + height) {
                // Only the print's own rows, from its left edge: the borders are not read.
                reducer_->add_row(y + i - at_.top, rows + i * row_bytes_ + left_bytes_);
            }
        }
        progress_.update(static_cast<double>(y + count) / static_cast<double>(stored_rows_));
    }

    // The print itself in an image read whole.
    Image print_of(const Image& file) const {
        // A file that is just the print needs no cropping.
        if (at_.left == 0 && at_.top == 0 &&
            file.width() == static_cast<std::size_t>(g_.print_width) &&
            file.height() == static_cast<std::size_t>(g_.print_height)) {
            return file;
        }
        const auto l = static_cast<std::int64_t>(at_.left);
        const auto t = static_cast<std::int64_t>(at_.top);
        return crop(file, Box{l, t, l + g_.print_width, t + g_.print_height});
    }

    void check_size(std::size_t width, std::size_t height) const {
        // Takes upright sizes. Besides matching the expected file size, the print must fit into
        // the file from its left and top offsets, since the row reads and the crop rely on it.
        if (width != at_.width || height != at_.height ||
            at_.left + static_cast<std::size_t>(g_.print_width) > width ||
            at_.top + static_cast<std::size_t>(g_.print_height) > height) {
            throw Error(quoted_path_for_message(path_) + " is " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels, not the print of this job (" +
                        std::to_string(at_.width) + " x " + std::to_string(at_.height) + ").");
        }
    }

    bool whole() const { return whole_; }
    ReducedPrint finish() {
        // At most one of the two reducers exists. With whole_ set there is none, so whole() has to
        // be asked before this is called.
        if (turned_) {
            return turned_->finish();
        }
        if (!reducer_) {
            throw Error("\"" + path_ + "\" holds no image.");
        }
        return reducer_->finish();
    }

  private:
    std::string path_;
    PrintGeometry g_;
    std::size_t max_rows_;
    Progress& progress_;
    const CancelToken& cancel_;
    PrintInFile at_;
    std::optional<PrintReducer> reducer_;
    std::optional<TurnedPrintReducer> turned_;
    std::size_t row_bytes_ = 0;
    std::size_t left_bytes_ = 0;
    std::size_t stored_rows_ = 1;
    bool whole_ = false;
};

}  // namespace

ReducedPrint reduce_print_file(const std::string& path, const PrintGeometry& g,
                               std::size_t max_rows, Progress& progress, const CancelToken& cancel,
                               const PrintInFile& at) {
    ReducingSink sink(path, g, max_rows, progress, cancel, at);
    read_image_rows(path, sink);
    if (sink.whole()) {
        // read_image is not given the token, so a cancel is noticed only before and after the
        // decoding.
        cancel.check();
        const DecodedImage decoded = read_image(path);
        cancel.check();
        // begin checked the size in the header; this checks the image really decoded, without
        // swapping sides, so it has to be upright by now.
        sink.check_size(decoded.image.width(), decoded.image.height());
        return reduce_print(sink.print_of(decoded.image), g, max_rows);
    }
    return sink.finish();
}

}  // namespace trelmo
