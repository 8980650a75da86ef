// The MP index of a multi-picture JPEG file and the decoding of its views: the index IFD of
// the first image's APP2 "MPF" segment (a TIFF-like structure in its own byte order, offsets
// from the MPF header), the MP attribute IFD of each view for its viewpoint number, and each
// view's JPEG stream decoded from memory by the JPEG reader.
#include "imaging/codecs/mpo_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/message_text.h"
#include "base/regular_file.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/image_sink.h"
#include "imaging/orientation.h"

namespace trelmo {

namespace {

constexpr std::uint16_t kTagNumberOfImages = 0xB001;
constexpr std::uint16_t kTagMpEntry = 0xB002;
constexpr std::uint16_t kTagIndividualNumber = 0xB101;
// Of each entry's 16 bytes, read_entries takes three 32-bit words: the type at 0, the size at 4
// and the offset at 8. The last four bytes are not read.
constexpr std::size_t kEntryBytes = 16;

// Callers depend on this not returning: read_entries, for one, dereferences `number` and `list`
// straight after its null check.
[[noreturn]] void fail_index(const std::string& path, const std::string& detail) {
    codec::fail_read(path, "the multi-picture index is damaged (" + detail + ")");
}

// A bounded view of bytes in one byte order.
class Bytes {
  public:
    // The view does not own its bytes, so the buffer must outlive it. Big-endian is the default
    // because JPEG marker lengths are stored that way; open_mpf_tiff passes the order that the MPF
    // header names.
    Bytes(const std::uint8_t* data, std::size_t size, bool big_endian = true)
        : data_(data), size_(size), big_(big_endian) {}

    std::size_t size() const { return size_; }
    // Subtracting instead of adding `at + count` keeps huge values from wrapping, and the first
    // test keeps the subtraction from going below zero. With 100 bytes, has(98, 4) fails because 4
    // > 2.
    bool has(std::uint64_t at, std::uint64_t count) const {
        return at <= size_ && count <= size_ - at;
    }
    // Like u32 and at, this does no bounds check: the caller must have covered the range with
    // has() first.
    std::uint16_t u16(std::size_t at) const {
        const std::uint8_t* p = data_ + at;
        return big_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                    : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }
    std::uint32_t u32(std::size_t at) const {
        const std::uint8_t* p = data_ + at;
        // The bytes are widened to unsigned 32 bits before the shift, since a byte of 0x80 or
        // more, promoted to int, would reach the sign bit when shifted by 24.
        return big_ ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                       std::uint32_t{p[2]} << 8 | p[3])
                    : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                       std::uint32_t{p[1]} << 8 | p[0]);
    }
    const std::uint8_t* at(std::size_t at) const { return data_ + at; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool big_;
};

// The MPF header of a JPEG stream: the offset of the byte after "MPF\0" within `stream`
// and the length of the segment's data from there, or npos when the stream has none
// before its first scan.
struct MpfSegment {
    std::size_t header = std::string::npos;
    std::size_t length = 0;
};

// Walks the marker segments from the start of the stream and takes the first MPF segment.
// Malformed or cut-off data gives "none" instead of an error, because has_mpo_index passes only
// the head of a file and viewpoint_of_stream treats a missing number as normal.
MpfSegment find_mpf(Bytes stream) {
    if (!stream.has(0, 2) || stream.u16(0) != 0xFFD8) {
        return {};
    }
    std::size_t pos = 2;
    // Four bytes cover the marker and its length field, so the reads below stay in bounds.
    while (stream.has(pos, 4)) {
        if (*stream.at(pos) != 0xFF) {
            return {};
        }
        const std::uint8_t marker = *stream.at(pos + 1);
        if (marker == 0xFF) {  // fill byte
            // Steps one byte, not two: in FF FF E2 the second FF is the start of the real marker.
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {  // the first scan, or the end
            return {};
        }
        const std::size_t length = stream.u16(pos + 2);
        // The length counts its own two bytes but not the marker, so anything below 2 is
        // malformed.
        if (length < 2 || !stream.has(pos + 2, length)) {
            return {};
        }
        // A length of 6 is the two length bytes plus the four of "MPF\0"; the test keeps the
        // comparison inside this segment.
        if (marker == 0xE2 && length >= 6 && std::memcmp(stream.at(pos + 4), "MPF\0", 4) == 0) {
            // For a marker at 20 with length 100, the segment ends at 122; the header is at 28 and
            // 94 bytes remain, which end at 122 too.
            return MpfSegment{pos + 8, length - 6};
        }
        pos += 2 + length;
    }
    return {};
}

// The TIFF-like structure of an MPF segment: its byte order and the offset of its first IFD.
struct MpfTiff {
    // Begins at the byte-order mark, so offsets stored in the structure index it directly.
    Bytes bytes;
    std::uint32_t first_ifd = 0;
};

// `out` is written only on success. The eight bytes needed are the order mark, the number 42 in
// that order, and the offset of the first IFD.
bool open_mpf_tiff(Bytes segment, MpfTiff& out) {
    if (!segment.has(0, 8)) {
        return false;
    }
    const std::uint8_t* p = segment.at(0);
    bool big = false;
    if (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42) {
        big = true;
    } else if (!(p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0)) {
        return false;
    }
    // The view must be rebuilt in the detected order before first_ifd is read through it.
    out.bytes = Bytes(segment.at(0), segment.size(), big);
    out.first_ifd = out.bytes.u32(4);
    return true;
}

struct IfdEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;  // the value itself (LONG, count 1) or the offset of the data
};

// The entries of the IFD at `offset`, and the offset of the next IFD; false when the IFD
// does not fit in the segment.
bool read_ifd(const Bytes& b, std::uint32_t offset, std::vector<IfdEntry>& entries,
              std::uint32_t& next) {
    if (!b.has(offset, 2)) {
        return false;
    }
    const std::size_t count = b.u16(offset);
    // Each entry takes 12 bytes, and 4 more hold the offset of the next IFD. An IFD at 8 with 3
    // entries needs 40 bytes from 10: entries at 10, 22 and 34, the next offset at 46. The sum is
    // done in 64 bits so that an offset near the 32-bit limit cannot wrap.
    if (!b.has(std::uint64_t{offset} + 2, count * 12 + 4)) {
        return false;
    }
    entries.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + 2 + i * 12;
        entries.push_back(IfdEntry{b.u16(at), b.u16(at + 2), b.u32(at + 4), b.u32(at + 8)});
    }
    next = b.u32(offset + 2 + count * 12);
    return true;
}

