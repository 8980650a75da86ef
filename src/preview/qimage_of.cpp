// Copying an image's rows into a QImage.
#include "preview/qimage_of.h"

#include <algorithm>

namespace trelmo {

QImage to_qimage(const Image& view) {
    QImage q(static_cast<int>(view.width()), static_cast<int>(view.height()),
             QImage::Format_RGB888);
    for (std::size_t y = 0; y < view.height(); ++y) {
        std::copy_n(view.row(y), view.row_bytes(), q.scanLine(static_cast<int>(y)));
    }
    return q;
}

}  // namespace trelmo
