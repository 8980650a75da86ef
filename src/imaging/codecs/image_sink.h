// The sink that keeps the whole image a reader decodes: the reader decodes straight into its
// rows, and the header's profile, orientation and warnings go with it. The front door's
// read_image and the multi-picture reader's views both decode through it.
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "base/cancel_token.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/image_file.h"
#include "imaging/codecs/row_sink.h"

namespace trelmo::codec {

class ImageSink final : public RowSink {
  public:
    ImageSink(const std::string& path, const CancelToken& cancel) : path_(path), cancel_(cancel) {}

    bool begin(const DecodedHeader& header) override {
        result_.icc_profile = header.icc_profile;
        result_.lab = header.lab;
        result_.orientation = header.orientation;
        result_.warnings = header.warnings;
        result_.image = allocate_decoded_image(path_, header.width, header.height, header.format);
        return true;
    }
    std::uint8_t* row_memory(std::size_t y, std::size_t) override { return result_.image.row(y); }
    void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) override {
        if (rows != result_.image.row(y)) {
            std::memcpy(result_.image.row(y), rows, count * result_.image.row_bytes());
        }
    }

    const CancelToken& cancel_token() const override { return cancel_; }

    DecodedImage take() { return std::move(result_); }

  private:
    const std::string& path_;
    const CancelToken& cancel_;
    DecodedImage result_;
};

}  // namespace trelmo::codec
