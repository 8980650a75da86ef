// Text rendering with FreeType, fonts found with fontconfig.
//
// Glyphs are loaded unhinted and placed at their exact pen positions: the fraction of a pixel
// of each pen position goes into FreeType's translation, so a glyph is drawn where it falls
// rather than snapped to the pixel grid. Coverage of overlapping glyphs is combined by its
// maximum (nothing is blended), then inverted: black ink on a white ground.
#include "imaging/text_render.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/message_text.h"

namespace trelmo {

// Turns a font family name into a loaded face, and a UTF-8 string into an 8-bit grey image cropped
// to its ink. Font::find asks fontconfig for a file and a face index and hands them to the
// constructor, which opens a FreeType library and face for this Font alone. Font::render first
// loads the glyphs one by one into PlacedGlyph copies while the pen advances, then measures their
// common ink box and draws them into an image of that size. Although render is const, it changes
// the size and translation held by the face, so calls on one Font must not overlap in time.
struct Font::Face {
    std::string path;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes before its library, because FT_Done_FreeType also discards the faces still
    // open in it. The null checks let a constructor that threw halfway clean up through here.
    ~Face() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

namespace {

// FT_Error_String returns null when FreeType was built without its error texts, hence the fallback
// to the number.
std::string freetype_reason(FT_Error code) {
    const char* text = FT_Error_String(code);
    return text != nullptr ? std::string(text) : "FreeType error " + std::to_string(code);
}

// One rendered glyph: its coverage rows, placed with its top-left pixel at (left, top)
// relative to the pen's start on the baseline (y grows downwards).
struct PlacedGlyph {
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
    // Rows lie top to bottom without padding, width bytes each, so pixel (x, y) is at y * width +
    // x.
    std::vector<std::uint8_t> coverage;
};

// The code point of the UTF-8 text at `at`, which moves past it. Throws Error for bytes that
// are not UTF-8 and for control characters.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    // The caller guarantees at < text.size().
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the sequence length; 0 marks a continuation byte or a value
    // no sequence starts with.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || at + length > text.size()) {
        throw Error("Cannot draw the byte " + std::to_string(lead) + ": the text is not UTF-8.");
    }
    // The mask drops the length bits. For the bytes C3 A9 it is 0x7F >> 2 = 0x1F, leaving 3, and
    // the loop then makes (3 << 6) | 0x29 = 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next >> 6) != 0x2) {
            throw Error("Cannot draw the byte " + std::to_string(lead) +
                        ": the text is not UTF-8.");
        }
        code = (code << 6) | (next & 0x3F);
    }
    at += length;
    // Line feeds and tabs are refused here too, so a text is always one line.
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
        throw Error("Cannot draw the character code " + std::to_string(code) +
                    ": control characters are not drawn.");
    }
    return code;
}

// Rounds 26.6 units down to whole pixels. Plain division would round negative values towards zero;
// here -1 gives -1, -64 gives -1 and -65 gives -2.
long floor_div64(FT_Pos v) {
    return static_cast<long>(v >= 0 ? v / 64 : -((-v + 63) / 64));
}

}  // namespace

Font Font::find(const std::string& family) {
    const std::string none = "No font was found for \"" + family + "\"";
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        throw Error(none + ": fontconfig could not load its configuration.");
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    std::string path;
    int index = 0;
    if (pattern != nullptr) {
        // The constructor refuses fonts that are not scalable, so the match is steered to scalable
        // ones.
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Both substitutions must precede FcFontMatch, which expects a completed pattern. It
        // returns the closest font, so an unknown family normally yields a substitute and not an
        // error.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        if (match != nullptr) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
                // The string belongs to the match, so it is copied before the match is destroyed.
                path = reinterpret_cast<const char*>(file);
            }
            // A collection file holds several faces; the index picks the matched one.
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) {
                index = 0;
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    if (path.empty()) {
        throw Error(none +
                    ": fontconfig knows no font file (on Debian, install "
                    "fonts-dejavu-core).");
    }
    return Font(path, index);
}

// Face exists before any FreeType call, so a throw below still releases whatever was opened.
Font::Font(const std::string& path, int index) : face_(std::make_unique<Face>()) {
    face_->path = path;
    FT_Error code = FT_Init_FreeType(&face_->library);
    if (code != 0) {
        face_->library = nullptr;
        throw Error("Cannot start FreeType: " + freetype_reason(code) + ".");
    }
    code = FT_New_Face(face_->library, path.c_str(), index, &face_->face);
    if (code != 0) {
        face_->face = nullptr;
        throw Error("Cannot load the font " + quoted_path_for_message(path) + ": " +
                    freetype_reason(code) + ".");
    }
    if (!FT_IS_SCALABLE(face_->face)) {
        throw Error("The font " + quoted_path_for_message(path) + " is not a scalable font.");
    }
}

// A moved-from Font holds no Face: it may only be assigned to or destroyed.
Font::Font(Font&& other) noexcept = default;
Font& Font::operator=(Font&& other) noexcept = default;
Font::~Font() = default;

const std::string& Font::path() const {
    return face_->path;
}

