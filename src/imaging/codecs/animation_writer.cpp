// Animated WebP encoding with libwebp: every frame is converted to 8-bit RGB and encoded on
// its own as a lossy key frame at quality 90 (the frames on the engine's pool, in parallel),
// then libwebpmux assembles them into one looping animation, written atomically.
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <mutex>

#include "base/atomic_file.h"
#include "base/parallel.h"
#include "imaging/codecs/animation.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/image_ops.h"

namespace trelmo {

namespace {

// The largest side a lossy WebP bitstream can state, as width and height are 14-bit fields: 2^14 -
// 1.
constexpr std::size_t kWebpMaxDimension = 16383;
constexpr float kQuality = 90.0f;

// Lets unique_ptr release the mux on every way out of write_animation, including a throw from
// fail_write.
struct MuxDeleter {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

// Owns the planes that libwebp allocates for a picture. The init leaves them null, so an early
// return before the import frees nothing; copying is barred because two copies would free the same
// planes.
struct Picture {
    WebPPicture pic{};
    Picture() { WebPPictureInit(&pic); }
    ~Picture() { WebPPictureFree(&pic); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

struct WebpData {
    WebPData data{};
    WebpData() { WebPDataInit(&data); }
    ~WebpData() { WebPDataClear(&data); }
    WebpData(const WebpData&) = delete;
    WebpData& operator=(const WebpData&) = delete;
};

// Runs before any encoding. The order of the checks matters: front() needs a non-empty list, and
// the first frame's size then stands for all of them once the loop has compared each with it.
void check_frames(const std::string& path, const std::vector<Image>& frames, int frame_ms) {
    if (frames.empty()) {
        codec::fail_write(path, "an animation needs at least one frame");
    }
    const std::size_t w = frames.front().width();
    const std::size_t h = frames.front().height();
    if (w == 0 || h == 0) {
        codec::fail_write(path, "the frames have no pixels");
    }
    if (w > kWebpMaxDimension || h > kWebpMaxDimension) {
        codec::fail_write(path,
                          "a WebP animation holds at most 16383 x 16383 pixels; the frames are " +
                              std::to_string(w) + " x " + std::to_string(h));
    }
    for (const Image& f : frames) {
        if (f.width() != w || f.height() != h) {
            codec::fail_write(path, "the frames are not all of one size");
        }
    }
    if (frame_ms < 1) {
        codec::fail_write(path, "a frame must be shown for at least 1 ms");
    }
}

// One frame as a WebP bitstream in `out.bytes` (allocated by libwebp), or an empty result
// with the encoder's error code.
struct Encoded {
    // A plain pointer with no destructor behind it: whoever holds the result must release it with
    // WebPFree, as free_all does in write_animation.
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    int error = VP8_ENC_OK;
};

// Uses only its own locals and the const frame, so several frames can be encoded at once. A
// libwebp failure comes back as a code, which lets the caller free the other frames' bytes before
// it throws.
Encoded encode_frame(const Image& frame) {
    Encoded result;
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        result.error = VP8_ENC_ERROR_INVALID_CONFIGURATION;
        return result;
    }
    config.quality = kQuality;
    config.method = 3;
    const PixelFormat rgb{ColorType::RGB, 8};
    // Tightly packed, three bytes per pixel: for a width of 1000, row y starts at byte 3000 y, and
    // the same 3000 is the stride given to the import.
    std::vector<std::uint8_t> rows(frame.width() * 3 * frame.height());
    for (std::size_t y = 0; y < frame.height(); ++y) {
        convert_row(frame.row(y), frame.format(), rows.data() + y * frame.width() * 3, rgb,
                    frame.width());
    }
    Picture p;
    p.pic.width = static_cast<int>(frame.width());
    p.pic.height = static_cast<int>(frame.height());
    if (!WebPPictureImportRGB(&p.pic, rows.data(), static_cast<int>(frame.width() * 3))) {
        result.error = VP8_ENC_ERROR_OUT_OF_MEMORY;
        return result;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    p.pic.writer = WebPMemoryWrite;
    p.pic.custom_ptr = &writer;
    if (!WebPEncode(&config, &p.pic)) {
        result.error = p.pic.error_code;
        // Drops the output written before the failure. On success the writer is not cleared,
        // because its buffer passes to the result.
        WebPMemoryWriterClear(&writer);
        return result;
    }
    result.bytes = writer.mem;
    result.size = writer.size;
    return result;
}

std::string encoder_reason(int error) {
    switch (error) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
            return "not enough memory to encode a frame";
        default:
            return "the WebP encoder failed (error " + std::to_string(error) + ")";
    }
}

}  // namespace

void write_animation(const std::string& path, const std::vector<Image>& frames, int frame_ms) {
    check_frames(path, frames, frame_ms);
    // One slot per frame, sized beforehand: each task writes its own element, so no lock is needed
    // and frame order is kept.
    std::vector<Encoded> encoded(frames.size());
    const auto free_all = [&encoded] {
        for (Encoded& e : encoded) {
            WebPFree(e.bytes);
            e.bytes = nullptr;
        }
    };
    parallel_tasks(frames.size(), [&](std::size_t i) { encoded[i] = encode_frame(frames[i]); });
    // Looks at the results in frame order, so the error reported is that of the first failing
    // frame, whichever task ended first.
    for (const Encoded& e : encoded) {
        if (e.error != VP8_ENC_OK || e.bytes == nullptr) {
            free_all();
            codec::fail_write(path, encoder_reason(e.error));
        }
    }

    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    // Each later step runs only while this holds, so a null mux is never used and all failures
    // meet in one place after the encoded bytes are freed.
    bool ok = mux != nullptr;
    WebPMuxAnimParams params{};
    params.bgcolor = 0xFFFFFFFF;
    params.loop_count = 0;  // forever
    ok = ok && WebPMuxSetAnimationParams(mux.get(), &params) == WEBP_MUX_OK;
    for (std::size_t i = 0; ok && i < encoded.size(); ++i) {
        WebPMuxFrameInfo info{};
        info.bitstream.bytes = encoded[i].bytes;
        info.bitstream.size = encoded[i].size;
        info.x_offset = 0;
        info.y_offset = 0;
        info.duration = frame_ms;
        info.id = WEBP_CHUNK_ANMF;
        // Every frame covers the whole canvas from offset 0, so it simply replaces the one before:
        // nothing has to be cleared or blended.
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        ok = WebPMuxPushFrame(mux.get(), &info, 1) == WEBP_MUX_OK;
    }
    // The frames were pushed with copy_data = 1, so the mux has its own copies and these buffers
    // can go before the assembly.
    free_all();
    WebpData out;
    ok = ok && WebPMuxAssemble(mux.get(), &out.data) == WEBP_MUX_OK;
    if (!ok) {
        codec::fail_write(path, "not enough memory to assemble the animation");
    }
    // Opened only once the whole animation is in memory, so a failed encode or assembly does not
    // get as far as the output file.
    AtomicFile file(path);
    file.write(out.data.bytes, out.data.size);
    file.commit();
}

}  // namespace trelmo
