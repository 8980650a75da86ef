// The reduced pair's views, made by the pair's view maker in a private folder and read back.
#include "views_cli/pair_wobble.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/error.h"
#include "disparity/stereo_disparity.h"
#include "imaging/codecs/codec.h"
#include "views/pair_views.h"
#include "views_cli/pair_align.h"

namespace trelmo {

namespace {

namespace fs = std::filesystem;

// A private folder under the system's temporary folder, removed with what it holds.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "trelmo-wobble-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw Error("Cannot make a temporary folder for the pair's preview.");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

PairWobble pair_wobble(const ViewsOptions& o, std::size_t views, std::size_t max_width,
                       const CancelToken& cancel) {
    AlignedPair p = align_pair(o, cancel, max_width);
    cancel.check();
    const StereoDisparity d = estimate_disparity(p.left, p.right, DisparitySettings{}, cancel);
    cancel.check();
    ScratchFolder scratch;
    PairViewsJob job;
    job.left = &p.left;
    job.right = &p.right;
    job.left_disparity = d.left.values.data();
    job.right_disparity = d.right.values.data();
    job.cancel = &cancel;
    for (std::size_t i = 1; i <= views; ++i) {
        job.outputs.push_back(scratch.path() + "/" + std::to_string(i) + ".png");
    }
    make_pair_views(job);
    PairWobble w;
    for (const std::string& f : job.outputs) {
        cancel.check();
        w.frames.push_back(read_image(f).image);
    }
    w.left = std::move(p.left);
    w.right = std::move(p.right);
    w.full_width = p.full_width;
    w.full_height = p.full_height;
    return w;
}

}  // namespace trelmo
