// One line of text rendered black on white with a real font: the font is found by family
// name through fontconfig and drawn through FreeType, unhinted, so its shapes scale with the
// size asked for, and with separate horizontal and vertical sizes for printers whose pixels
// are not square.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "imaging/image.h"

namespace trelmo {

class Font {
  public:
    // The font that fontconfig chooses for `family` (for instance "DejaVu Sans"), loaded.
    // Throws Error when fontconfig knows no font file for it or the file cannot be loaded.
    static Font find(const std::string& family);

    // Loads face `index` of the font file at `path`. Throws Error when FreeType cannot.
    explicit Font(const std::string& path, int index = 0);

    Font(Font&& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    const std::string& path() const;

    // Renders `text` (UTF-8, no control characters) on one line with an em square `em_width` pixels
    // wide and `em_height` pixels high, as an 8-bit grey image: 0 where a glyph covers a pixel
    // fully, 255 where nothing covers it, the coverage in between. The image is cropped to
    // the ink; text without ink gives an empty image. Throws Error for text that is not
    // UTF-8, a control character, or one the font has no glyph for, and for sizes that are not
    // positive.
    Image render(std::string_view text, double em_width, double em_height) const;

  private:
    struct Face;
    std::unique_ptr<Face> face_;
};

}  // namespace trelmo
