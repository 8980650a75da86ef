// Numbering, counting, fitting and reading of a sequence folder.
#include "seq2print/sequence/readim.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/message_text.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "base/units.h"
#include "imaging/image_ops.h"
#include "imaging/orientation.h"
#include "imaging/oriented_resize.h"
#include "imaging/streaming_resize.h"
#include "imaging/view_colour.h"
#include "seq2print/sequence/sequence_probe.h"
#include "seq2print/sequence/view_shape.h"

namespace trelmo {

namespace {

bool is_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void check_direction(const std::string& dir) {
    if (dir != "LR" && dir != "RL") {
        throw Error("Unknown sequence direction " + quoted_for_message(dir) +
                    ": use \"LR\" (left to right) or \"RL\" (right to left).");
    }
}

[[noreturn]] void no_images(Prompt& prompt) {
    prompt.show_error("Error", kNoSequenceImagesMessage);
    throw EndRequest(kNoSequenceImagesMessage);
}

// The header of a file, and no rows.
class HeaderSink final : public RowSink {
  public:
    bool begin(const DecodedHeader& h) override {
        header = h;
        return false;
    }
    void put_rows(std::size_t, std::size_t, const std::uint8_t*) override {}

    DecodedHeader header;
};

// The upright size of a decoded header.
ImageSize upright_size(const DecodedHeader& header) {
    const bool turned = orientation_transposes(header.orientation);
    return ImageSize{turned ? header.height : header.width, turned ? header.width : header.height,
                     header.orientation};
}

// Fits a view as its rows are decoded: each row goes through the fit as it comes, so the
// full-size view never exists, whatever its Orientation tag (a turned view goes through
// OrientedResize, which gives the fit of the upright view) or its colours (a view that must
// be brought into the print's colours, `target`, or out of Lab, none for element 0, is
// converted row by row as read_image would convert it whole, its messages kept for after the
// reader's). The sink hands on the reader's cancel token and tells `share` the share of the
// view's rows read.
class FitSink final : public RowSink {
  public:
    FitSink(std::size_t width, std::size_t height, const ColourTarget* target, std::string name,
            const CancelToken& cancel, std::function<void(double)> share)
        : width_(width),
          height_(height),
          target_(target),
          name_(std::move(name)),
          cancel_(cancel),
          share_(std::move(share)) {}
    // The same into `out` (the fitted size, in the view's own format, allocated beforehand)
    // for a view stored upright; `made` hears the number of fitted rows made so far as they
    // come.
    FitSink(Image& out, const ColourTarget* target, const CancelToken& cancel,
            std::function<void(double)> share, std::function<void(std::size_t)> made)
        : width_(out.width()),
          height_(out.height()),
          target_(target),
          cancel_(cancel),
          share_(std::move(share)),
          out_(&out),
          made_(std::move(made)) {}

    bool begin(const DecodedHeader& header) override {
        size_ = upright_size(header);
        if (out_ != nullptr && !streams(header, target_)) {
            return false;
        }
        warnings_ = header.warnings;
        row_bytes_ = header.width * header.format.bytes_per_pixel();
        rows_ = header.height;
        PixelFormat format = header.format;
        if (!fits(header, target_)) {
            bringing_.emplace(header.format, header.lab, header.icc_profile,
                              target_ != nullptr ? *target_ : ColourTarget{}, name_, colour_);
            format = bringing_->format();
            width_in_ = header.width;
            converted_.resize(header.width * format.bytes_per_pixel());
        }
        if (out_ != nullptr) {
            resize_.emplace(header.width, header.height, format, *out_);
        } else if (header.orientation == 1) {
            resize_.emplace(header.width, header.height, format, width_, height_);
        } else {
            turned_.emplace(header.width, header.height, format, header.orientation, width_,
                            height_);
        }
        report_made();
        return true;
    }
    void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) override {
        for (std::size_t r = 0; r < count; ++r) {
            const std::uint8_t* row = rows + r * row_bytes_;
            if (bringing_) {
                bringing_->convert(row, converted_.data(), width_in_);
                row = converted_.data();
            }
            if (turned_) {
                turned_->push_row(row);
            } else {
                resize_->push_row(row);
            }
        }
        report_made();
        if (share_ && rows_ != 0) {
            const double rows = static_cast<double>(y + count) / static_cast<double>(rows_);
            share_(decoded_first_ ? 0.9 + 0.1 * rows : rows);
        }
    }
    // An interlaced file decodes whole before its rows come: most of its time.
    void decoding(double share) override {
        decoded_first_ = true;
        if (share_) {
            share_(0.9 * share);
        }
    }
    const CancelToken& cancel_token() const override { return cancel_; }