Image Font::render(std::string_view text, double em_width, double em_height) const {
    const PixelFormat grey{ColorType::L, 8};
    // 26.6 sizes: FreeType takes at most about 2^31 / 64 pixels.
    const double limit = 1e6;
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused as
    // well.
    if (!(em_width > 0 && em_height > 0 && em_width < limit && em_height < limit)) {
        throw Error("Text cannot be drawn at a size of " + std::to_string(em_width) + " by " +
                    std::to_string(em_height) + " pixels.");
    }
    FT_Face face = face_->face;
    // At 72 dpi a point is a pixel, so 12.5 pixels become 800 units of 1/64.
    FT_Error code = FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(em_width * 64)),
                                     static_cast<FT_F26Dot6>(std::lround(em_height * 64)), 72, 72);
    if (code != 0) {
        throw Error("Cannot size the font \"" + face_->path + "\": " + freetype_reason(code) + ".");
    }

    std::vector<PlacedGlyph> glyphs;
    // Each code point takes at least one byte, so the byte count bounds the glyph count.
    glyphs.reserve(text.size());
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const char32_t point = next_code_point(text, at);
        const std::string c(text.substr(from, at - from));
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(point));
        if (glyph == 0) {
            throw Error("The font \"" + face_->path + "\" has no glyph for \"" + c + "\".");
        }
        // Glyph 0 has thrown above, so previous is 0 only for the first character. Unfitted
        // kerning keeps its fractions of a pixel.
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern) == 0) {
                pen += kern.x;
            }
        }
        // The pen splits into whole pixels, added to the glyph's position below, and a rest of 0
        // to 63 for FreeType: 100 gives 1 and 36, -10 gives -1 and 54.
        const long whole = floor_div64(pen);
        FT_Vector fraction{pen - static_cast<FT_Pos>(whole) * 64, 0};
        FT_Set_Transform(face, nullptr, &fraction);
        code = FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
        if (code != 0) {
            // The translation stays in the face until replaced, so it is cleared on this way out
            // too.
            FT_Set_Transform(face, nullptr, nullptr);
            throw Error("Cannot draw \"" + c + "\" with the font \"" + face_->path +
                        "\": " + freetype_reason(code) + ".");
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        PlacedGlyph placed;
        placed.left = whole + slot->bitmap_left;
        // FreeType counts bitmap_top upwards from the baseline, while rows here grow downwards.
        placed.top = -static_cast<long>(slot->bitmap_top);
        placed.width = static_cast<long>(bm.width);
        placed.height = static_cast<long>(bm.rows);
        // A glyph without pixels, such as a space, is not stored but still advances the pen.
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
            placed.coverage.resize(static_cast<std::size_t>(bm.width) * bm.rows);
            // With a negative pitch the top row is last in memory: for 3 rows and pitch -8 the
            // rows are read at offsets 16, 8 and 0.
            const long pitch = bm.pitch;
            const std::uint8_t* first =
                pitch >= 0 ? bm.buffer : bm.buffer + static_cast<long>(bm.rows - 1) * (-pitch);
            for (unsigned y = 0; y < bm.rows; ++y) {
                const std::uint8_t* src = first + static_cast<long>(y) * pitch;
                // The next FT_Load_Glyph overwrites the slot, so the coverage is copied out now,
                // without row padding.
                std::copy(src, src + bm.width,
                          placed.coverage.begin() + static_cast<long>(y) * placed.width);
            }
            glyphs.push_back(std::move(placed));
        }
        pen += slot->advance.x;
        previous = glyph;
    }
    FT_Set_Transform(face, nullptr, nullptr);

    // The ink box: the extent of every covered pixel.
    long left = std::numeric_limits<long>::max();
    long top = std::numeric_limits<long>::max();
    long right = std::numeric_limits<long>::min();
    long bottom = std::numeric_limits<long>::min();
    for (const PlacedGlyph& g : glyphs) {
        for (long y = 0; y < g.height; ++y) {
            const std::uint8_t* row = g.coverage.data() + y * g.width;
            for (long x = 0; x < g.width; ++x) {
                // Testing pixels and not bitmap extents trims uncovered borders, so the image has
                // no margins.
                if (row[x] != 0) {
                    left = std::min(left, g.left + x);
                    right = std::max(right, g.left + x + 1);
                    top = std::min(top, g.top + y);
                    bottom = std::max(bottom, g.top + y + 1);
                }
            }
        }
    }
    // With no covered pixel the limits are still at their starting extremes; returning here keeps
    // them out of the subtractions below.
    if (left >= right) {
        return Image(0, 0, grey);
    }
    Image out(static_cast<std::size_t>(right - left), static_cast<std::size_t>(bottom - top), grey,
              white(grey));
    for (const PlacedGlyph& g : glyphs) {
        for (long y = 0; y < g.height; ++y) {
            const long oy = g.top + y - top;
            if (oy < 0 || oy >= bottom - top) {
                continue;
            }
            std::uint8_t* dst = out.row(static_cast<std::size_t>(oy));
            const std::uint8_t* cov = g.coverage.data() + y * g.width;
            for (long x = 0; x < g.width; ++x) {
                const long ox = g.left + x - left;
                if (cov[x] != 0 && ox >= 0 && ox < right - left) {
                    const auto ink = static_cast<std::uint8_t>(255 - cov[x]);
                    // The darker value wins, whatever the glyph order: coverages 200 and 80 give
                    // 55 and 175, and 55 stays.
                    dst[ox] = std::min(dst[ox], ink);
                }
            }
        }
    }
    return out;
}

}  // namespace trelmo
