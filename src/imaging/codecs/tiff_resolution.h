// Exact XResolution and YResolution in a written TIFF file. libtiff keeps these tags in
// single precision (720.3 would be stored as 11801395/16384), so the writer lets libtiff
// write them and then puts the exact rationals into the two tags' value fields.
#pragma once

#include <string>

#include "imaging/codecs/density_fields.h"

namespace trelmo::codec {

// Overwrites the values of the XResolution and YResolution tags of the first directory of
// the classic TIFF or BigTIFF file open on `fd` (in the machine's byte order, as our writer
// makes them). Throws Error naming `path` when the file cannot be read or written or has no
// such tags.
void patch_tiff_resolution(int fd, const std::string& path, TiffRational x, TiffRational y);

}  // namespace trelmo::codec
