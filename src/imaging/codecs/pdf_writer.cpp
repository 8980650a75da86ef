// PDF/X encoding, our own: one page of exactly the print's size at its densities (width / hppi
// by height / vppi inches), holding the print's pixels as one image, or as abutting band images
// when one image would pass readers' 32-bit sizes. The page's other objects go out when the
// writer opens; each image's samples follow as their rows come, compressed in parallel
// (flate_rows.h), its stream's length written as an object of its own after it; the cross-
// reference table and the trailer complete the file. Everything goes through an AtomicFile.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/atomic_file.h"
#include "base/version.h"
#include "imaging/codecs/codec_formats.h"
#include "imaging/codecs/flate_rows.h"
#include "imaging/codecs/pdf_colour_plan.h"
#include "imaging/codecs/pdf_options.h"
#include "imaging/codecs/pdf_syntax.h"
#include "imaging/colour_management.h"

namespace trelmo::codec {

namespace {

constexpr double kMaxPageUnits = 14400.0;  // PDF's largest page side in units: 200 inches
// The constructor takes the smaller of this and xref_table_limit, so the option can lower the
// limit but not raise it past what the table's entries can hold.
constexpr std::uint64_t kMaxXrefOffset = 9999999999;  // ten digits in the table

// The page's scale: UserUnit (points per unit) and one print pixel in units.
struct PageLayout {
    double user_unit = 1.0;
    double px_x = 0.0;  // one pixel's width in user units
    double px_y = 0.0;  // one pixel's height
};

// "254.00 x 10.00 inches (6451.6 x 254.0 mm)".
std::string page_figure(double w_in, double h_in) {
    char text[128];
    std::snprintf(text, sizeof text, "%.2f x %.2f inches (%.1f x %.1f mm)", w_in, h_in, w_in * 25.4,
                  h_in * 25.4);
    return text;
}

PageLayout page_layout(const std::string& path, std::size_t width, std::size_t height,
                       const WriteOptions& options, PdfLevel level) {
    const double w_in = static_cast<double>(width) / options.xres_ppi;
    const double h_in = static_cast<double>(height) / options.yres_ppi;
    // In points, 72 to the inch; at a UserUnit of 1 this is also the length in user units.
    const double longest = std::max(w_in, h_in) * 72.0;
    PageLayout p;
    if (longest > kMaxPageUnits) {
        if (level == PdfLevel::x1a) {
            fail_write(path, "the page is " + page_figure(w_in, h_in) +
                                 ", and PDF/X-1a pages are at most 200 inches (5080 mm) a side; "
                                 "PDF/X-4 (" +
                                 options.pdf.names.level_x4 + ") holds it at its size");
        }
        // The smallest whole factor that brings the longer side within the limit: 250 inches are
        // 18000 points, 18000 / 14400 = 1.25 rounds up to 2, and the side becomes 9000 units of
        // two points each.
        p.user_unit = std::ceil(longest / kMaxPageUnits);
    }
    // At 300 ppi a pixel is 72 / 300 = 0.24 units, or 0.12 with a UserUnit of 2. Both densities
    // are used, so pixels need not be square.
    p.px_x = 72.0 / options.xres_ppi / p.user_unit;
    p.px_y = 72.0 / options.yres_ppi / p.user_unit;
    return p;
}

// 16 bytes naming a document, from its description.
std::string id_bytes(const std::string& text) {
    std::string id;
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::string salted = std::to_string(k) + ":" + text;
        const auto crc = static_cast<std::uint32_t>(crc32(
            0L, reinterpret_cast<const Bytef*>(salted.data()), static_cast<uInt>(salted.size())));
        // The highest byte goes first whatever the machine's byte order, so the ID is the same on
        // each platform.
        for (int b = 3; b >= 0; --b) {
            id.push_back(static_cast<char>((crc >> (8 * b)) & 0xFF));
        }
    }
    return id;
}

std::string hex(const std::string& bytes) {
    std::string s;
    char buf[4];
    for (const char c : bytes) {
        // Without the cast a negative char would be widened to FFFFFF.. and no longer print as two
        // digits.
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
        s += buf;
    }
    return s;
}

std::string uuid_of(const std::string& id) {
    // The 16 bytes of id_bytes make 32 digits, grouped 8-4-4-4-12. A shorter id would break the
    // grouping, and below 10 bytes the last substr would throw.
    const std::string h = hex(id);
    return "uuid:" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" +
           h.substr(16, 4) + "-" + h.substr(20);
}

// `data` compressed whole with zlib.
std::string deflated(const std::vector<std::uint8_t>& data) {
    // compressBound gives the largest size the result can have; compress2 then sets size to the
    // bytes really used, and the resize below cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(),
                  static_cast<uLong>(data.size()), 6) != Z_OK) {
        throw Error("zlib could not compress a colour profile");
    }
    out.resize(size);
    return out;
}

