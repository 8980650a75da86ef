// An 8-bit RGB image of the engine as a QImage to show (a copy of its rows).
#pragma once

#include <QImage>

#include "imaging/image.h"

namespace trelmo {

// `view` must be 8-bit RGB, as the preview's views and the workshop's wobble are.
QImage to_qimage(const Image& view);

}  // namespace trelmo
