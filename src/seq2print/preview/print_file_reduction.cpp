// Reducing a print file as it is read: the rows go from the decoder straight into the
// reducer.
#include "seq2print/preview/print_file_reduction.h"

#include <algorithm>
#include <optional>

#include "base/error.h"
#include "base/message_text.h"
#include "imaging/codecs/codec.h"
#include "imaging/orientation.h"

namespace trelmo {

namespace {

class ReducingSink : public RowSink {
  public:
    ReducingSink(const std::string& path, const PrintGeometry& g, std::size_t max_rows,
                 Progress& progress, const CancelToken& cancel)
        : path_(path), g_(g), max_rows_(max_rows), progress_(progress), cancel_(cancel) {}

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
        stored_rows_ = std::max<std::size_t>(1, header.height);
        if (header.orientation >= 2 && header.orientation <= 8) {
            // Rows as stored are not the print's rows: each pixel goes where it shows.
            turned_.emplace(g_, header.format, max_rows_, header.width, header.height,
                            header.orientation);
            return true;
        }
        reducer_.emplace(g_, header.format, max_rows_);
        return true;
    }

    void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) override {
        cancel_.check();
        for (std::size_t i = 0; i < count; ++i) {
            if (turned_) {
                turned_->add_row(y + i, rows + i * row_bytes_);
            } else {
                reducer_->add_row(y + i, rows + i * row_bytes_);
            }
        }
        progress_.update(static_cast<double>(y + count) / static_cast<double>(stored_rows_));
    }

    void check_size(std::size_t width, std::size_t height) const {
        if (static_cast<std::int64_t>(width) != g_.print_width ||
            static_cast<std::int64_t>(height) != g_.print_height) {
            throw Error(quoted_path_for_message(path_) + " is " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels, not the print of this job (" +
                        std::to_string(g_.print_width) + " x " + std::to_string(g_.print_height) +
                        ").");
        }
    }

    bool whole() const { return whole_; }
    ReducedPrint finish() {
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
    std::optional<PrintReducer> reducer_;
    std::optional<TurnedPrintReducer> turned_;
    std::size_t row_bytes_ = 0;
    std::size_t stored_rows_ = 1;
    bool whole_ = false;
};

}  // namespace

ReducedPrint reduce_print_file(const std::string& path, const PrintGeometry& g,
                               std::size_t max_rows, Progress& progress,
                               const CancelToken& cancel) {
    ReducingSink sink(path, g, max_rows, progress, cancel);
    read_image_rows(path, sink);
    if (sink.whole()) {
        cancel.check();
        const DecodedImage decoded = read_image(path);
        cancel.check();
        sink.check_size(decoded.image.width(), decoded.image.height());
        return reduce_print(decoded.image, g, max_rows);
    }
    return sink.finish();
}

}  // namespace trelmo
