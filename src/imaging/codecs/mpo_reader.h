// Multi-picture JPEG files (MPO, as twin-lens and multi-lens cameras write them): the MP
// index of the first image's APP2 "MPF" segment lists every image of the file with its MP
// type, its size and its offset (counted from the MPF header, the byte after "MPF\0"). The
// views of a stereo or multi-view shot are the entries typed as multi-frame disparity
// images, ordered by the viewpoint number of each image's MP attributes (entry order where
// an image has none); large thumbnails and other entries are left out. Each view is an
// ordinary JPEG stream, decoded as the JPEG reader decodes a file (orientation, colour
// profile). A damaged index, an entry outside the file, or a file with fewer than two views
// is an Error naming the file: an MPO is never read as its first picture alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "imaging/codecs/image_file.h"

namespace trelmo {

// The MP type codes (the low 24 bits of an entry's attribute) this reader tells apart.
inline constexpr std::uint32_t kMpTypeDisparity = 0x020002;

// One image of the MP index.
struct MpoEntry {
    std::uint32_t type = 0;    // MP type code
    std::uint64_t offset = 0;  // of its first byte (the SOI marker), from the start of the file
    std::uint64_t size = 0;    // bytes of its JPEG stream
    int viewpoint = 0;         // the viewpoint number of its MP attributes; 0 when it has none
};

struct MpoIndex {
    std::vector<MpoEntry> entries;   // in the order of the index
    std::vector<std::size_t> views;  // the entries that are views, in viewpoint order
};

// True when the JPEG file at `path` carries an MP index (an APP2 "MPF" segment before its
// first scan). False for any other file, readable or not.
bool has_mpo_index(const std::string& path);

// The number of views of the multi-picture file at `path`: 0 for a file without an MP index,
// or whose index lists fewer than two views or cannot be read (a camera's JPEG often carries an
// index of its large thumbnails only: it is an ordinary picture).
std::size_t mpo_view_count(const std::string& path);

// Parses the MP index of a whole file's bytes. `path` names the file in messages. Throws
// Error for a file without an index, a damaged index, an entry outside the file, or fewer
// than two views.
MpoIndex parse_mpo_index(const std::uint8_t* data, std::size_t size, const std::string& path);

// The JPEG streams of the file's views, in viewpoint order, as the file holds them. Reads
// only the index and the views' bytes (checked against the file's size first).
std::vector<std::vector<std::uint8_t>> read_mpo_view_streams(const std::string& path);

// The stored size of a JPEG stream held in memory, from its header (not turned by its
// orientation).
ImageSize probe_jpeg_stream(const std::vector<std::uint8_t>& stream, const std::string& path);

// Decodes one JPEG stream held in memory as read_image decodes a JPEG file: turned upright,
// with its colour profile and the reader's warnings. `path` names the stream in messages.
DecodedImage decode_jpeg_stream(const std::vector<std::uint8_t>& stream, const std::string& path,
                                const CancelToken& cancel = never_cancelled());

// The views of the file, decoded, in viewpoint order.
std::vector<DecodedImage> read_mpo_views(const std::string& path,
                                         const CancelToken& cancel = never_cancelled());

}  // namespace trelmo