const char* device_space(PixelFormat format) {
    return format.is_cmyk()                ? "/DeviceCMYK"
           : format.colour_channels() == 1 ? "/DeviceGray"
                                           : "/DeviceRGB";
}

// Writes the file strictly forward: the constructor puts out the front objects and opens the first
// image, append_rows streams the samples and moves from band to band, and complete adds the
// cross-reference and commits. Object numbers are given out ahead of the bodies, so early objects
// can refer to later ones, and offsets_ records where each body landed.
class PdfWriter final : public ImageWriter {
  public:
    PdfWriter(const std::string& path, std::size_t width, std::size_t height, PixelFormat format,
              const WriteOptions& options, PdfColourPlan plan, PageLayout page)
        : ImageWriter(path, width, height, format),
          plan_(std::move(plan)),
          page_(page),
          flate_(row_bytes(), format.bits, options.pdf.compression_level),
          file_(path),
          xref_table_limit_(std::min(kMaxXrefOffset, options.pdf.xref_table_limit)),
          level_x4_(options.pdf.names.level_x4) {
        // The + 1 is the predictor's byte in front of each row. The max keeps at least one row per
        // image when a single row is larger than the limit, which also keeps the next line from
        // dividing by zero.
        const std::uint64_t per_image =
            std::max<std::uint64_t>(1, options.pdf.image_bytes_limit / (row_bytes() + 1));
        const std::uint64_t count = (height + per_image - 1) / per_image;
        // The rows are spread evenly instead of leaving a thin last band: height 1000 at 400 rows
        // per image needs 3 images, so each takes 334 rows and the last 332. The rounding up does
        // not pass per_image.
        rows_per_image_ = static_cast<std::size_t>((height + count - 1) / count);
        image_count_ = (height + rows_per_image_ - 1) / rows_per_image_;
        // write_front must come first: it sets first_image_object_ and reserves the numbers that
        // begin_image uses.
        write_front(options);
        begin_image();
    }

  private:
    int new_object() {
        // Reserves a number, counting from 1; the offset stays 0 until begin_object fills it in. A
        // reserved object has to be written before complete, because the cross-reference lists
        // each one as in use.
        offsets_.push_back(0);
        return static_cast<int>(offsets_.size());
    }

    void put(const std::string& text) { put(text.data(), text.size()); }
    // The one place that writes to file_. offset_ must equal the bytes written so far, so a write
    // that went round this would shift the offsets of the objects after it.
    void put(const void* data, std::size_t size) {
        file_.write(data, size);
        offset_ += size;
    }

    void begin_object(int n) {
        // Called right before the object's first byte, since the cross-reference has to point at
        // its number.
        offsets_[static_cast<std::size_t>(n - 1)] = offset_;
        put(std::to_string(n) + " 0 obj\n");
    }

    void put_object(int n, const std::string& body) {
        begin_object(n);
        put(body + "\nendobj\n");
    }

    void put_stream(int n, const std::string& dict, const std::string& data) {
        begin_object(n);
        // Length counts the data alone; the newline before endstream is not part of it.
        put("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n");
        put(data);
        put("\nendstream\nendobj\n");
    }

    int put_profile(const std::vector<std::uint8_t>& profile) {
        const int n = new_object();
        const ColourSpace space = profile_colour_space(profile);
        // The channel count has to match the profile, as a reader checks N against it. What is
        // neither CMYK nor grey is taken as RGB with 3.
        const std::size_t channels = space == ColourSpace::cmyk   ? 4
                                     : space == ColourSpace::grey ? 1
                                                                  : 3;
        const char* alternate = channels == 4   ? "/DeviceCMYK"
                                : channels == 1 ? "/DeviceGray"
                                                : "/DeviceRGB";
        put_stream(
            n,
            "/N " + std::to_string(channels) + " /Alternate " + alternate + " /Filter /FlateDecode",
            deflated(profile));
        return n;
    }

