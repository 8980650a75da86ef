// The codec front door: opens an image file, recognises JPEG, PNG or TIFF by its first
// bytes and hands it to that format's reader; picks the writer from the output name's
// extension. Also the message and allocation helpers that all codecs share.
#include "imaging/codecs/codec.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/regular_file.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/image_sink.h"
#include "imaging/orientation.h"

namespace trelmo {

namespace codec {

// Adds the closing full stop itself, so `reason` must come without one; text taken from a library
// or from another Error goes through library_reason first.
void fail_read(const std::string& path, const std::string& reason) {
    throw Error("Cannot read image " + quoted_path_for_message(path) + ": " + reason + ".");
}

void fail_write(const std::string& path, const std::string& reason) {
    throw Error("Cannot write " + quoted_path_for_message(path) + ": " + reason + ".");
}

// Strips from the end only and never returns an empty string: "Bad marker.\r\n" becomes "Bad
// marker", while a null pointer, "" or "..." becomes "unknown error". fail_read_with relies on
// this when it changes the first character.
std::string library_reason(const char* text) {
    std::string s = text != nullptr ? text : "";
    while (!s.empty() &&
           (s.back() == '\n' || s.back() == '\r' || s.back() == '.' || s.back() == ' ')) {
        s.pop_back();
    }
    return s.empty() ? std::string("unknown error") : s;
}

namespace {

// Image's own message as a reason: "An image of ... is too large." becomes "an image of ...
// is too large".
[[noreturn]] void fail_read_with(const std::string& path, const Error& e) {
    std::string reason = library_reason(e.what());
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast to unsigned char.
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    fail_read(path, reason);
}

}  // namespace

std::size_t checked_decoded_bytes(const std::string& path, std::size_t width, std::size_t height,
                                  PixelFormat format) {
    // Zero is refused here with its own message, before the byte count is asked for; an
    // overflowing count comes back as an Error without the path, which fail_read_with adds.
    if (width == 0 || height == 0) {
        fail_read(path, "the image has no pixels (" + std::to_string(width) + " x " +
                            std::to_string(height) + ")");
    }
    try {
        return Image::checked_byte_size(width, height, format);
    } catch (const Error& e) {
        fail_read_with(path, e);
    }
}

// Compares the decoded size with 1024 times the file's size. A claim of 20000 x 20000 pixels at 3
// bytes each is 1,200,000,000 bytes, so it exceeds a file of 1,000,000 bytes (limit 1,024,000,000)
// but not one of 2,000,000. When the file's size cannot be read the answer is false, and callers
// fall back to the plain memory message.
bool claim_exceeds_file(const std::string& path, std::size_t width, std::size_t height,
                        PixelFormat format) {
    std::error_code ec;
    const std::uintmax_t file_bytes = std::filesystem::file_size(path, ec);
    // Multiplied as doubles because the product of a forged width and height could wrap around in
    // size_t and look small.
    const double claimed = static_cast<double>(width) * static_cast<double>(height) *
                           static_cast<double>(format.bytes_per_pixel());
    return !ec && claimed > 1024.0 * static_cast<double>(file_bytes);
}

std::string memory_failure_reason(const std::string& path, std::size_t width, std::size_t height,
                                  PixelFormat format) {
    // A width of 0 means that no header arrived before memory ran out, which is how ClaimRecorder
    // starts; there is then no claim to hold against the file.
    if (width != 0 && claim_exceeds_file(path, width, height, format)) {
        std::error_code ec;
        const std::uintmax_t file_bytes = std::filesystem::file_size(path, ec);
        return "the file is damaged or claims more than it holds (" + std::to_string(width) +
               " x " + std::to_string(height) + " pixels in " + std::to_string(file_bytes) +
               " bytes), and there is not enough memory to try";
    }
    return "not enough memory to decode the image";
}

// The size check runs before the allocation, so that a zero or overflowing size is reported as
// such and not as a shortage of memory.
Image allocate_decoded_image(const std::string& path, std::size_t width, std::size_t height,
                             PixelFormat format) {
    (void)checked_decoded_bytes(path, width, height, format);
    try {
        return Image(width, height, format);
    } catch (const Error& e) {
        // A claim out of proportion to the file gets the message about damage; otherwise the Error
        // from Image already gives the reason and only needs the path.
        if (claim_exceeds_file(path, width, height, format)) {
            fail_read(path, memory_failure_reason(path, width, height, format));
        }
        fail_read_with(path, e);  // "not enough memory for an image of ..."
    }
}

}  // namespace codec

namespace {

enum class FileFormat { jpeg, png, tiff };

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Owns the open file and closes it when it goes out of scope, also when a reader throws. Readers
// get only the raw pointer, so this object must outlive the call to them.
struct OpenedImage {
    FilePtr file;
    FileFormat format;
};

// Opens `path` and recognises its format from the first bytes; the file is left at its start.
// Only a regular file is read: a FIFO or a device put in an image's place is refused at once
// rather than waited for or read without end.
OpenedImage open_image(const std::string& path) {
    const OpenedRegularFile opened = open_regular_file(path);
    if (!opened.ok()) {
        codec::fail_read(path, open_failure_reason(opened));
    }
    errno = 0;
    FilePtr file(::fdopen(opened.fd, "rb"), &std::fclose);
    // fdopen takes over the descriptor only when it succeeds, and a null FilePtr closes nothing,
    // so on failure the descriptor has to be closed by hand.
    if (!file) {
        // Saved before close, which may overwrite errno; EIO stands in when no cause was set.
        const int err = errno != 0 ? errno : EIO;
        (void)::close(opened.fd);
        codec::fail_read(path, system_reason(err));
    }
    unsigned char head[8] = {};
    // Cleared so that a failed read cannot report a code left over from an earlier call.
    errno = 0;
    const std::size_t n = std::fread(head, 1, sizeof head, file.get());
    // A short read alone is no failure: a file of 5 bytes goes on to the signature tests, and only
    // a stream error stops here.
    if (n < sizeof head && std::ferror(file.get())) {
        codec::fail_read(path, system_reason(errno != 0 ? errno : EIO));
    }
    static const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each test below first asks for the bytes it looks at: 3 for JPEG, 8 for PNG, 4 for TIFF. An
    // empty file therefore matches none and is refused.
    FileFormat format;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        format = FileFormat::jpeg;
    } else if (n >= 8 && std::memcmp(head, png_signature, 8) == 0) {
        format = FileFormat::png;
    } else if (n >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) &&
                           head[3] == 0) ||
                          (head[0] == 'M' && head[1] == 'M' && head[2] == 0 &&
                           (head[3] == 42 || head[3] == 43)))) {
        format = FileFormat::tiff;  // classic TIFF (42) or BigTIFF (43), either byte order
    } else {
        codec::fail_read(path, "not a JPEG, PNG or TIFF file");
    }
    // The readers expect the file at its start; rewind also clears the end-of-file mark that a
    // file shorter than 8 bytes has set.
    std::rewind(file.get());
    return OpenedImage{std::move(file), format};
}