// The first entry wins when a tag is repeated. The pointer refers into `entries` and holds only
// while that vector is unchanged.
const IfdEntry* find_tag(const std::vector<IfdEntry>& entries, std::uint16_t tag) {
    for (const IfdEntry& e : entries) {
        if (e.tag == tag) {
            return &e;
        }
    }
    return nullptr;
}

// The viewpoint number of an MP attribute IFD, 0 when it has none.
int viewpoint_of(const Bytes& b, std::uint32_t offset) {
    std::vector<IfdEntry> entries;
    std::uint32_t next = 0;
    // Offset 0 means that no IFD follows. An unreadable IFD also yields 0 rather than a failure,
    // since order_views can fall back on entry order.
    if (offset == 0 || !read_ifd(b, offset, entries, next)) {
        return 0;
    }
    const IfdEntry* e = find_tag(entries, kTagIndividualNumber);
    // Type 4 (LONG) with count 1 means that the field holds the number itself, not an offset; the
    // upper limit lets it fit an int.
    if (e == nullptr || e->type != 4 || e->count != 1 || e->value > 0x7FFFFFFF) {
        return 0;
    }
    return static_cast<int>(e->value);
}

// The viewpoint number of an image other than the first: its own MPF segment holds only its
// attribute IFD.
int viewpoint_of_stream(Bytes stream) {
    const MpfSegment mpf = find_mpf(stream);
    MpfTiff tiff{Bytes(nullptr, 0), 0};
    // The npos test must come first, as there is no header to point at without it.
    if (mpf.header == std::string::npos ||
        !open_mpf_tiff(Bytes(stream.at(mpf.header), mpf.length), tiff)) {
        return 0;
    }
    return viewpoint_of(tiff.bytes, tiff.first_ifd);
}

std::vector<MpoEntry> read_entries(const MpfTiff& tiff, const std::vector<IfdEntry>& ifd,
                                   std::size_t mpf_header, Bytes file, const std::string& path) {
    const IfdEntry* number = find_tag(ifd, kTagNumberOfImages);
    const IfdEntry* list = find_tag(ifd, kTagMpEntry);
    if (number == nullptr || list == nullptr) {
        fail_index(path, number == nullptr ? "no number of images" : "no list of images");
    }
    const std::uint32_t n = number->value;
    // The list's count is in bytes. Two images need exactly 32: a count of 40 also divides to 2,
    // but its remainder of 8 is refused.
    if (n == 0 || list->count / kEntryBytes != n || list->count % kEntryBytes != 0) {
        fail_index(path, "the list of images does not match their number, " + std::to_string(n));
    }
    // This one check covers every read in the loop below, and also bounds `n` by the segment's
    // size before any entry is stored.
    if (!tiff.bytes.has(list->value, list->count)) {
        fail_index(path, "the list of images lies outside its segment");
    }
    std::vector<MpoEntry> entries;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = list->value + i * kEntryBytes;
        MpoEntry e;
        // Only the low 24 bits are the type code; the top byte is masked off so that it cannot
        // upset the comparison with kMpTypeDisparity.
        e.type = tiff.bytes.u32(at) & 0x00FFFFFF;
        e.size = tiff.bytes.u32(at + 4);
        const std::uint32_t offset = tiff.bytes.u32(at + 8);
        // The first image starts the file; the others count from the MPF header.
        e.offset = i == 0 ? 0 : std::uint64_t{mpf_header} + offset;
        // Offset 0 is reserved for the first image: a first entry with another offset, or a later
        // one with 0, is refused.
        if ((i == 0) != (offset == 0)) {
            fail_index(path,
                       "image " + std::to_string(i + 1) + " has offset " + std::to_string(offset));
        }
        // The minimum of 4 bytes also lets parse_mpo_index read the first two bytes of an image
        // without a further check.
        if (!file.has(e.offset, e.size) || e.size < 4) {
            codec::fail_read(path, "image " + std::to_string(i + 1) +
                                       " of the multi-picture index lies outside the file (" +
                                       std::to_string(e.size) + " bytes at " +
                                       std::to_string(e.offset) + ", in a file of " +
                                       std::to_string(file.size()) + " bytes)");
        }
        entries.push_back(e);
    }
    return entries;
}

