// Placement of items inside a frame in the manner of a packer: each item goes to the top
// (left) or bottom (right) end of the space left by the items placed before it, so items
// placed at the bottom stack upwards and items placed at the top stack downwards. Any free
// space lies between the two groups. An item may have space of its own around it, the same
// on all four sides; the spaces of two neighbours add up.
#pragma once

#include <Qt>

class QBoxLayout;
class QLayout;
class QLayoutItem;
class QWidget;

namespace trelmo {

class PackLayout {
  public:
    // Builds the box layout of `frame` (vertical or horizontal) with the given margins and
    // spacing, in pixels.
    PackLayout(QWidget* frame, Qt::Orientation orientation, int margin, int spacing);

    // Places `item` at the start (top or left) or at the end (bottom or right) of the free
    // space, with `pad` pixels of space on each of its sides. `alignment` 0 stretches the
    // item across the frame.
    void pack_start(QWidget* item, Qt::Alignment alignment = {}, int pad = 0);
    void pack_end(QWidget* item, Qt::Alignment alignment = {}, int pad = 0);
    void pack_start(QLayout* item);
    void pack_end(QLayout* item);

    QBoxLayout* layout() const { return layout_; }

  private:
    QBoxLayout* layout_;
    int start_count_ = 0;  // items before the free space
};

// The layout item of `widget` with `pad` pixels of space on each of its four sides, placed
// in its cell by `alignment`. It goes when the widget is destroyed, like any widget's item.
QLayoutItem* padded_item(QWidget* widget, int pad, Qt::Alignment alignment = {});

// The main window's own vertical layout, in which the job form and the status frame are
// placed; made on first use, with no margins.
QBoxLayout* window_layout(QWidget* root);

}  // namespace trelmo