enum class OutputFormat { none, jpeg, png, tiff, pdf };

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Gives the last extension with its dot and in its own case: "a.b.PNG" gives ".PNG". Both "print"
// and a bare ".png" give an empty string, since a leading dot counts as part of the name.
std::string extension_of(const std::string& path) {
    return std::filesystem::path(path).extension().string();
}

// `none` covers a missing extension as well as an unknown one; open_image_writer tells the two
// apart for its message.
OutputFormat output_format(const std::string& path) {
    const std::string ext = lower(extension_of(path));
    if (ext == ".tif" || ext == ".tiff") {
        return OutputFormat::tiff;
    }
    if (ext == ".png") {
        return OutputFormat::png;
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return OutputFormat::jpeg;
    }
    if (ext == ".pdf") {
        return OutputFormat::pdf;
    }
    return OutputFormat::none;
}

}  // namespace

namespace {

// The size is as stored, with the orientation beside it; probe_image_size does the swapping.
ImageSize probe_stored_size(const std::string& path) {
    try {
        OpenedImage opened = open_image(path);
        switch (opened.format) {
            case FileFormat::jpeg:
                return codec::probe_jpeg(opened.file.get(), path);
            case FileFormat::png:
                return codec::probe_png(opened.file.get(), path);
            case FileFormat::tiff:
                return codec::probe_tiff(opened.file.get(), path);
        }
    } catch (const std::bad_alloc&) {
        codec::fail_read(path, "not enough memory to read the header");
    }
    return {};
}

DecodedImage decode_stored_image(const std::string& path, const CancelToken& cancel) {
    codec::ImageSink sink(path, cancel);
    read_image_rows(path, sink);
    // Reached only when read_image_rows returned normally, so an image cut short by a failure or a
    // cancel is never taken from the sink.
    return sink.take();
}

}  // namespace

