// JPEG decoding with libjpeg: greyscale files open as L, colour files as RGB, CMYK and YCCK
// files as CMYK (ink amounts; Adobe's files, which store the inks inverted, are turned
// back), all at 8 bits. The ICC profile is read from the APP2 markers. Rows go to the sink
// one scanline at a time.
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/atomic_file.h"
#include "base/message_text.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/exif_orientation.h"
#include "imaging/codecs/jpeg_trap.h"

namespace trelmo::codec {

namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;

// A libjpeg data source reading from a stdio file, telling a read error from the end of
// the file (which the trap reports as a truncated file).
struct JpegSource {
    jpeg_source_mgr manager{};  // first member: libjpeg's pointer to it is a pointer to us
    std::FILE* file = nullptr;
    JpegTrap* trap = nullptr;
    JOCTET* buffer = nullptr;
};

void source_init(j_decompress_ptr) {}
void source_term(j_decompress_ptr) {}

boolean source_fill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    errno = 0;
    std::size_t n = std::fread(src->buffer, 1, kInputBufferSize, src->file);
    if (n == 0) {
        if (std::ferror(src->file)) {
            src->trap->read_errno = errno != 0 ? errno : EIO;
            ERREXIT(cinfo, JERR_FILE_READ);
        }
        WARNMS(cinfo, JWRN_JPEG_EOF);  // the trap turns this into a "truncated" failure
        src->buffer[0] = 0xFF;         // not reached; libjpeg's convention for a
        src->buffer[1] = JPEG_EOI;     // tolerant source
        n = 2;
    }
    src->manager.next_input_byte = src->buffer;
    src->manager.bytes_in_buffer = n;
    return TRUE;
}

void source_skip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) {
        return;
    }
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    auto left = static_cast<std::size_t>(count);
    while (left > src->manager.bytes_in_buffer) {
        left -= src->manager.bytes_in_buffer;
        (void)source_fill(cinfo);
    }
    src->manager.next_input_byte += left;
    src->manager.bytes_in_buffer -= left;
}

class JpegDecoder {
  public:
    JpegDecoder(std::FILE* file, std::string path)
        : path_(std::move(path)), buffer_(kInputBufferSize) {
        cinfo_.err = jpeg_trap_install(trap_);
        source_.file = file;
        source_.trap = &trap_;
        source_.buffer = buffer_.data();
        source_.manager.init_source = &source_init;
        source_.manager.fill_input_buffer = &source_fill;
        source_.manager.skip_input_data = &source_skip;
        source_.manager.resync_to_restart = &jpeg_resync_to_restart;
        source_.manager.term_source = &source_term;
    }
    ~JpegDecoder() { jpeg_destroy_decompress(&cinfo_); }  // safe on a partly created object
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the markers up to the first scan; keeps the EXIF (APP1) markers, and the ICC
    // (APP2) markers when asked.
    void read_header(bool keep_icc) {
        check(jpeg_guarded(trap_, [&] {
            jpeg_create_decompress(&cinfo_);
            cinfo_.src = &source_.manager;
            jpeg_trap_watch_data_end(&cinfo_, trap_);
            jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
            if (keep_icc) {
                jpeg_save_markers(&cinfo_, JPEG_APP0 + 2, 0xFFFF);
            }
            (void)jpeg_read_header(&cinfo_, TRUE);
        }));
    }

    ImageSize size() const {
        return ImageSize{cinfo_.image_width, cinfo_.image_height, orientation()};
    }

    // The Orientation of the first EXIF marker that has one.
    int orientation() const {
        for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m != nullptr; m = m->next) {
            if (m->marker == JPEG_APP0 + 1) {
                const int o = exif_orientation(m->data, m->data_length);
                if (o != 1) {
                    return o;
                }
            }
        }
        return 1;
    }

    void decode(RowSink& sink) {
        DecodedHeader header;
        const bool cmyk =
            cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        header.icc_profile = icc_profile(header.warnings);
        header.orientation = orientation();
        check(jpeg_guarded(trap_, [&] {
            cinfo_.out_color_space =
                cmyk ? JCS_CMYK
                     : (cinfo_.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB);
            (void)jpeg_start_decompress(&cinfo_);
        }));
        const int components = cinfo_.output_components;
        if (components != (cmyk ? 4 : cinfo_.out_color_space == JCS_GRAYSCALE ? 1 : 3)) {
            fail_read(path_, "the JPEG file has an unsupported colour layout");
        }
        header.width = cinfo_.output_width;
        header.height = cinfo_.output_height;
        header.format = PixelFormat{cmyk              ? ColorType::CMYK
                                    : components == 1 ? ColorType::L
                                                      : ColorType::RGB,
                                    8};
        (void)checked_decoded_bytes(path_, header.width, header.height, header.format);
        if (!sink.begin(header)) {
            return;
        }
        const std::size_t row_bytes = header.width * header.format.bytes_per_pixel();
        RowBand band(sink, row_bytes);
        // Adobe's CMYK files (nearly all of them) store the inks inverted.
        const bool inverted = cinfo_.saw_Adobe_marker != 0;
        const CancelToken& cancel = sink.cancel_token();
        while (cinfo_.output_scanline < cinfo_.output_height) {
            cancel.check();
            const JDIMENSION y = cinfo_.output_scanline;
            JSAMPROW row = band.acquire(y, 1);
            check(jpeg_guarded(trap_, [&] {
                if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1) {
                    ERREXIT(&cinfo_, JERR_INPUT_EOF);
                }
            }));
            if (cmyk && inverted) {
                invert_row(row, row_bytes);
            }
            band.push();
        }
        check(jpeg_guarded(trap_, [&] { (void)jpeg_finish_decompress(&cinfo_); }));
    }

  private:
    // The profile of the APP2 markers. Markers that are misnumbered, repeated or missing one
    // of their parts make a damaged profile, which is left out with a warning in `warnings`:
    // the pixels do not depend on it.
    std::vector<std::uint8_t> icc_profile(std::vector<std::string>& warnings) {
        JOCTET* data = nullptr;
        unsigned int length = 0;
        trap_.warnings_allowed = true;
        trap_.warning[0] = '\0';
        const bool ok = jpeg_guarded(trap_, [&] {
            if (!jpeg_read_icc_profile(&cinfo_, &data, &length)) {
                data = nullptr;
                length = 0;
            }
        });
        trap_.warnings_allowed = false;
        check(ok);
        if (trap_.warning[0] != '\0') {
            warnings.push_back("The colour profile of " + quoted_path_for_message(path_) +
                               " is damaged (" + library_reason(trap_.warning) +
                               "): the image is read without it.");
        }
        std::vector<std::uint8_t> profile(data, data + length);
        std::free(data);
        return profile;
    }

    static void invert_row(std::uint8_t* row, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) {
            row[i] = static_cast<std::uint8_t>(255 - row[i]);
        }
    }

    void check(bool ok) const {
        if (!ok) {
            fail_trapped_read(path_, trap_, "JPEG");
        }
    }

    std::string path_;
    std::vector<JOCTET> buffer_;
    JpegTrap trap_;
    JpegSource source_;
    jpeg_decompress_struct cinfo_{};
};

}  // namespace

ImageSize probe_jpeg(std::FILE* file, const std::string& path) {
    JpegDecoder decoder(file, path);
    decoder.read_header(false);
    return decoder.size();
}

void read_jpeg(std::FILE* file, const std::string& path, RowSink& sink) {
    JpegDecoder decoder(file, path);
    decoder.read_header(true);
    decoder.decode(sink);
}

}  // namespace trelmo::codec