    // True when a view of this header can be fitted from its rows as they are decoded.
    static bool fits(const DecodedHeader& header, const ColourTarget* target) {
        return !header.lab && (target == nullptr || !needs_bringing(header.format, false, *target));
    }
    // True when, besides, its fitted rows are made from the top as its rows come: it is
    // stored upright.
    static bool streams(const DecodedHeader& header, const ColourTarget* target) {
        return fits(header, target) && header.orientation == 1;
    }

    bool streamed() const { return resize_.has_value() || turned_.has_value(); }
    Image take() { return turned_ ? turned_->take() : resize_->take(); }
    // For a fit into an image of the caller's: every row came and every fitted row is made.
    void check_complete() const { resize_->check_complete(); }
    // What the reader left out of a streamed view (read_image reports it for the others).
    const std::vector<std::string>& warnings() const { return warnings_; }
    // What the conversion of its colours said, to follow the reader's warnings.
    const ColourMessages& colour_messages() const { return colour_; }
    // The view's upright size, from its header.
    ImageSize size() const { return size_; }

  private:
    void report_made() {
        if (made_) {
            made_(resize_->rows_made());
        }
    }

    std::size_t width_;
    std::size_t height_;
    const ColourTarget* target_;
    std::string name_;
    const CancelToken& cancel_;
    std::function<void(double)> share_;
    Image* out_ = nullptr;
    std::function<void(std::size_t)> made_;
    std::size_t row_bytes_ = 0;
    std::size_t rows_ = 0;
    ImageSize size_;
    bool decoded_first_ = false;
    std::vector<std::string> warnings_;
    std::optional<StreamingResize> resize_;
    std::optional<OrientedResize> turned_;
    std::optional<ColourBringing> bringing_;
    ColourMessages colour_;
    std::size_t width_in_ = 0;
    std::vector<std::uint8_t> converted_;  // one row after the conversion
};

void add_warnings(ColourMessages& messages, const std::vector<std::string>& warnings) {
    messages.warnings.insert(messages.warnings.end(), warnings.begin(), warnings.end());
}

void add_messages(ColourMessages& messages, const ColourMessages& more) {
    messages.notes.insert(messages.notes.end(), more.notes.begin(), more.notes.end());
    add_warnings(messages, more.warnings);
}

}  // namespace

std::optional<int> numbering_width(const std::string& seqpath, const std::string& imformat) {
    const char* const stems[] = {"1", "01", "001"};
    for (int nod = 0; nod < 3; ++nod) {
        if (is_file(seqpath + "/" + stems[nod] + "." + imformat)) {
            return nod;
        }
    }
    return std::nullopt;
}

std::string lex(std::int64_t i, int nod) {
    std::string s = std::to_string(i);
    const auto digits = static_cast<std::size_t>(nod) + 1;
    if (s.size() < digits) {
        s.insert(0, digits - s.size(), '0');
    }
    return s;
}

std::string sequence_file_path(const std::string& seqpath, std::int64_t i, int nod,
                               const std::string& imformat) {
    return seqpath + "/" + lex(i, nod) + "." + imformat;
}

std::int64_t count_sequence(const std::string& seqpath, const std::string& imformat, int nod) {
    std::int64_t i = 1;
    while (is_file(sequence_file_path(seqpath, i, nod, imformat))) {
        ++i;
    }
    return i - 1;
}

FittedSize fit_picture(double fw, double fh, double lpic, double vppi, ImageSize first,
                       const std::string& first_name) {
    const std::string shape = std::to_string(first.width) + " x " + std::to_string(first.height);
    const std::string frame = "the " + format_number(fw) + " x " + format_number(fh) +
                              " mm frame at " + format_number(lpic) + " lenses per inch and " +
                              format_number(vppi) + " pixels per inch";
    if (first.width == 0 || first.height == 0) {
        throw Error("The first image " + first_name + " (" + shape + " pixels) has no pixels.");
    }
    const double aspect = fw / fh;
    const double aspect_raw = static_cast<double>(first.width) / static_cast<double>(first.height);
    double pict_width = 0.0;
    double pict_height = 0.0;
    if (aspect_raw >= aspect) {
        pict_width = fw;
        pict_height = fw / aspect_raw;
    } else {
        pict_height = fh;
        pict_width = fh * aspect_raw;
    }
    const FittedSize size{mm2pix(pict_width, lpic), mm2pix(pict_height, vppi)};
    const std::string fitted =
        std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
    if (size.width < 1 || size.height < 1) {
        throw Error("The shape of the first image " + first_name + " (" + shape +
                    " pixels) does not fit " + frame + ": the picture would be " + fitted + ".");
    }
    constexpr std::int64_t max32 = std::numeric_limits<std::int32_t>::max();
    if (size.width > max32 || size.height > max32) {
        throw Error("The picture fitted from the first image " + first_name + " (" + shape +
                    " pixels) into " + frame + " would be " + fitted + ": too large.");
    }
    return size;
}