    std::string box(const PdfBox& b) const {
        const double h = static_cast<double>(height());
        std::string s = "[";
        s.append(pdf_number(b.left * page_.px_x)).append(" ");
        // PdfBox counts rows down from the top, PDF counts up from the bottom, so bottom gives the
        // lower edge: in a print 1000 rows high, top 100 and bottom 950 become 50 and 900 pixel
        // heights.
        s.append(pdf_number((h - b.bottom) * page_.px_y)).append(" ");
        s.append(pdf_number(b.right * page_.px_x)).append(" ");
        s.append(pdf_number((h - b.top) * page_.px_y)).append("]");
        return s;
    }

    std::string contents() const {
        // This outer matrix makes one print pixel the unit, so the bands below are placed with
        // whole numbers and meet exactly. It needs the 12 decimals because its error grows with
        // the pixel count: at 350 ppi, 0.2057 for 0.205714... would make 30000 pixels 6171 units
        // instead of 6171.43.
        std::string c =
            "q " + pdf_number(page_.px_x, 12) + " 0 0 " + pdf_number(page_.px_y, 12) + " 0 0 cm\n";
        for (std::size_t i = 0; i < image_count_; ++i) {
            const std::size_t r0 = i * rows_per_image_;
            const std::size_t r1 = std::min(height(), r0 + rows_per_image_);
            // An image fills the unit square, so the matrix scales it to its pixels and lifts it
            // by the rows beneath it. With 1000 rows in bands of 334 the bands sit at 666, 332 and
            // 0, the first one at the top.
            c += "q " + std::to_string(width()) + " 0 0 " + std::to_string(r1 - r0) + " 0 " +
                 std::to_string(height() - r1) + " cm /Im" + std::to_string(i) + " Do Q\n";
        }
        return c + "Q\n";
    }

    // The numbers of the objects written before the images.
    struct FrontObjects {
        int catalog = 0;
        int pages = 0;
        int page = 0;
        int content = 0;
        int metadata = 0;
        int intent = 0;
        int intent_profile = 0;  // 0: a registered condition without a profile
    };
    // The header and every object but the images and the cross-reference table.
    void write_front(const WriteOptions& options);
    void put_page(const FrontObjects& o, const PdfOptions& pdf);
    // The XMP metadata and the Info dictionary, and the document's ID from them.
    void put_description(const FrontObjects& o, const PdfOptions& pdf, bool x4);
    void put_output_intent(const FrontObjects& o, const PdfOptions& pdf);

