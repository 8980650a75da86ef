// Views from a stereo pair and the disparity maps of both its pictures (disparity as in
// disparity/disparity_map.h: the left picture's point at x lies at x - d in the right one, the
// right picture's at x + d in the left one; nearer points larger). View i of N sits at
// alpha_i between the left camera (0) and the right one (1): between them alpha_i =
// (i - 1) / (N - 1); spread E times wider about their midpoint, alpha_i = 1/2 + E ((i - 1) /
// (N - 1) - 1/2). A view inside the pair is warped from the left picture by -alpha d and from
// the right one by (1 - alpha) d with the view maker's warp (row_warp.h: surfaces split at
// depth edges, the nearer winning, no colour blended across an edge; depth edges widened where
// the picture's colours show the near object's pixels, depth_row.h); where both pictures show
// the same surface their colours are blended by the view's distance to each camera, where
// one shows a nearer surface that one wins, and each side's holes take the other picture's
// real pixels; only what neither camera saw is filled as a depth map's hole is (hole_fill.h).
// A view beyond a camera is warped from that camera's picture alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "imaging/image.h"

namespace trelmo {

struct PairViewsJob {
    const Image* left = nullptr;  // the aligned pair: one size, one pixel format
    const Image* right = nullptr;
    const float* left_disparity = nullptr;  // width * height, row by row
    const float* right_disparity = nullptr;
    double extend = 1.0;   // E >= 1: 1 puts view 1 on the left camera and view N on the right
    std::size_t crop = 0;  // columns taken off each side of every view
    std::vector<std::string> outputs;  // the files of views 1 .. N (N >= 2)
    std::vector<std::uint8_t> icc_profile;
    const CancelToken* cancel = nullptr;  // checked between bands of rows, when given
    Progress* progress = nullptr;         // hears the share of the rows written, when given
};

// Where view `view` of `views` sits between the cameras (0 the left, 1 the right).
double pair_view_position(std::size_t view, std::size_t views, double extend);

// The widest band at a view's left or right edge that neither picture shows, for disparities
// within [farthest, nearest]: 0 for views between the cameras (what one picture's edge leaves
// uncovered the other shows), else the move of the farthest-reaching point in a view beyond a
// camera. The columns that --crop takes off each side.
double pair_widest_shift(std::size_t views, double extend, double farthest, double nearest);

// Makes and writes the views; returns the pixels that neither camera saw (filled). Each file is
// complete when this returns; on failure none is left.
std::size_t make_pair_views(const PairViewsJob& job);

}  // namespace trelmo
