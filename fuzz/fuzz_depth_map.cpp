// Fuzzes the view maker with any file as a depth map: views of a small picture are made, or
// an Error names what is wrong; made views have the picture's size and format.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "fuzz/fuzz_input_file.h"
#include "imaging/codecs/codec.h"
#include "views/depth_views.h"

namespace {

constexpr std::size_t kWidth = 24;
constexpr std::size_t kHeight = 6;

// The picture and the views' files, made once per process.
const std::string& folder() {
    static const std::string dir = [] {
        const char* t = std::getenv("TMPDIR");
        std::string d = std::string(t != nullptr ? t : "/tmp") + "/trelmo-fuzz-views-" +
                        std::to_string(getpid());
        mkdir(d.c_str(), 0700);
        trelmo::Image picture(kWidth, kHeight, trelmo::PixelFormat{trelmo::ColorType::RGB, 8});
        for (std::size_t y = 0; y < kHeight; ++y) {
            for (std::size_t i = 0; i < picture.row_bytes(); ++i) {
                picture.row(y)[i] = static_cast<std::uint8_t>(i * 37 + y * 11);
            }
        }
        trelmo::write_image(d + "/picture.png", picture, trelmo::WriteOptions{});
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = folder();
    trelmo::DepthViewsJob job;
    job.picture = dir + "/picture.png";
    job.depth_map = trelmo::fuzz::write_input(data, size, ".depth");
    job.invert_depth = size > 0 && (data[size - 1] & 1) != 0;
    job.shift.views = 3;
    job.shift.parallax = 9.5;
    job.shift.focus = 0.3;
    job.outputs = {dir + "/1.tif", dir + "/2.tif", dir + "/3.tif"};
    try {
        trelmo::make_depth_views(job, {});
    } catch (const trelmo::Error&) {
        return 0;
    }
    for (const std::string& p : job.outputs) {
        const trelmo::DecodedImage v = trelmo::read_image(p);
        if (v.image.width() != kWidth || v.image.height() != kHeight ||
            v.image.format().color != trelmo::ColorType::RGB) {
            std::abort();
        }
    }
    return 0;
}
