// The background sequence of the canvas: solid black or white images, one pixel per cell
// wide, whose strips give every cell of the canvas the same stripe pattern.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/pixel_format.h"

namespace trelmo {

class seqp {
  public:
    // Builds `nim_in` solid images of `ncells` x `height` pixels in `mode`, coloured by the
    // rule `geo` ("edge" or "center"; see crseq). Throws Error for another rule or a
    // negative count or size.
    seqp(PixelFormat mode, std::string geo, std::int64_t nim_in, std::int64_t ncells,
         std::int64_t height);

    std::string geo;          // colour rule: "edge" or "center"
    PixelFormat mode;         // pixel format of the images
    std::int64_t ncells = 0;  // width of every image in pixels (one pixel per cell)
    std::int64_t height = 0;  // height of every image in rows
    std::vector<Image> im;    // the background sequence

    // Whether image i of a background sequence of `nim_in` images is black under `geo`.
    // With icenter = nim_in / 2: "edge" is black for i <= icenter - 0.5; "center" is black
    // for |i + 0.5 - icenter| < icenter / 2.
    static bool is_black(const std::string& geo, std::int64_t i, std::int64_t nim_in);

  private:
    std::vector<Image> crseq(std::int64_t nim_in) const;
};

}  // namespace trelmo