    std::string image_dict(std::size_t rows) const {
        const std::string bits = std::to_string(format().bits);
        const std::string space =
            image_profile_object_ != 0
                ? "[/ICCBased " + std::to_string(image_profile_object_) + " 0 R]"
                : std::string(device_space(format()));
        // Predictor 12 tells the reader that the rows carry a PNG filter byte, and Colors,
        // BitsPerComponent and Columns let it find where each row starts; they must agree with
        // what flate_ produces. Length points to the next object, because the compressed size is
        // not known until the samples are out.
        return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width()) + " /Height " +
               std::to_string(rows) + " /ColorSpace " + space + " /BitsPerComponent " + bits +
               " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors " +
               std::to_string(format().channels()) + " /BitsPerComponent " + bits + " /Columns " +
               std::to_string(width()) + " >> /Length " +
               std::to_string(first_image_object_ + 2 * static_cast<int>(image_) + 1) + " 0 R >>";
    }

    void begin_image() {
        const std::size_t r0 = image_ * rows_per_image_;
        const std::size_t rows = std::min(height(), r0 + rows_per_image_) - r0;
        begin_object(first_image_object_ + 2 * static_cast<int>(image_));
        put(image_dict(rows) + "\nstream\n");
        // Taken after the stream keyword and before flate_ starts, so that whatever start puts out
        // through out_ is counted in the length and the keyword is not.
        stream_start_ = offset_;
        flate_.start(out_);
    }

    void end_image() {
        // Measured before the closing keywords are put, which would otherwise count as image data.
        const std::uint64_t length = offset_ - stream_start_;
        put("\nendstream\nendobj\n");
        put_object(first_image_object_ + 2 * static_cast<int>(image_) + 1, std::to_string(length));
        // The checksum and the length of each image go into the text behind the second half of the
        // file's ID, so that half changes with the pixels.
        id_text_.append(":").append(std::to_string(flate_.adler()));
        id_text_.append("/").append(std::to_string(length));
        file_.start_writeback(offset_);
        // Advanced last, as the number of the length object above is computed from image_.
        ++image_;
    }

    void append_rows(const std::uint8_t* rows, std::size_t count, std::size_t stride) override {
        // A call may cross band borders and is cut there: with bands of 334 rows, 100 rows
        // arriving at row 300 are added as 34, which end the first image, and 66, which open the
        // second.
        while (count > 0) {
            const std::size_t end = std::min(height(), (image_ + 1) * rows_per_image_);
            const std::size_t take = std::min(count, end - y_);
            const bool last = y_ + take == end;
            // last tells flate_ to finish its stream, so its remaining bytes are out before
            // end_image measures the length.
            flate_.add(rows, take, stride, last, out_);
            y_ += take;
            rows += take * stride;
            count -= take;
            if (last) {
                end_image();
                // No image is opened after the final band; complete follows instead.
                if (image_ < image_count_) {
                    begin_image();
                }
            }
        }
    }

    std::string trailer_entries(std::size_t size) const {
        // The catalog is named as object 1 outright, so it must stay the first number that
        // write_front takes. The second ID is hashed from id_text_, which is complete once the
        // last image has ended; this is therefore for use from complete.
        return "/Size " + std::to_string(size) + " /Root 1 0 R /Info " +
               std::to_string(info_object_) + " 0 R /ID [<" + hex(document_id_) + "> <" +
               hex(id_bytes(id_text_)) + ">]";
    }

    // The classic cross-reference table and trailer: ten digits of offset each.
    void put_xref_table() {
        const std::uint64_t xref = offset_;
        // One more than the objects written, for entry 0, the head of the free list.
        const std::size_t n = offsets_.size() + 1;
        std::string table = "xref\n0 " + std::to_string(n) + "\n0000000000 65535 f \n";
        char entry[32];
        for (const std::uint64_t at : offsets_) {
            // Each entry is exactly 20 bytes, the space before the newline included, because
            // readers find entry n by multiplication. An offset of eleven digits would break that,
            // which is why complete compares the offsets with xref_table_limit_ first.
            std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                          static_cast<unsigned long long>(at));
            table += entry;
        }
        table += "trailer\n<< " + trailer_entries(n) + " >>\nstartxref\n" + std::to_string(xref) +
                 "\n%%EOF\n";
        put(table);
    }

    // A cross-reference stream (PDF 1.5 on), for a file past the table's ten digits: five bytes
    // of offset per object.
    void put_xref_stream() {
        // The stream is an object too and lists itself, so its number and offset are entered
        // before the rows are built.
        const int self = new_object();
        offsets_.back() = offset_;
        std::string rows;
        // One entry of 1 + 5 + 2 = 8 bytes, high byte first, as /W [1 5 2] declares; the two have
        // to change together. Type 0 is a free entry, type 1 an object at an offset. Five bytes
        // reach 2^40 - 1, about 1.1 TB.
        auto row = [&rows](int type, std::uint64_t field, int generation) {
            rows.push_back(static_cast<char>(type));
            for (int b = 4; b >= 0; --b) {
                rows.push_back(static_cast<char>((field >> (8 * b)) & 0xFF));
            }
            rows.push_back(static_cast<char>(generation >> 8));
            rows.push_back(static_cast<char>(generation & 0xFF));
        };
        row(0, 0, 65535);
        for (const std::uint64_t at : offsets_) {
            row(1, at, 0);
        }
        // Nothing has been put since the offset was entered above, so startxref and the stream's
        // own entry agree.
        const std::uint64_t xref = offset_;
        // The trailer's entries stand in the stream's dictionary, since a file with a
        // cross-reference stream has no trailer keyword.
        put(std::to_string(self) + " 0 obj\n<< /Type /XRef " +
            trailer_entries(offsets_.size() + 1) + " /W [1 5 2] /Length " +
            std::to_string(rows.size()) + " >>\nstream\n");
        put(rows);
        put("\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    }

    void complete() override {
        // The largest offset is searched for because numbers do not follow the order in the file:
        // write_front puts the profiles out ahead of the lower-numbered catalog.
        const std::uint64_t last = *std::max_element(offsets_.begin(), offsets_.end());
        if (last <= xref_table_limit_) {
            put_xref_table();
        } else if (plan_.level == PdfLevel::x4) {
            put_xref_stream();
        } else {
            fail_write(path(),
                       "the PDF/X-1a file passes the 10 GB that its cross-reference table can "
                       "address; save a print this large as PDF/X-4 (" +
                           level_x4_ + ") or TIFF");
        }
        // Comes last, when the cross-reference is out. The refusal above throws before it, so a
        // file without a cross-reference is not committed.
        file_.commit();
    }

    PdfColourPlan plan_;
    PageLayout page_;
    FlateRows flate_;
    AtomicFile file_;
    // Compressed bytes go through put and so count in offset_. The lambda holds this, so a writer
    // must stay at its address and not be moved or copied.
    FlateRows::Out out_ = [this](const std::uint8_t* data, std::size_t size) { put(data, size); };
    std::uint64_t offset_ = 0;
    std::vector<std::uint64_t> offsets_;  // of objects 1, 2, ...
    std::uint64_t xref_table_limit_ = kMaxXrefOffset;
    std::string level_x4_;  // how the messages name the choice of PDF/X-4
    int info_object_ = 0;
    // 0 stands for no profile: image_dict then names a device colour space.
    int image_profile_object_ = 0;
    // Image i is this number + 2 * i, and its length is the object right after it; put_page,
    // image_dict, begin_image and end_image share this rule.
    int first_image_object_ = 0;
    std::size_t rows_per_image_ = 1;
    std::size_t image_count_ = 1;
    std::size_t image_ = 0;  // the image being written
    std::size_t y_ = 0;      // the next row
    std::uint64_t stream_start_ = 0;
    // The 16 raw bytes, turned into text by hex or uuid_of where they are written.
    std::string document_id_;
    // Starts as document_id_ in hexadecimal and grows by each finished image's checksum and
    // length.
    std::string id_text_;
};

void PdfWriter::write_front(const WriteOptions& options) {
    const bool x4 = plan_.level == PdfLevel::x4;
    put(x4 ? "%PDF-1.6\n" : "%PDF-1.4\n");
    put("%\xE2\xE3\xCF\xD3\n");  // bytes above 127: the file is binary
    FrontObjects o;
    // The numbers are all taken before the first of these bodies is written, so the catalog, the
    // pages and the page can name each other.
    o.catalog = new_object();
    o.pages = new_object();
    o.page = new_object();
    o.content = new_object();
    o.metadata = new_object();
    info_object_ = new_object();
    o.intent = new_object();
    // put_profile takes a number and writes the stream at once, unlike new_object, so the profiles
    // are the first objects in the file.
    o.intent_profile = plan_.intent_profile.empty() ? 0 : put_profile(plan_.intent_profile);
    if (!plan_.image_profile.empty()) {
        // Equal profiles share one object, which keeps a large press profile from being embedded
        // twice.
        image_profile_object_ = plan_.image_profile == plan_.intent_profile
                                    ? o.intent_profile
                                    : put_profile(plan_.image_profile);
    }
    // Read after the profiles have taken their numbers and before the images take theirs, two for
    // each image.
    first_image_object_ = static_cast<int>(offsets_.size()) + 1;
    for (std::size_t i = 0; i < 2 * image_count_; ++i) {
        (void)new_object();
    }
    put_object(o.catalog, "<< /Type /Catalog /Pages " + std::to_string(o.pages) +
                              " 0 R /Metadata " + std::to_string(o.metadata) +
                              " 0 R /OutputIntents [" + std::to_string(o.intent) + " 0 R] >>");
    put_object(o.pages, "<< /Type /Pages /Kids [" + std::to_string(o.page) + " 0 R] /Count 1 >>");
    put_page(o, options.pdf);
    put_description(o, options.pdf, x4);
    put_output_intent(o, options.pdf);
}

void PdfWriter::put_page(const FrontObjects& o, const PdfOptions& pdf) {
    // Stands in for a trim or bleed box that is not set, so the page carries all three boxes in
    // either case.
    const PdfBox whole{0.0, 0.0, static_cast<double>(width()), static_cast<double>(height())};
    std::string images;
    for (std::size_t i = 0; i < image_count_; ++i) {
        images += " /Im" + std::to_string(i) + " " +
                  std::to_string(first_image_object_ + 2 * static_cast<int>(i)) + " 0 R";
    }
    std::string page = "<< /Type /Page /Parent " + std::to_string(o.pages) + " 0 R /MediaBox " +
                       box(whole) + " /BleedBox " + box(pdf.bleed.value_or(whole)) + " /TrimBox " +
                       box(pdf.trim.value_or(whole)) + " /Resources << /XObject <<" + images +
                       " >> >> /Contents " + std::to_string(o.content) + " 0 R";
    // The exact comparison holds because page_layout leaves 1.0 untouched or sets a whole number
    // from 2 up. A PDF/X-1a page stays at 1.0, since page_layout refuses a longer one; UserUnit
    // came with PDF 1.6.
    if (page_.user_unit != 1.0) {
        page += " /UserUnit " + pdf_number(page_.user_unit);
    }
    put_object(o.page, page + " >>");
    put_stream(o.content, "", contents());
}

void PdfWriter::put_description(const FrontObjects& o, const PdfOptions& pdf, bool x4) {
    const std::string title =
        !pdf.title.empty() ? pdf.title : std::filesystem::path(path()).stem().string();
    // Read once and used for the ID, the XMP and the Info dictionary; a second reading of the
    // clock could make their dates differ.
    const std::int64_t time = pdf.time ? *pdf.time : pdf_document_time();
    const std::string version = x4 ? "PDF/X-4" : "PDF/X-1a:2003";
    const std::string producer = std::string(kSoftname) + " " + kVersion;
    // Built from the title, time, size, format and level, without the pixels, which have not
    // arrived yet. The separators keep neighbouring numbers from running together.
    document_id_ = id_bytes(title + "|" + std::to_string(time) + "|" + std::to_string(width()) +
                            "x" + std::to_string(height()) + "|" + std::to_string(format().bits) +
                            "|" + std::to_string(format().channels()) + "|" + version);
    // end_image appends to this text, so it has to be set before the first image ends.
    id_text_ = hex(document_id_);

    XmpFields xmp;
    xmp.title = title;
    xmp.producer = producer;
    xmp.pdfx_version = version;
    xmp.x4 = x4;
    xmp.date = xmp_date(time);
    xmp.document_id = uuid_of(document_id_);
    put_stream(o.metadata, "/Type /Metadata /Subtype /XML", xmp_packet(xmp));

    const std::string date = pdf_text_string(pdf_date(time));
    std::string info = "<< /Title " + pdf_text_string(title) + " /Producer " +
                       pdf_text_string(producer) + " /Creator " + pdf_text_string(producer) +
                       " /CreationDate " + date + " /ModDate " + date +
                       " /Trapped /False /GTS_PDFXVersion " + pdf_text_string(version);
    // PDF/X-4 has no conformance key; xmp_packet makes the same distinction, so the two
    // descriptions agree.
    if (!x4) {
        info += " /GTS_PDFXConformance " + pdf_text_string(version);
    }
    put_object(info_object_, info + " >>");
}

void PdfWriter::put_output_intent(const FrontObjects& o, const PdfOptions& pdf) {
    std::string oi = "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier " +
                     pdf_text_string(plan_.condition) + " /OutputCondition " +
                     pdf_text_string(plan_.condition_info) + " /Info " +
                     pdf_text_string(plan_.condition_info);
    // The registry is named when the user gave a condition's name; without one the identifier is
    // "Custom", which no registry lists.
    if (!pdf.output_condition.empty()) {
        oi += " /RegistryName (http://www.color.org)";
    }
    // The profile is missing just for a PDF/X-1a print under a registered condition, as plan_x4
    // either sets one or throws.
    if (o.intent_profile != 0) {
        oi += " /DestOutputProfile " + std::to_string(o.intent_profile) + " 0 R";
    }
    put_object(o.intent, oi + " >>");
}

}  // namespace

std::unique_ptr<ImageWriter> open_pdf_writer(const std::string& path, std::size_t width,
                                             std::size_t height, PixelFormat format,
                                             const WriteOptions& options) {
    // The refusals of the plan, the page size and the pixel counts come before the PdfWriter is
    // made, whose constructor opens the AtomicFile, so a refused print leaves no file started. The
    // plan comes first because page_layout needs its level.
    PdfColourPlan plan = plan_pdf_colour(path, format, options);
    const PageLayout page = page_layout(path, width, height, options, plan.level);
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        fail_write(path, "a PDF image holds at most 2147483647 pixels a side; this print is " +
                             std::to_string(width) + " x " + std::to_string(height));
    }
    // plan is moved from here, so its level had to be read before this line.
    return std::make_unique<PdfWriter>(path, width, height, format, options, std::move(plan), page);
}

}  // namespace trelmo::codec
