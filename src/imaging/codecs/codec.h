// The one front door to image files. Decoding recognises JPEG, PNG and TIFF by their first
// bytes, never by the file name; encoding follows the output name's extension. Every
// failure is an Error naming the file and the reason; no half image is ever returned and no
// partial file is ever left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/cancel_token.h"
#include "base/progress.h"
#include "imaging/codecs/image_file.h"
#include "imaging/codecs/image_writer.h"
#include "imaging/codecs/row_sink.h"
#include "imaging/image.h"
#include "imaging/view_colour.h"

namespace trelmo {

// The pixel size of an image file as it is shown upright (width and height swapped for the
// orientations that turn it by 90 degrees), read from its header without decoding the pixels.
ImageSize probe_image_size(const std::string& path);

// Decodes an image file into `sink`, row by row from the top, as the file stores it: not
// turned by its Orientation tag, Lab left in Lab (the header tells both). Palette images open
// as RGB (RGBA with transparency), bilevel as L, CMYK as CMYK; 16-bit files stay 16-bit. A
// failure of the sink (an Error it throws) passes through unchanged.
void read_image_rows(const std::string& path, RowSink& sink);

// Decodes a whole image file and turns it upright by its Orientation tag (JPEG's EXIF, TIFF's
// own). Palette images open as RGB (RGBA with transparency), bilevel as L, CMYK as CMYK, Lab
// as sRGB (with the sRGB profile); 16-bit files stay 16-bit.
DecodedImage read_image(const std::string& path);

// The same, with the colours brought into `target` when it is given (view_colour.h); what
// was done goes to `messages`, with what the reader left out of the file (a damaged colour
// profile) among its warnings. The decoding stops with Cancelled once `cancel` is asked.
DecodedImage read_image(const std::string& path, const ColourTarget* target,
                        ColourMessages& messages, const CancelToken& cancel = never_cancelled());

// True when the extension of `path` names a format that write_image can encode
// (.tif/.tiff, .png, .jpg/.jpeg, .pdf, case-insensitive).
bool is_supported_output(const std::string& path);

// True when the extension of `path` names TIFF (.tif/.tiff, case-insensitive).
bool is_tiff_output(const std::string& path);

// True when the extension of `path` names PDF (.pdf, case-insensitive): a PDF/X print.
bool is_pdf_output(const std::string& path);

// Encodes `image` in the format that the extension of `path` names: .tif/.tiff TIFF
// (uncompressed, BigTIFF when the file would pass 4 GiB), .png PNG with pHYs, .jpg/.jpeg
// JPEG quality 95 with JFIF density, .pdf a PDF/X file of one page at the print's size
// (options.pdf). A CMYK image goes only to TIFF (separated, InkSet CMYK) or PDF; PNG or JPEG
// for it is an Error naming them. The file is written to a temporary file in the
// same folder and renamed over `path`; on failure the earlier file is intact. `progress` hears
// the share of the rows written.
void write_image(const std::string& path, const Image& image, const WriteOptions& options,
                 Progress& progress = no_progress());

// The same encoding, row by row: opens the file named by `path` for an image of width x
// height pixels in `format` and writes its header. Rows then follow in order; the file is
// complete and in place after finish(). The bytes equal those of write_image for the same
// pixels. Throws what write_image throws for the name, the size and the options.
std::unique_ptr<ImageWriter> open_image_writer(const std::string& path, std::size_t width,
                                               std::size_t height, PixelFormat format,
                                               const WriteOptions& options);

}  // namespace trelmo