// The views among the entries, in viewpoint order (entry order where any view lacks a
// number); two views with one number make a damaged index.
std::vector<std::size_t> order_views(const std::vector<MpoEntry>& entries,
                                     const std::string& path) {
    std::vector<std::size_t> views;
    bool numbered = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].type == kMpTypeDisparity) {
            views.push_back(i);
            // One view without a positive number is enough to give up sorting and the duplicate
            // check for all of them.
            numbered = numbered && entries[i].viewpoint > 0;
        }
    }
    if (numbered) {
        std::stable_sort(views.begin(), views.end(), [&](std::size_t a, std::size_t b) {
            return entries[a].viewpoint < entries[b].viewpoint;
        });
        // Sorting has put equal numbers side by side, so comparing neighbours finds every
        // duplicate.
        for (std::size_t i = 1; i < views.size(); ++i) {
            if (entries[views[i]].viewpoint == entries[views[i - 1]].viewpoint) {
                fail_index(path, "two views have viewpoint number " +
                                     std::to_string(entries[views[i]].viewpoint));
            }
        }
    }
    if (views.size() < 2) {
        codec::fail_read(path, "the multi-picture file holds " +
                                   std::string(views.size() == 1 ? "one view" : "no views") +
                                   " (of " + std::to_string(entries.size()) +
                                   " images): a stereo shot needs at least two");
    }
    return views;
}

std::vector<std::uint8_t> read_whole_file(const std::string& path) {
    const OpenedRegularFile opened = open_regular_file(path);
    if (!opened.ok()) {
        codec::fail_read(path, open_failure_reason(opened));
    }
    // Once fdopen succeeds, fclose closes the descriptor too. If it fails, the descriptor is still
    // ours and is closed by hand below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(opened.fd, "rb"), &std::fclose);
    if (!file) {
        // Saved before close, which may change errno.
        const int err = errno != 0 ? errno : EIO;
        (void)::close(opened.fd);
        codec::fail_read(path, system_reason(err));
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(opened.size));
    } catch (const std::bad_alloc&) {
        codec::fail_read(path, "not enough memory to read the file");
    }
    // Cleared so that a failed read does not report an older error.
    errno = 0;
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) {
        codec::fail_read(path, system_reason(errno != 0 ? errno : EIO));
    }
    // If the file gave fewer bytes than its size at opening, the buffer shrinks to match, and the
    // index is checked against the bytes really read.
    bytes.resize(n);
    return bytes;
}

}  // namespace

// Looks at no more than the first 1 MiB and does not parse the index, so true does not promise
// that parse_mpo_index will succeed.
bool has_mpo_index(const std::string& path) {
    const OpenedRegularFile opened = open_regular_file(path);
    if (!opened.ok()) {
        return false;
    }
    // The markers before the first scan: the MPF segment is among the first image's
    // application segments, each at most 64 KiB.
    std::vector<std::uint8_t> head(std::min<std::uint64_t>(opened.size, 1 << 20));
    const ssize_t n = ::pread(opened.fd, head.data(), head.size(), 0);
    (void)::close(opened.fd);
    return n > 0 &&
           find_mpf(Bytes(head.data(), static_cast<std::size_t>(n))).header != std::string::npos;
}

// The cheap test on the head spares ordinary files a full read. An Error from reading or parsing
// counts as 0, and 1 is never returned, because order_views refuses fewer than two views.
std::size_t mpo_view_count(const std::string& path) {
    if (!has_mpo_index(path)) {
        return 0;
    }
    try {
        const std::vector<std::uint8_t> file = read_whole_file(path);
        return parse_mpo_index(file.data(), file.size(), path).views.size();
    } catch (const Error&) {
        return 0;
    }
}