namespace {

// Passes everything on to the reader's sink and keeps the header, so that a failure to get
// memory can be told against the size the file claims.
class ClaimRecorder final : public RowSink {
  public:
    explicit ClaimRecorder(RowSink& sink) : sink_(sink) {}

    bool begin(const DecodedHeader& header) override {
        // The claim is kept before the call is passed on, because the sink's own begin may be what
        // runs out of memory, and the failure message then needs these values.
        format_ = header.format;
        width_ = header.width;
        height_ = header.height;
        return sink_.begin(header);
    }
    std::uint8_t* row_memory(std::size_t y, std::size_t count) override {
        // Passes on the sink's own memory, so a RowBand that works through this wrapper still
        // decodes straight into it without an extra copy.
        return sink_.row_memory(y, count);
    }
    void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) override {
        sink_.put_rows(y, count, rows);
    }
    void decoding(double share) override { sink_.decoding(share); }
    const CancelToken& cancel_token() const override { return sink_.cancel_token(); }

    std::string memory_failure_reason(const std::string& path) const {
        return codec::memory_failure_reason(path, width_, height_, format_);
    }

  private:
    RowSink& sink_;
    PixelFormat format_;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
};

}  // namespace

void read_image_rows(const std::string& path, RowSink& sink) {
    // The codecs' working buffers (rows, strips, tiles) are allocated by std::vector; a
    // size they cannot have is reported like any other failure.
    ClaimRecorder recorder(sink);
    // The recorder is declared outside this block so that the handlers can still ask it for the
    // claimed size. Only memory and length failures are reworded; an Error from a reader or the
    // sink passes through.
    try {
        OpenedImage opened = open_image(path);
        switch (opened.format) {
            case FileFormat::jpeg:
                codec::read_jpeg(opened.file.get(), path, recorder);
                return;
            case FileFormat::png:
                codec::read_png(opened.file.get(), path, recorder);
                return;
            case FileFormat::tiff:
                codec::read_tiff(opened.file.get(), path, recorder);
                return;
        }
    } catch (const std::bad_alloc&) {
        codec::fail_read(path, recorder.memory_failure_reason(path));
    } catch (const std::length_error&) {
        codec::fail_read(path, recorder.memory_failure_reason(path));
    }
}

ImageSize probe_image_size(const std::string& path) {
    ImageSize size = probe_stored_size(path);
    // A file stored as 6000 x 4000 with orientation 6 is reported as 4000 x 6000.
    if (orientation_transposes(size.orientation)) {
        std::swap(size.width, size.height);
    }
    // The size is now the upright one, so a caller that looked at the old orientation would swap
    // it a second time.
    size.orientation = 1;
    return size;
}

DecodedImage read_image(const std::string& path, const ColourTarget* target,
                        ColourMessages& messages, const CancelToken& cancel) {
    DecodedImage decoded = decode_stored_image(path, cancel);
    // Done before the colour conversion, so the reader's warnings reach the caller even if the
    // conversion throws.
    messages.warnings.insert(messages.warnings.end(), decoded.warnings.begin(),
                             decoded.warnings.end());
    // Decoding stays outside this block: its failures already name the file and would be wrapped a
    // second time by the handlers below.
    try {
        if (target != nullptr) {
            bring_into(decoded, *target, path, messages);
        } else if (decoded.lab) {
            bring_into(decoded, ColourTarget{}, path, messages);
        }
        decoded.image = apply_orientation(std::move(decoded.image), decoded.orientation);
    } catch (const std::bad_alloc&) {
        codec::fail_read(path, "not enough memory to decode the image");
    } catch (const Error& e) {
        // library_reason drops the message's full stop, since fail_read adds its own.
        codec::fail_read(path, codec::library_reason(e.what()));
    }
    // The pixels are upright now, so the old value would make a caller turn them again.
    decoded.orientation = 1;
    return decoded;
}