std::vector<std::int64_t> sequence_order(std::int64_t n, const std::string& dir) {
    check_direction(dir);
    std::vector<std::int64_t> order;
    order.reserve(static_cast<std::size_t>(n));
    for (std::int64_t k = 1; k <= n; ++k) {
        order.push_back(dir == "RL" ? k : n + 1 - k);
    }
    return order;
}

SequenceReader::SequenceReader(double fw, double fh, double lpic, double vppi,
                               const std::string& imformat, const std::string& dir,
                               const std::string& seqpath, Prompt& prompt, ReadingReport report,
                               Progress& progress, const CancelToken& cancel)
    : report_(std::move(report)), progress_(progress), cancel_(cancel) {
    check_direction(dir);
    const std::optional<SequenceProbe> probe =
        probe_sequence(seqpath, imformat, fw, fh, lpic, vppi);
    if (!probe) {
        no_images(prompt);
    }
    first_path_ = probe->first;
    first_size_ = probe->first_size;
    width_ = static_cast<std::size_t>(probe->picture.width);
    height_ = static_cast<std::size_t>(probe->picture.height);
    for (const std::int64_t k : sequence_order(probe->count, dir)) {
        if (k == 1) {
            first_index_ = paths_.size();
        }
        paths_.push_back(sequence_file_path(seqpath, k, probe->nod, imformat));
    }
    const std::size_t count = paths_.size();
    images_.resize(count);
    sizes_.resize(count);
    messages_.resize(count);
    made_ = std::make_unique<std::atomic<std::size_t>[]>(count);  // all 0
    shares_ = std::make_unique<std::atomic<unsigned>[]>(count);   // all 0

    // Element 0 sets the print's colour space and profile; the others are brought into it.
    // Its header alone tells the target, however it is turned: a view in Lab as it will be
    // once brought into sRGB (what that says is said when it is read).
    HeaderSink head;
    read_image_rows(paths_[0], head);
    DecodedImage first;
    first.image = Image(0, 0, head.header.format);
    first.icc_profile = head.header.icc_profile;
    if (head.header.lab) {
        ColourMessages said_when_read;
        const ColourBringing out_of_lab(head.header.format, true, head.header.icc_profile,
                                        ColourTarget{}, paths_[0], said_when_read);
        first.image = Image(0, 0, out_of_lab.format());
        first.icc_profile = out_of_lab.icc_profile();
    }
    target_ = print_colour_target(first, paths_[0], messages_[0]);
    first_format_ = head.header.format;
    first_streams_ = !head.header.lab && head.header.orientation == 1;
    icc_profile_ = target_.icc_profile;
}

SequenceReader::~SequenceReader() = default;

bool SequenceReader::prepare_streaming() {
    if (!first_streams_) {
        return false;
    }
    // Every other view's header: each must go from its decoder straight into its fit.
    std::vector<PixelFormat> formats{first_format_};
    for (std::size_t k = 1; k < paths_.size(); ++k) {
        HeaderSink head;
        try {
            read_image_rows(paths_[k], head);
        } catch (const std::exception&) {
            return false;  // reading the views reports it, in its place
        }
        if (!FitSink::streams(head.header, &target_)) {
            return false;
        }
        formats.push_back(head.header.format);
    }
    try {
        for (std::size_t k = 0; k < paths_.size(); ++k) {
            images_[k] = Image(width_, height_, formats[k]);
        }
    } catch (const Error&) {
        // Without the memory for all of them at once, the views are read as readim reads
        // them, and the one that cannot be had is reported in its place.
        images_.assign(paths_.size(), Image());
        return false;
    }
    streaming_ = true;
    return true;
}

void SequenceReader::view_share(std::size_t k, double done) {
    // Each view is a 1 / count of the stage, told in steps of 1 / 1024 of a view.
    const auto steps = static_cast<unsigned>(std::clamp(done, 0.0, 1.0) * 1024.0);
    if (shares_[k].exchange(steps, std::memory_order_relaxed) == steps) {
        return;
    }
    std::size_t sum = 0;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        sum += shares_[i].load(std::memory_order_relaxed);
    }
    progress_.update(static_cast<double>(sum) / (1024.0 * static_cast<double>(paths_.size())));
}