MpoIndex parse_mpo_index(const std::uint8_t* data, std::size_t size, const std::string& path) {
    const Bytes file(data, size);
    const MpfSegment mpf = find_mpf(file);
    if (mpf.header == std::string::npos) {
        codec::fail_read(path, "not a multi-picture (MPO) file: it has no multi-picture index");
    }
    MpfTiff tiff{Bytes(nullptr, 0), 0};
    if (!open_mpf_tiff(Bytes(file.at(mpf.header), mpf.length), tiff)) {
        fail_index(path, "its header is not a TIFF header");
    }
    std::vector<IfdEntry> ifd;
    // Receives the offset of the IFD after the index, which is where the first image keeps its own
    // attributes.
    std::uint32_t attributes = 0;
    if (!read_ifd(tiff.bytes, tiff.first_ifd, ifd, attributes)) {
        fail_index(path, "the index lies outside its segment");
    }
    MpoIndex index;
    index.entries = read_entries(tiff, ifd, mpf.header, file, path);
    // Entry 0 exists because read_entries refuses an empty list. All viewpoint numbers must be
    // filled in before order_views runs.
    index.entries[0].viewpoint = viewpoint_of(tiff.bytes, attributes);
    for (std::size_t i = 1; i < index.entries.size(); ++i) {
        MpoEntry& e = index.entries[i];
        e.viewpoint = viewpoint_of_stream(Bytes(file.at(e.offset), e.size));
    }
    index.views = order_views(index.entries, path);
    // Only the views have to start with a JPEG marker; entries of other types are left unchecked
    // here.
    for (std::size_t v : index.views) {
        const MpoEntry& e = index.entries[v];
        if (file.u16(e.offset) != 0xFFD8) {
            fail_index(path, "image " + std::to_string(v + 1) + " does not start a JPEG stream");
        }
    }
    return index;
}

// The streams come back in viewpoint order, each a copy, since `file` is gone when the function
// returns.
std::vector<std::vector<std::uint8_t>> read_mpo_view_streams(const std::string& path) {
    const std::vector<std::uint8_t> file = read_whole_file(path);
    const MpoIndex index = parse_mpo_index(file.data(), file.size(), path);
    std::vector<std::vector<std::uint8_t>> streams;
    for (std::size_t v : index.views) {
        const MpoEntry& e = index.entries[v];
        const auto* first = file.data() + e.offset;
        streams.emplace_back(first, first + e.size);
    }
    return streams;
}

namespace {

// The stream as a stdio file for the JPEG reader.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> open_stream(const std::vector<std::uint8_t>& stream,
                                                            const std::string& path) {
    if (stream.size() < 2 || stream[0] != 0xFF || stream[1] != 0xD8) {
        codec::fail_read(path, "not a JPEG stream");
    }
    // The cast is sound because mode "rb" only reads. The FILE works on the vector's own memory,
    // so `stream` must stay alive and unchanged until it is closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        ::fmemopen(const_cast<std::uint8_t*>(stream.data()), stream.size(), "rb"), &std::fclose);
    if (!file) {
        codec::fail_read(path, system_reason(errno != 0 ? errno : ENOMEM));
    }
    return file;
}

}  // namespace

ImageSize probe_jpeg_stream(const std::vector<std::uint8_t>& stream, const std::string& path) {
    auto file = open_stream(stream, path);
    return codec::probe_jpeg(file.get(), path);
}

DecodedImage decode_jpeg_stream(const std::vector<std::uint8_t>& stream, const std::string& path,
                                const CancelToken& cancel) {
    auto file = open_stream(stream, path);
    codec::ImageSink sink(path, cancel);
    try {
        codec::read_jpeg(file.get(), path, sink);
    } catch (const std::bad_alloc&) {
        codec::fail_read(path, "not enough memory to decode the image");
    }
    DecodedImage decoded = sink.take();
    decoded.image = apply_orientation(std::move(decoded.image), decoded.orientation);
    // The pixels are now upright, so the tag is reset to keep a later step from turning them
    // again.
    decoded.orientation = 1;
    return decoded;
}

std::vector<DecodedImage> read_mpo_views(const std::string& path, const CancelToken& cancel) {
    const std::vector<std::vector<std::uint8_t>> streams = read_mpo_view_streams(path);
    std::vector<DecodedImage> views;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        try {
            views.push_back(decode_jpeg_stream(streams[i], path, cancel));
        } catch (const Cancelled&) {
            // Cancellation passes through unchanged instead of being reported as a failure of one
            // view.
            throw;
        } catch (const Error& e) {
            // The number counts views in viewpoint order, whereas "image N" in the index errors
            // counts entries. One failed view discards those already decoded.
            throw Error("View " + std::to_string(i + 1) +
                        " of the multi-picture file: " + e.what());
        }
    }
    return views;
}

}  // namespace trelmo