DecodedImage read_image(const std::string& path) {
    ColourMessages ignored;
    return read_image(path, nullptr, ignored);
}

bool is_supported_output(const std::string& path) {
    return output_format(path) != OutputFormat::none;
}

bool is_tiff_output(const std::string& path) {
    return output_format(path) == OutputFormat::tiff;
}

bool is_pdf_output(const std::string& path) {
    return output_format(path) == OutputFormat::pdf;
}

std::unique_ptr<ImageWriter> open_image_writer(const std::string& path, std::size_t width,
                                               std::size_t height, PixelFormat format,
                                               const WriteOptions& options) {
    // The checks from here on run before any format's writer is opened, so a bad name, size or
    // resolution is refused without touching the output path.
    const OutputFormat kind = output_format(path);
    if (kind == OutputFormat::none) {
        const std::string ext = extension_of(path);
        if (ext.empty()) {
            codec::fail_write(path,
                              "the file name has no extension (use .tif, .tiff, .png, .jpg, "
                              ".jpeg or .pdf)");
        }
        codec::fail_write(path, "unsupported output format \"" + ext +
                                    "\" (use .tif, .tiff, .png, .jpg, .jpeg or .pdf)");
    }
    if (format.is_cmyk() && kind != OutputFormat::tiff && kind != OutputFormat::pdf) {
        codec::fail_write(path,
                          "a CMYK print can only be saved as TIFF or PDF (use .tif, .tiff or "
                          ".pdf): PNG and JPEG prints hold grey or RGB");
    }
    if (width == 0 || height == 0) {
        codec::fail_write(path, "the image has no pixels (" + std::to_string(width) + " x " +
                                    std::to_string(height) + ")");
    }
    // Written as !(x > 0.0) so that NaN, for which every comparison is false, is refused along
    // with zero and negative values; infinity passes that test and needs isfinite.
    if (!(options.xres_ppi > 0.0) || !(options.yres_ppi > 0.0) ||
        !std::isfinite(options.xres_ppi) || !std::isfinite(options.yres_ppi)) {
        codec::fail_write(path, "the resolution must be a positive number of pixels per inch");
    }
    try {
        switch (kind) {
            case OutputFormat::tiff:
                return codec::open_tiff_writer(path, width, height, format, options);
            case OutputFormat::png:
                return codec::open_png_writer(path, width, height, format, options);
            case OutputFormat::jpeg:
                return codec::open_jpeg_writer(path, width, height, format, options);
            case OutputFormat::pdf:
                return codec::open_pdf_writer(path, width, height, format, options);
            // Already refused above; the case is there to complete the switch.
            case OutputFormat::none:
                break;
        }
    } catch (const std::bad_alloc&) {
        codec::fail_write(path, "not enough memory to encode the image");
    }
    return nullptr;
}

void write_image(const std::string& path, const Image& image, const WriteOptions& options,
                 Progress& progress) {
    std::unique_ptr<ImageWriter> writer =
        open_image_writer(path, image.width(), image.height(), image.format(), options);
    try {
        // Rows go out about 4 MiB at a time, so that a long write can show how far it is.
        const std::size_t height = image.height();
        // A row of 18,000 bytes gives 4,194,304 / 18,000 = 233 rows per chunk. The inner max
        // prevents a division by zero, and the outer one keeps a row longer than 4 MiB from giving
        // a chunk of 0, with which the loop would never advance.
        const std::size_t chunk = std::max<std::size_t>(
            1, (std::size_t{4} << 20) / std::max<std::size_t>(1, image.row_bytes()));
        for (std::size_t y = 0; y < height; y += chunk) {
            // The last chunk is cut to what is left: 1000 rows in chunks of 233 end with one of
            // 68, and the progress share then comes to exactly 1.
            const std::size_t rows = std::min(chunk, height - y);
            writer->write_rows(image.row(y), rows, image.row_bytes());
            progress.update(static_cast<double>(y + rows) / static_cast<double>(height));
        }
        // Only this call completes the file and puts it in place; an exception in the loop skips
        // it and leaves an earlier file at `path` as it was.
        writer->finish();
    } catch (const std::bad_alloc&) {
        codec::fail_write(path, "not enough memory to encode the image");
    }
}

}  // namespace trelmo
