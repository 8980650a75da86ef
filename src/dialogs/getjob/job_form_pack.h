// Placement of items inside a frame in the manner of a packer: each item goes to the top
// (left) or bottom (right) end of the space left by the items placed before it, so items
// placed at the bottom stack upwards and items placed at the top stack downwards. Any free
// space lies between the two groups.
#pragma once

#include <Qt>

class QBoxLayout;
class QLayout;
class QWidget;

namespace trelmo {

class PackLayout {
  public:
    // Builds the box layout of `frame` (vertical or horizontal) with the given margins and
    // spacing, in pixels.
    PackLayout(QWidget* frame, Qt::Orientation orientation, int margin, int spacing);

    // Places `item` at the start (top or left) or at the end (bottom or right) of the free
    // space. `alignment` 0 stretches the item across the frame.
    void pack_start(QWidget* item, Qt::Alignment alignment = {});
    void pack_end(QWidget* item, Qt::Alignment alignment = {});
    void pack_start(QLayout* item);
    void pack_end(QLayout* item);

    QBoxLayout* layout() const { return layout_; }

  private:
    QBoxLayout* layout_;
    int start_count_ = 0;  // items before the free space
};

// The main window's own vertical layout, in which the job form and the status frame are
// placed; made on first use, with no margins.
QBoxLayout* window_layout(QWidget* root);

}  // namespace trelmo
