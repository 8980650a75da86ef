// A row sink for tests that lends the reader no memory, as a consumer of streamed rows does:
// it checks that rows come in order from the top, each once, records the tallest band the
// reader handed over, and assembles the rows into an image to compare with read_image.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/codecs/codec.h"

namespace trelmo::test {

class RowCollector final : public RowSink {
  public:
    bool begin(const DecodedHeader& header) override {
        ++begins;
        result.icc_profile = header.icc_profile;
        result.lab = header.lab;
        result.orientation = header.orientation;
        result.warnings = header.warnings;
        result.image = Image(header.width, header.height, header.format);
        return true;
    }
    void put_rows(std::size_t y, std::size_t count, const std::uint8_t* rows) override {
        EXPECT_EQ(y, next_row) << "rows out of order";
        EXPECT_LE(y + count, result.image.height());
        std::memcpy(result.image.row(y), rows, count * result.image.row_bytes());
        next_row = y + count;
        tallest_band = std::max(tallest_band, count);
    }

    DecodedImage result;
    int begins = 0;
    std::size_t next_row = 0;
    std::size_t tallest_band = 0;
};

// The file decoded through a RowCollector; every row must have come.
inline DecodedImage read_streamed(const std::string& path, std::size_t* tallest_band = nullptr) {
    RowCollector sink;
    read_image_rows(path, sink);
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(sink.next_row, sink.result.image.height()) << "rows missing";
    if (tallest_band != nullptr) {
        *tallest_band = sink.tallest_band;
    }
    return std::move(sink.result);
}

}  // namespace trelmo::test
