// Multi-picture (MPO) files for the tests, built from JPEG streams as a twin-lens camera
// writes them: the first stream carries the MP index and its own attributes in an APP2
// "MPF" segment right after its SOI marker, every other stream an APP2 "MPF" segment of its
// attributes alone. Offsets count from each MPF header, as the format has it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelmo::test {

struct MpoImage {
    std::string jpeg;               // a complete JPEG stream (SOI ... EOI)
    std::uint32_t type = 0x020002;  // MP type code
    std::uint32_t viewpoint = 0;    // written as the attribute's MPIndividualNum when not 0
};

class MpoBytes {
  public:
    explicit MpoBytes(bool big) : big_(big) {}
    void u16(std::string& s, std::uint32_t v) const {
        if (big_) {
            s += static_cast<char>(v >> 8 & 0xFF);
            s += static_cast<char>(v & 0xFF);
        } else {
            s += static_cast<char>(v & 0xFF);
            s += static_cast<char>(v >> 8 & 0xFF);
        }
    }
    void u32(std::string& s, std::uint32_t v) const {
        if (big_) {
            u16(s, v >> 16);
            u16(s, v & 0xFFFF);
        } else {
            u16(s, v & 0xFFFF);
            u16(s, v >> 16);
        }
    }
    void entry(std::string& s, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
               std::uint32_t value) const {
        u16(s, tag);
        u16(s, type);
        u32(s, count);
        u32(s, value);
    }
    std::string tiff_header() const {
        return big_ ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    }

  private:
    bool big_;
};

// The attribute IFD at `offset` of its TIFF structure (one entry: the viewpoint number).
inline std::string mpo_attributes(const MpoBytes& b, std::uint32_t viewpoint) {
    std::string s;
    b.u16(s, 1);
    b.entry(s, 0xB101, 4, 1, viewpoint);
    b.u32(s, 0);
    return s;
}

inline std::string mpo_segment(const std::string& tiff) {
    std::string s = "\xFF\xE2";
    const std::size_t length = 2 + 4 + tiff.size();
    s += static_cast<char>(length >> 8);
    s += static_cast<char>(length & 0xFF);
    s += std::string("MPF\0", 4);
    s += tiff;
    return s;
}

inline std::string with_segment(const std::string& jpeg, const std::string& segment) {
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// The MPO file of `images` in entry order; `big` chooses the byte order of the index.
inline std::string mpo_file(const std::vector<MpoImage>& images, bool big = true) {
    const MpoBytes b(big);
    // The later streams with their attribute segments first: the index needs their sizes.
    std::vector<std::string> streams;
    for (std::size_t i = 1; i < images.size(); ++i) {
        std::string tiff = b.tiff_header();
        b.u32(tiff, 8);
        tiff += mpo_attributes(b, images[i].viewpoint);
        streams.push_back(with_segment(images[i].jpeg, mpo_segment(tiff)));
    }
    const std::uint32_t n = static_cast<std::uint32_t>(images.size());
    const std::uint32_t index_ifd = 8;
    const std::uint32_t index_bytes = 2 + 3 * 12 + 4;
    const std::uint32_t entries_at = index_ifd + index_bytes;
    const std::uint32_t attributes_at = entries_at + 16 * n;
    const std::uint32_t tiff_bytes = attributes_at + 2 + 12 + 4;
    const std::size_t first_size = images[0].jpeg.size() + 2 + 2 + 4 + tiff_bytes;
    const std::size_t mpf_header = 2 + 2 + 2 + 4;  // SOI, marker, length, "MPF\0"
    std::string tiff = b.tiff_header();
    b.u32(tiff, index_ifd);
    b.u16(tiff, 3);
    b.entry(tiff, 0xB000, 7, 4, big ? 0x30313030 : 0x30303130);
    b.entry(tiff, 0xB001, 4, 1, n);
    b.entry(tiff, 0xB002, 7, 16 * n, entries_at);
    b.u32(tiff, attributes_at);
    std::size_t at = first_size;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t size = i == 0 ? first_size : streams[i - 1].size();
        b.u32(tiff, (i == 0 ? 0x20000000u : 0u) | images[i].type);
        b.u32(tiff, static_cast<std::uint32_t>(size));
        b.u32(tiff, i == 0 ? 0 : static_cast<std::uint32_t>(at - mpf_header));
        b.u16(tiff, 0);
        b.u16(tiff, 0);
        if (i != 0) {
            at += size;
        }
    }
    tiff += mpo_attributes(b, images[0].viewpoint);
    std::string file = with_segment(images[0].jpeg, mpo_segment(tiff));
    for (const std::string& s : streams) {
        file += s;
    }
    return file;
}

// The stream of image `i` (entry order) of a file made by mpo_file: an end marker followed
// by a start marker cannot occur inside entropy-coded data, so the streams split there.
inline std::string mpo_stream(const std::string& mpo, std::size_t i) {
    std::vector<std::size_t> starts{0};
    for (std::size_t at = mpo.find("\xFF\xD9\xFF\xD8"); at != std::string::npos;
         at = mpo.find("\xFF\xD9\xFF\xD8", at + 2)) {
        starts.push_back(at + 2);
    }
    starts.push_back(mpo.size());
    return mpo.substr(starts[i], starts[i + 1] - starts[i]);
}

}  // namespace trelmo::test
