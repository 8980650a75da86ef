// The workshop window's own icon: Trelmo's lens sheet (eight vertical coloured stripes, each
// a lenticule lighter in its middle, under a lit top edge, with rounded corners) under a white
// loupe. The desktop's icon files of the same design are made by scripts/make_icons.py.
#pragma once

#include <QIcon>

namespace trelmo {

QIcon workshop_icon();

}  // namespace trelmo