void SequenceReader::view_made(std::size_t k, std::size_t rows) {
    made_[k].store(rows, std::memory_order_release);
    const std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

void SequenceReader::wait_rows(std::size_t rows) const {
    rows = std::min(rows, height_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopped_) {
            throw ReadingStopped();
        }
        bool all = true;
        for (std::size_t k = 0; k < paths_.size() && all; ++k) {
            all = made_[k].load(std::memory_order_acquire) >= rows;
        }
        if (all) {
            return;
        }
        changed_.wait(lock);
    }
}

void SequenceReader::stop_waiting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

SequenceImages SequenceReader::read() {
    read_all();
    return take();
}

SequenceImages SequenceReader::take() {
    SequenceImages result;
    result.images = std::move(images_);
    images_.clear();
    result.icc_profile = icc_profile_;
    return result;
}

void SequenceReader::read_all() {
    const std::size_t count = paths_.size();
    const auto fitted_one = [&](std::size_t k) { view_share(k, 1.0); };
    // The views are decoded and fitted concurrently, one view per task. A view that needs no
    // turning and no conversion is streamed row by row from its decoder into its fit: what
    // is in flight is a decoder and a few rows per view, whatever the number of views. A
    // failure is reported for the first failing file in strip order, after the messages of
    // the views before it, as reading them one after another would; files after it are
    // skipped.
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> first_failure{count};
    parallel_long_tasks(count, [&](std::size_t k) {
        if (k > first_failure.load()) {
            return;
        }
        try {
            const ColourTarget* view_target = k == 0 ? nullptr : &target_;
            const auto share = [this, k](double done) { view_share(k, done); };
            if (streaming_) {
                FitSink sink(images_[k], view_target, cancel_, share,
                             [this, k](std::size_t rows) { view_made(k, rows); });
                read_image_rows(paths_[k], sink);
                if (!sink.streamed()) {
                    throw Error(quoted_path_for_message(paths_[k]) +
                                " changed while the sequence was read.");
                }
                sink.check_complete();
                sizes_[k] = sink.size();
                add_warnings(messages_[k], sink.warnings());
            } else {
                FitSink sink(width_, height_, view_target, paths_[k], cancel_, share);
                read_image_rows(paths_[k], sink);
                sizes_[k] = sink.size();
                if (sink.streamed()) {
                    images_[k] = sink.take();
                    add_warnings(messages_[k], sink.warnings());
                    add_messages(messages_[k], sink.colour_messages());
                } else {
                    DecodedImage whole = read_image(paths_[k], view_target, messages_[k], cancel_);
                    images_[k] = resize_bicubic(whole.image, width_, height_);
                }
            }
            fitted_one(k);
        } catch (...) {
            failures[k] = std::current_exception();
            std::size_t seen = first_failure.load();
            while (k < seen && !first_failure.compare_exchange_weak(seen, k)) {
            }
        }
    });
    const std::size_t reported = std::min(first_failure.load(), count);
    if (reported < count) {
        stop_waiting();
    } else {
        // Every view is whole: no wait can be left waiting, and the stage is done (the last
        // report of the workers may have overtaken an earlier one).
        for (std::size_t k = 0; k < count; ++k) {
            view_made(k, height_);
        }
        progress_.update(1.0);
    }
    // A view is compared with file 1 only once file 1 has been read: a broken file 1 is
    // reported for what it is, not as the shape the others are stretched to.
    const bool first_read = first_index_ < reported;
    for (std::size_t k = 0; k < reported; ++k) {
        for (const std::string& text : messages_[k].notes) {
            if (report_.note) {
                report_.note(text);
            }
        }
        for (const std::string& text : messages_[k].warnings) {
            if (report_.warning) {
                report_.warning(text);
            }
        }
        if (report_.warning && first_read && stretched_to(sizes_[k], first_size_)) {
            report_.warning(stretched_view_warning(paths_[k], sizes_[k], first_path_, first_size_));
        }
    }
    if (reported < count) {
        std::rethrow_exception(failures[reported]);
    }
}

SequenceImages readim(double fw, double fh, double lpic, double vppi, const std::string& imformat,
                      const std::string& dir, const std::string& seqpath, Prompt& prompt,
                      const ReadingReport& report, Progress& progress, const CancelToken& cancel) {
    SequenceReader reader(fw, fh, lpic, vppi, imformat, dir, seqpath, prompt, report, progress,
                          cancel);
    return reader.read();
}

}  // namespace trelmo
